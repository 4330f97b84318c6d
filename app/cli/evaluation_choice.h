// The evaluation a console run makes, chosen once from its options and the
// processor before anything runs: the engine, the path it runs on and the
// threads it is asked for. The compute command, --bench and --stress each
// make one and hand the same value to what they print, to the evaluation and,
// when the arithmetic cannot hold what was asked for, to the refusal, whose
// text is written here once for every mode.
//
// Another engine plugs in here alone: one more Engine, its name in
// EngineName, what it holds in ChooseEvaluation, its arrays in
// AllocateEngineArrays and its call in ChosenEvaluation.
#pragma once

#include "pi/fast_paths.h"
#include "pi/fast_series.h"
#include "pi/split_series.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class Engine {
    Fast, // the series term by term: EvaluateGaussSeries on a path of the processor's
    Plain, // EvaluateArctanSeries on the three rows, three passes per term, one thread
    Split, // the series by binary splitting (RunSplitSeries), 1 to 256 threads
    Automatic, // at each length the faster of Fast and Split on its threads (EngineAt)
};

// "fast", "plain", "split" or "automatic": the reports' engine field.
const char* EngineName(Engine engine);

// The evaluation an engine that runs is, as --engine names it and the
// reports' evaluation field gives it: "series" (Fast), "split", "plain".
const char* EvaluationName(Engine engine);

// The engine that --engine names: "series" (or "fast", its earlier name),
// "split", "plain"; or nothing.
std::optional<Engine> EngineNamed(std::string_view name);

// The shortest length from which the binary splitting is faster than the
// term-by-term series on `threads` threads (measured, docs/performance.md).
// The ten lengths of the window always take the series.
int SplitCrossoverDigits(int threads);

// The engine that computes the sum of last index n (pi/split_series.h's
// SplitLastIndex) for `engine`: Automatic resolved by the crossover,
// lengths beyond the series' longest by splitting.
Engine EngineAtIndex(Engine engine, int n, int threads);

// The memory the engine's evaluation of `digits` holds at most; 0 when it
// is small enough not to be checked.
std::uint64_t EngineMemoryBytes(Engine engine, int digits, int threads);

// The longest length the plain engine holds: its divisors stay within the
// limb operations' MaxDivisor (about 270,000 decimals).
extern const int PlainLongestLength;

// What the options ask for.
struct EvaluationRequest {
    Engine engine = Engine::Automatic;
    FastPath path = FastPath::Automatic; // the fast engine's; Automatic: the fastest that holds
    int threads = 0; // 0: as many as each length takes
};

// What runs: made by ChooseEvaluation only.
struct EvaluationChoice {
    Engine engine = Engine::Automatic;
    // The fast engine's path, the one that runs (never Automatic).
    FastPath path = FastPath::Portable;
    // The threads asked for (--threads); 0: as many as each length takes.
    int threads = 0;

    // The arithmetic, as the reports name it: the path, "limbs" for the
    // plain engine, "gmp" for the splitting.
    const char* PathName() const;
    // The same at `digits` on `threads` threads, where Automatic has chosen.
    const char* PathNameAt(int digits, int threads) const;
    // The engine that runs `digits` on `threads` threads (never Automatic).
    Engine EngineAt(int digits, int threads) const;
    // The threads an evaluation of `digits` runs on when asked for
    // `requested` (0: `threads`, and when that is 0 too, what the length
    // takes).
    int ThreadsAt(int digits, int requested) const;
};

// Why a request cannot run: the processor lacks its path, the path's words
// do not hold a length, or the plain engine's limbs do not.
struct EvaluationRefusal {
    enum Reason { PathMissing, PathTooNarrow, PlainTooLong, SeriesTooLong } reason;
    FastPath path;
    int digits;
};

// The evaluation `request` makes at every one of `lengths` (the console's),
// or why it cannot: the first of them that it does not hold.
std::variant<EvaluationChoice, EvaluationRefusal> ChooseEvaluation(
    const EvaluationRequest& request, const std::vector<int>& lengths);

// The line that says the refusal on standard error, after `mode`'s name:
// "nobelune-cli: …" for the compute command (`mode` empty), "nobelune-cli
// --bench: …".
std::string RefusalLine(std::string_view mode, const EvaluationRefusal& refusal);

// One evaluation into arrays.sum (zero on entry) on `threads` threads,
// calling rowDone after each of the three series. What it gives back is the
// evaluation's own outcome; the sum is untouched unless Done. The chosen
// engine's unless a test puts a faulty one in its place.
using SeriesEvaluation = std::function<SeriesOutcome(
    SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads)>;

// The arrays the engine that runs at `digits` needs (the series and the
// splitting take the same sum); false, with nothing allocated, when memory
// runs out.
bool AllocateEngineArrays(Engine engine, int digits, SeriesArrays& arrays);

// The line that says, on standard error, that `digits` decimals need more
// memory than the machine has: "nobelune-cli: …" for the compute command.
std::string MemoryRefusalLine(
    std::string_view mode, int digits, std::uint64_t needed, std::uint64_t machine);

// The evaluation of `choice`. `progress`, when given, is called on the
// evaluating thread about every ProgressIntervalSeconds and stops a fast
// evaluation between its passes when it returns false (the plain one runs to
// its end). The threads of one evaluation serve the next.
// A binary splitting under way reports to `splitProgress` when given (to
// `progress`, with its share of the whole, otherwise). When GMP is refused
// memory, `outOfMemory` ends the process (pi/split_series.h).
SeriesEvaluation ChosenEvaluation(const EvaluationChoice& choice, ProgressCallback progress = {},
    SplitProgressCallback splitProgress = {}, std::function<void()> outOfMemory = {});
