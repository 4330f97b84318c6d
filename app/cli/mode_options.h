// The options of --bench and --stress, read from the arguments after the
// mode; an invalid one is named on standard error with the mode's usage.
#pragma once

#include "app/cli/evaluation_choice.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The most threads one evaluation is asked for: by --threads, and by the
// every-processor figure on a larger machine.
inline constexpr int MaxBenchThreads = 256;

enum class BenchFormat { Text, Csv, Json };

// --bench [--repeat R] [--threads N] [--engine series|split|plain] [--path P]
//         [--format text|csv|json] [DIGITS ...]
struct BenchOptions {
    int repeat = 5;
    // Its threads 0: one thread, every processor and the throughput.
    EvaluationRequest evaluation;
    BenchFormat format = BenchFormat::Text;
    std::vector<int> lengths; // the ten when none is given
};

// --stress [--seconds S] [--engine series|split] [--format text|json]
//          [DIGITS ...]
struct StressOptions {
    long long seconds = 0; // 0: until stopped
    Engine engine = Engine::Automatic; // of one thread, at each length
    bool json = false;
    std::vector<int> lengths; // empty: the ten
};

// The options in `arguments`, or nothing, with the argument at fault and the
// usage said on `err`.
std::optional<BenchOptions> ReadBenchOptions(
    const std::vector<std::string_view>& arguments, std::ostream& err);
std::optional<StressOptions> ReadStressOptions(
    const std::vector<std::string_view>& arguments, std::ostream& err);

// The lengths --stress computes, as its start says them: "10000 … 100000"
// for the ten, else each one.
std::string LengthsText(const StressOptions& options);
