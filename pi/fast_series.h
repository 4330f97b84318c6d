// Pi to N decimals into one sum array, computing exactly the same limbs as
// running EvaluateArctanSeries on the three rows of GaussSeries in order.
//
// The fast evaluation keeps the numbers in 64-bit words of 14 decimal digits,
// divides by a precomputed reciprocal, computes a pair of terms in one sweep
// and carries the sum only at the end of a row; the rows run on up to three
// threads, each into its own sum, added together at the end. Every quotient is
// the truncated quotient of the same integer as in the limb version, the
// zero-limb tests read the same limbs, so the terms, the start indices and
// the sum are the same, guard limbs included.
#pragma once

#include "pi/gauss_series.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

// Called on the calling thread with 0, 1 and 2, in this order, as soon as the
// rows up to that one are all done.
using RowDoneCallback = std::function<void(int row)>;

struct FastSeriesOptions {
    // Threads for the three rows: 1 runs them one after the other on the
    // calling thread; 2 runs row 1 on the calling thread and rows 2 and 3 on a
    // worker (the two shares of the work are about 45 and 55 per cent); 3 gives
    // every row a thread. 0 picks from the number of processors, and takes
    // one thread below 2,000 decimals, where starting a thread costs more than
    // it saves.
    int threads = 0;
    // Largest divisor for the 14-digit words; a row whose divisors pass it
    // goes on in 13-digit words. 0 means the largest the arithmetic allows
    // (92,233, above every divisor of the ten lengths); tests set it lower to
    // take the narrow words and the change-over through small cases.
    int wideLimit = 0;
};

// The number of threads EvaluateGaussSeries uses for `requested` (see
// FastSeriesOptions::threads): 1 to 3.
int FastSeriesThreads(int requested);

// Evaluates the three rows of GaussSeries into arrays.sum (which must be zero
// on entry); arrays.power and arrays.term are working space. Returns false,
// with the sum left unfinished, only when working memory runs out.
bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone = {});

// The same with the options given; `stats`, when given, receives what each
// row did (as EvaluateArctanSeries returns it). The sum is added to, so a zero
// sum on entry gives pi. Returns false, with the sum untouched, when working
// memory runs out.
bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone,
    const FastSeriesOptions& options, std::array<SeriesStats, 3>* stats = nullptr);

// One row to its end, added into `sum` (limbs 0..n): the same effect on the
// sum and the same SeriesStats as EvaluateArctanSeries(n, row, power, term,
// sum), on the calling thread (options.threads is not used). `starts`, when
// given, receives the start index each term's operations used, as a
// SeriesObserver sees it. Returns nothing, with the sum untouched, when
// working memory runs out. The row's limits are those of the limb version:
// element 0 of the power below 10000, divisors 2 to MaxDivisor.
std::optional<SeriesStats> EvaluateArctanSeriesFast(int n, const GaussRow& row, LimbArray sum,
    const FastSeriesOptions& options = {}, std::vector<int>* starts = nullptr);
