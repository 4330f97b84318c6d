// nobelune-cli --bench: times the evaluation of pi for users who time their
// machines and compare them.
//
//   --bench [--repeat R] [--threads N] [--engine fast|plain]
//           [--format text|csv|json] [DIGITS ...]
//
// For each length (among the ten the program computes; all ten by default)
// it measures its figures and gives the milliseconds from the start to the
// end of each series, median and minimum, the evaluations per second with
// their ratio to one thread, and checks every run's digits against the
// digest kept for that length. Without --threads three figures:
//  - one thread: R evaluations on one thread, one after the other;
//  - every processor: R evaluations, each on a thread per logical processor
//    (as many as the evaluation takes), the time a user waits;
//  - throughput: one one-thread evaluation per logical processor at once,
//    each worker pinned to its processor where the system allows, every
//    worker going on until each has done R; the evaluations per second of
//    all of them together, what the machine can do.
// The plain engine, which runs on one thread, has the first and the last.
// With --threads N one figure of R evaluations on N threads (1 to 256). The
// header names the processor, the logical processors, the system, the
// version, the engine and its path, and the processors each figure uses.
// Writes no file and touches no record.
#pragma once

#include "app/cli/bench_report.h"
#include "app/cli/evaluation_run.h"

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

// The most threads one evaluation is asked for: by --threads, and by the
// every-processor figure on a larger machine.
inline constexpr int MaxBenchThreads = 256;

// Where the workers of --bench and --stress run, one per logical processor:
// the processors by the system's numbers and the pinning of a thread to one
// of them. The program hands in the system's; a placement without `pin`
// leaves every thread where the system puts it.
struct ProcessorPlacement {
    // The system's numbers of the processors; worker i takes processor
    // i modulo their count.
    std::vector<int> processors;
    // Binds the calling thread to a processor alone; false when the system
    // refuses, which is not an error.
    std::function<bool(int processor)> pin;
    // The processor the calling thread runs on now; -1 when unknown.
    std::function<int()> current;

    // The processor of worker `worker` (0-based); -1 when there is none.
    int ProcessorOf(int worker) const;
    // Pins the calling thread to `processor`: false when refused, or when
    // there is no pin or no processor.
    bool Pin(int processor) const;
    // The calling thread's processor now, -1 when unknown.
    int Current() const;
};

// What the caller hands a benchmark or a stress run.
struct BenchSurroundings {
    MachineReport machine;
    ProcessorPlacement placement;
    // Standard output is a terminal: progress is shown in place there.
    bool terminal = false;
    // Standard error is a terminal: --bench shows its progress there when
    // standard output is not one or takes CSV or JSON.
    bool errorTerminal = false;
    // The chosen engine's evaluation when empty (tests put a faulty one
    // here).
    SeriesEvaluation evaluate;
    // Polled by --stress about ten times a second: Ctrl-C.
    std::function<bool()> stopRequested;
};

enum BenchStatus {
    BenchRight = 0, // every run gave the right digits
    BenchWrong = 1, // some run gave wrong digits, or memory ran out
    BenchInvalidArguments = 2,
};

// Runs the benchmark for `arguments` (those after --bench), printing the
// figures to `out` and problems to `err` (UTF-8).
BenchStatus RunBenchMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err);
