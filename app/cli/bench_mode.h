// nobelune-cli --bench [--repeat R] [DIGITS ...]: times the evaluation of pi
// for users who time their machines. For each length (among the ten the
// program computes; all ten by default) it runs the evaluation R times
// (default 5) and prints the milliseconds of each series and of the whole,
// median and minimum, with the path and the number of threads the program
// takes, and checks every run's digits against the digest kept for that
// length. Writes no file and touches no record.
#pragma once

#include "pi/fast_series.h"

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

// The evaluation a run times; EvaluateGaussSeries when empty (tests put a
// faulty one in its place).
using BenchEvaluation = std::function<bool(SeriesArrays& arrays, const RowDoneCallback& rowDone)>;

enum BenchStatus {
    BenchRight = 0, // every run gave the right digits
    BenchWrong = 1, // some run gave wrong digits, or memory ran out
    BenchInvalidArguments = 2,
};

// Runs the benchmark for `arguments` (those after --bench), printing the
// table to `out` and problems to `err` (UTF-8).
BenchStatus RunBenchMode(const std::vector<std::string_view>& arguments, std::ostream& out,
    std::ostream& err, const BenchEvaluation& evaluate = {});
