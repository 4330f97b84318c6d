// Pi to N decimals into one sum array, computing exactly the same limbs as
// running EvaluateArctanSeries on the three rows of GaussSeries in order.
//
// Four paths, chosen at run time from what the processor offers and what the
// length needs (pi/fast_paths.h):
//  - portable: 64-bit words of 14 decimal digits divided by a precomputed
//    reciprocal, narrowed as the divisors grow, a pair of terms per sweep
//    (pi/fast_row.h);
//  - avx2 and avx512: words of 15 digits in doubles with sums in 64-bit
//    integers, 32 or 48 consecutive terms per sweep as a wavefront across the
//    vector lanes (pi/wavefront.h); AVX-512 rounds each quotient down in its
//    multiply-add, AVX2 takes a floor; where the divisors allow, a lane makes
//    two terms with three divisions;
//  - ifma: the wavefront of 48 terms over words of 10 digits, dividing in
//    64-bit integer lanes with the 52-bit multiply-add (bignum/ifma_words.h).
// On every path an evaluation runs on any number of threads: the passes of
// a row follow each other a block of words apart, each on the thread that
// took it (pi/row_scheduler.h).
// Every quotient is the truncated quotient of the same integer as in the limb
// version and the zero-limb tests read the same limbs, so the terms, the
// start indices and the sum are the same, guard limbs included.
#pragma once

#include "pi/fast_paths.h"
#include "pi/gauss_series.h"
#include "pi/series_progress.h"
#include "pi/series_tuning.h"

#include <array>
#include <optional>
#include <vector>

class WorkerThreads;

// The most threads an evaluation takes.
inline constexpr int MaxFastSeriesThreads = 256;

enum class SeriesOutcome {
    Done,
    OutOfMemory, // working memory or a thread could not be had: the sum untouched
    Stopped, // the progress callback asked to stop: the sum untouched
    NotHeld, // no path holds the length's divisors: nothing run
};

struct FastSeriesOptions {
    // Threads for an evaluation, 1 to MaxFastSeriesThreads: every thread
    // takes the next pass of a row as it becomes free. 0 picks every logical
    // processor, and one thread below 30,000 decimals, where starting threads
    // costs more than it saves.
    int threads = 0;
    // The threads beside the calling one that the evaluation runs on, kept
    // from one evaluation to the next by the caller; null: the evaluation
    // starts its own and ends them before it returns.
    WorkerThreads* workers = nullptr;
    FastPath path = FastPath::Automatic;
    // Called about every ProgressIntervalSeconds while the evaluation runs
    // (never when it is empty); it may stop the evaluation.
    ProgressCallback progress;
};

// The number of threads an evaluation of `n` (the last limb index) uses for
// `requested` (see FastSeriesOptions::threads): 1 to MaxFastSeriesThreads.
int FastSeriesThreads(int requested, int n = 0);

// The arrays the fast evaluation needs: the sum for `digits` decimals, set to
// zero; power and term stay null (the evaluation keeps its own working
// memory). Returns false, with nothing allocated, when memory runs out.
bool AllocateFastSeriesArrays(int digits, SeriesArrays& arrays);

// Evaluates the three rows of GaussSeries and adds them into arrays.sum (a
// zero sum on entry gives pi); arrays.power and arrays.term are not used.
// `stats`, when given, receives what each row did (as EvaluateArctanSeries
// returns it). Anything but Done leaves the sum untouched. `policy` steers
// the threads (tests); the measured defaults otherwise.
SeriesOutcome RunGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone = {},
    const FastSeriesOptions& options = {}, std::array<SeriesStats, 3>* stats = nullptr,
    const FastSeriesPolicy& policy = {});

// RunGaussSeries, true when Done.
bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone = {},
    const FastSeriesOptions& options = {}, std::array<SeriesStats, 3>* stats = nullptr,
    const FastSeriesPolicy& policy = {});

// One row to its end, added into `sum` (limbs 0..n): the same effect on the
// sum and the same SeriesStats as EvaluateArctanSeries(n, row, power, term,
// sum), on options.threads threads (0 or 1: the calling thread alone).
// `starts`, when given, receives the start index each term's operations
// used, as a SeriesObserver sees it. Returns nothing, with the sum untouched,
// when working memory runs out or no path holds the row. The row's limits:
// element 0 of the power below 10000, x^2 from 2 to MaxDivisor.
std::optional<SeriesStats> EvaluateArctanSeriesFast(int n, const GaussRow& row, LimbArray sum,
    const FastSeriesOptions& options = {}, std::vector<int>* starts = nullptr,
    const FastSeriesPolicy& policy = {});
