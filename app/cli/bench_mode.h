// nobelune-cli --bench: times the evaluation of pi for users who time their
// machines and compare them.
//
//   --bench [--repeat R] [--threads N] [--engine fast|plain]
//           [--format text|csv|json] [DIGITS ...]
//
// For each length (among the ten the program computes; all ten by default)
// it runs the evaluation R times (default 5) and gives the milliseconds from
// the start to the end of each series, median and minimum, and checks every
// run's digits against the digest kept for that length. With --threads N one
// figure on N threads; without it two: one thread, and the whole machine,
// where every logical processor works (evaluations on as many threads as
// divide the processors evenly, up to three, and as many of them at once as
// fill the rest), as evaluations per second, the time per evaluation they
// amount to and the ratio to one thread. The header names the processor, the
// logical processors, the system, the version, the engine and its path, and
// the threads. Writes no file and touches no record.
#pragma once

#include "app/cli/bench_report.h"
#include "app/cli/evaluation_run.h"

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

// What the caller hands a benchmark or a stress run.
struct BenchSurroundings {
    MachineReport machine;
    // Standard output is a terminal: progress is shown in place there.
    bool terminal = false;
    // Standard error is a terminal: --bench shows its progress there when
    // standard output is not one or takes CSV or JSON.
    bool errorTerminal = false;
    // The engine's own evaluation when empty (tests put a faulty one here).
    BenchEvaluation evaluate;
    // Polled by --stress about ten times a second: Ctrl-C.
    std::function<bool()> stopRequested;
};

enum BenchStatus {
    BenchRight = 0, // every run gave the right digits
    BenchWrong = 1, // some run gave wrong digits, or memory ran out
    BenchInvalidArguments = 2,
};

// How a whole-machine figure spreads over `processors`: threads per
// evaluation (1 to 3) and evaluations at once.
struct MachineSpread {
    int threads = 1;
    int atOnce = 1;
};
MachineSpread WholeMachineSpread(int processors, BenchEngine engine);

// Runs the benchmark for `arguments` (those after --bench), printing the
// figures to `out` and problems to `err` (UTF-8).
BenchStatus RunBenchMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err);
