// Pi by Gauss's formula with each arctangent summed by binary splitting, for
// the long lengths: the sum of the terms k0..k1-1 of a series becomes one
// fraction of exact integers, two neighbouring ranges combine with a few
// products, and the whole series costs a few products of numbers the size
// of the result times the depth of the tree, where the term-by-term series
// (pi/fast_series.h) costs the square of the length.
//
// The phases: the three trees (their subtrees and the parts of their large
// products on every thread), one division per series to the precision the
// length needs, and the digits (a conversion to base 10000 that halves the
// number again and again, the halves on every thread). The result is the
// same kind of sum as the series give: base-10000 limbs 0..n, within
// split_bounds::ErrorUnits units of limb n of pi itself.
#pragma once

#include "bignum/limb_array.h"
#include "pi/fast_series.h"
#include "pi/gauss_series.h"
#include "pi/lengths.h"
#include "pi/series_bounds.h"

#include <cstdint>
#include <functional>

class WorkerThreads;

// Bounds of the binary splitting, in integers so that the compiler proves
// them.
//
// The terms. Row (x, c) sums c atan(1/x) = c * sum_k (-1)^k / ((2k + 1)
// x^(2k + 1)) for k < K. The terms left out form an alternating series whose
// terms shrink, together below the first of them, c / ((2K + 1) x^(2K + 1)),
// which is below 1/(2K + 1) units of limb n, 10^(-4n), once x^(2K + 1) >=
// c * 10^(4n). TermCount takes the least K whose logarithms (rounded to the
// safe side: x's down, c's and 10's up) show it.
//
// The division. The tree gives the row's sum as T / D exactly, with 0 < T/D
// <= 1 (the first term is the largest). Each row is divided in binary, to F
// = Q + FractionGuardBits bits, Q the bits of 10^(4n), so that one product
// by 10^(4n) serves the three (the sum, below). When D has more than
// W = F + 64 bits, both lose their lowest s bits (T' = T >> s, D' = D >> s,
// D' of W bits); then |T'/D' - T/D| < 1/(D/2^s - 1) <= 2/D' < 2^(-F-62),
// which times c/x * 2^F < 3 * 2^F is below 2^-60 units of 2^-F. The row's
// quotient floor(c 2^F T' / (x D')) is then below its exact value by less
// than 1 + 2^-60 such units and above it by less than 2^-60.
//
// The top of the tree. The integers of the largest ranges are longer than
// the division keeps (at the root of 1/18 about 1.4 times Q), so there the
// tree keeps fewer: a combination at depth below TruncatedLevels from the
// root whose results T and P pass B = W + TruncationGuardBits bits keeps
// only their leading B bits, each as a mantissa cut toward zero times a
// power of two of its own; D = P x^(2m), m the range's terms, is formed
// from P by an exact product where it is needed, so it is within P's
// factor. A cut changes a value by a factor within 1 +- e, e = 2^(1-B);
// the products, and the shifts that line up the two parts of T, are exact.
// In T = T_left D_right + P_left T_right the second part is below 1/(X - 1)
// of the first in size (X = x^2 >= 324: T/D = S_left + X^(-m) S_right,
// m >= 1 the left range's terms, |S_right| <= 1/(2k + 1) at its first
// index k, |S_left| > (1 - 1/X) / (2k0 + 1)), so parts within a factor
// 1 +- d give a T within 1 +- X/(X - 2) d, X/(X - 2) < 1.01. Inputs within
// d <= 2^-20 thus give results within 2.1 d + 1.1 e, and from exact
// inputs, over at most TruncatedLevels = 8 levels, the root's T and D are
// within e (2.1^8 - 1) < 2^(10 - B), their quotient (at most 1) within
// 2^(11 - B) = 2^(-F - 69): times 3 * 2^F below 2^-67 units of 2^-F. The
// division above, of T and D lined up exactly (the one with the larger
// power of two shifted), adds its 1 + 2^-60 units: the row's quotient is
// within 1 + 2^-59 units of 2^-F of its exact value.
//
// The sum. The three quotients added or subtracted, times 10^(4n) / 2^F <
// 2^-FractionGuardBits, floored: the rows' divisions add less than
// 3 (1 + 2^-59) 2^-64 units of limb n, the terms they leave out less than
// 1 unit each, the floor less than 1: the result lies less than
// 4 + 2^-61 < ErrorUnits units from pi.
namespace split_bounds {

// The bits of the rows' binary quotients above Q, and the guard bits of
// their division above those.
inline constexpr int FractionGuardBits = 64;
inline constexpr int DivisionGuardBits = 64;

// The bits the top of the tree keeps above the division's, and the levels
// from the root that may cut (above).
inline constexpr int TruncationGuardBits = 16;
inline constexpr int TruncatedLevels = 8;

// The bound above takes X = x^2 >= 324 for every row.
constexpr bool RowsConvergeFastEnough()
{
    for (const GaussRow& row : GaussSeries)
        if (row.reciprocal < 18)
            return false;
    return true;
}
static_assert(RowsConvergeFastEnough());

// Units of limb n by which the result may differ from pi (above).
inline constexpr std::int64_t ErrorUnits = 7;

// The terms of `row` that the splitting sums for last limb index n (above).
constexpr std::int64_t TermCount(int n, const GaussRow& row)
{
    using series_bounds::Log2Below;
    using series_bounds::Log2Slack;
    __extension__ typedef __int128 Wide;
    const Wide above = Wide { Log2Below(static_cast<std::uint64_t>(row.coefficient)) + Log2Slack }
        + Wide { 4 } * n * (Log2Below(10) + Log2Slack);
    const Wide below = Log2Below(static_cast<std::uint64_t>(row.reciprocal));
    // The least K with (2K + 1) * below >= above.
    const Wide odd = (above + below - 1) / below;
    return static_cast<std::int64_t>(odd <= 1 ? 0 : odd / 2);
}

// Checks the claim for small n with exact integers: x^(2K + 1) >= c 10^(4n).
constexpr bool TermCountHolds(int n, const GaussRow& row)
{
    __extension__ typedef unsigned __int128 Wide;
    Wide scaled = static_cast<Wide>(row.coefficient);
    for (int i = 0; i < 4 * n; ++i)
        scaled *= 10;
    Wide power = 1;
    for (std::int64_t i = 0; i < 2 * TermCount(n, row) + 1 && power < scaled; ++i)
        power *= static_cast<Wide>(row.reciprocal);
    return power >= scaled;
}
static_assert(TermCountHolds(1, GaussSeries[0]) && TermCountHolds(2, GaussSeries[1])
    && TermCountHolds(3, GaussSeries[2]) && TermCountHolds(4, GaussSeries[0]));
// At 10,000,000 decimals, 4n = 10,000,012 places: the least K is 3,983,203
// ((10,000,012 + log10 48) / log10 18 = 7,966,406.7); the rounded logarithms
// take one term more.
static_assert(TermCount(LastLimbIndex(10'000'000, 3), GaussSeries[0]) == 3'983'204);

// The error bound within the guard range of every long length with the
// margin of series_bounds, even with two guard limbs.
static_assert(series_bounds::GuardMargin * ErrorUnits <= series_bounds::GuardRange(2));

// The largest odd divisor 2K + 1 must fit the 32 bits of a product by one
// word on every system, up to the longest length.
constexpr bool OddDivisorsFit(int n)
{
    for (const GaussRow& row : GaussSeries)
        if (2 * TermCount(n, row) + 1 > 0xffff'ffffLL)
            return false;
    return true;
}

} // namespace split_bounds

// Where an evaluation is.
enum class SplitPhase {
    Series, // the three trees
    Division, // the quotients of the three series
    Digits, // the conversion to base 10000
};

struct SplitProgress {
    SplitPhase phase = SplitPhase::Series;
    // Of the phase's own work, 0 to 1.
    double phaseShare = 0;
    // Of the whole evaluation's time, 0 to 1, from the phases' shares
    // weighted by their measured times.
    double shareDone = 0;
};

// Called on the calling thread about every ProgressIntervalSeconds while an
// evaluation runs, until it returns; returning false stops it at the next
// range of terms, product part or piece of digits that begins (what one of
// GMP's own calls does runs to its end: up to seconds at 100,000,000
// decimals, in the division).
using SplitProgressCallback = std::function<bool(const SplitProgress& progress)>;

struct SplitSeriesOptions {
    // Threads that compute, 1 to MaxFastSeriesThreads; 0: every logical
    // processor. The calling thread only watches (progress, stop).
    int threads = 0;
    // The threads beside the calling one, kept from one evaluation to the
    // next by the caller; null, or an evaluation of one thread: the
    // evaluation starts its own.
    WorkerThreads* workers = nullptr;
    // The three trees at once (true) or one after another.
    bool seriesAtOnce = true;
    // Operand limbs from which a product is cut into tasks (0: the
    // measured default, SplitProductCutLimbs).
    std::size_t productCutLimbs = 0;
    SplitProgressCallback progress;
    // Called, on the thread that asked, when GMP's allocation of memory is
    // refused; it must end the process (GMP cannot go on without the
    // memory, and nothing may unwind through it): nobelune-cli says that
    // memory ran out and exits. Empty: the process ends with status 1.
    // Memory refused to the evaluation's own pieces ends it as OutOfMemory.
    std::function<void()> outOfMemory;
};

// The shortest last limb index the splitting takes: every row then has a
// term.
inline constexpr int SplitShortestIndex = 1;

// Whether the splitting computes last index n: from SplitShortestIndex up to
// the longest index whose odd divisors fit (pi/lengths.h's longest length).
bool SplitSeriesHolds(int n);

// The last index of the sum of `digits` decimals by splitting: the series'
// own up to the longest length they compute (the same files), three guard
// limbs beyond (the bound above needs far fewer than the series').
constexpr int SplitLastIndex(int digits)
{
    return digits <= LongestSeriesLength ? SeriesLastIndex(digits) : LastLimbIndex(digits, 3);
}

// The operand limbs from which an evaluation of last index n on `threads`
// threads cuts its products into tasks. Each cut product costs more work in
// all (five products of a third of the length, and their additions), which
// pays only where the threads would otherwise wait: on one thread never,
// and on several only for the products at the top of the trees, those at
// least half as long as the result, whose tops keep about the result's
// length (measured on 8 threads, the whole evaluation: at 100,000,000
// decimals 73.0, 70.6 and 74.6 s with that cut, 2.6 million limbs, against
// 74.8, 79.3 and 85.6 s with the result's whole length; at 10,000,000 the
// two alike, 4.1 s, against 4.95 s with 200,000 limbs and 5.26 s with
// none; at 1,000,000 0.30 s with 40,000 or 52,000 limbs, 0.31 s with
// 80,000).
std::size_t SplitProductCutLimbs(int n, int threads);

// The most bytes an evaluation of last index n holds at once, measured
// (docs/performance.md), for the check before a run.
std::uint64_t SplitSeriesPeakBytes(int n);

// Pi into arrays.sum (limbs 0..arrays.n), which must hold n + 1 limbs;
// arrays.power and arrays.term are not used. `rowDone` is called on the
// calling thread with 0 and 1 once the trees of the rows up to that one are
// done, and with 2 once the whole evaluation is, so that its time is the
// evaluation's. Anything but Done leaves the sum's contents unspecified.
SeriesOutcome RunSplitSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone = {},
    const SplitSeriesOptions& options = {});
