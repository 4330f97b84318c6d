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

#include "app/cli/run_surroundings.h"

#include <ostream>
#include <string_view>
#include <vector>

// Runs the benchmark for `arguments` (those after --bench), printing the
// figures to `out` and problems to `err` (UTF-8).
BenchStatus RunBenchMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err);
