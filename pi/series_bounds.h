// Bounds of the Gauss series at a length, all in integers so that the
// compiler proves them: the terms a row takes at most, the largest divisor an
// evaluation meets, the error that the truncated divisions leave in the sum,
// and from it the guard limbs a length takes.
//
// The terms. In units U of limb n, the power after term j is at most
// c * x * 10^(4n) / x^(2j + 2) (every division truncates), and a row ends
// after the first pair whose power is below 10^4 (limbs 0..n-1 zero). So
// term j is the last one with (2j + 2) log2 x <= log2(c x) + (4n - 4) log2 10,
// and with the pair rounded up a row takes at most floor(L) + 2 terms,
// L = (log2(c x) + (4n - 4) log2 10) / log2(x^2). The logarithms are fixed
// point, rounded to the safe side (Log2Below); at the ten lengths the bound is
// the very count of terms of the rows.
//
// The error. With P_j the computed power and p_j the exact one, p_j - P_j =
// (p_(j-1) - P_(j-1)) / x^2 + f with 0 <= f < 1, so the power is never more
// than x^2 / (x^2 - 1) <= 1 + 1/323 units low. A term P_j / (2j + 1),
// truncated, is then below its exact value by less than 2 + 1/323 units. The
// terms left out after a row's end are those of an alternating series whose
// terms shrink: together below the first of them, which is below 10^4 + 2
// units. The additions are exact. So the sum differs from pi by less than
// SumErrorBound(n) units of limb n, whether a term was added or subtracted.
//
// The guard limbs. The shown decimals are exact when pi's own decimals after
// them, read as a number G of g limbs, lie at least that bound away from
// either end of 0..10^(4g) - 1 (pi_digests.cpp checks it for every length
// with pi's digits). The lengths of the window keep their two guard limbs
// (the limbs of the reference, the files and the records rely on them; at
// 100,000 decimals the bound is about 210,000 units of 10^8). A longer length
// takes the fewest guard limbs, from three on, whose range is at least 2 * 10^4
// times its bound: an arbitrary G then lies too near an end with a chance
// below 10^-4.
#pragma once

#include "bignum/limb_array.h"
#include "pi/gauss_series.h"
#include "pi/lengths.h"

#include <algorithm>
#include <cstdint>

namespace series_bounds {

inline constexpr int Log2Bits = 32;
inline constexpr std::int64_t Log2One = std::int64_t { 1 } << Log2Bits;

// log2(v) * 2^32, at most one unit below the exact value and never above it
// (v >= 1): the integer part from the highest bit, then each further bit from
// squaring the mantissa, held in 62 fraction bits. Every squaring rounds
// down, so the bits found never exceed those of log2(v); the rounding errors,
// a relative 2^-62 each, grow to a relative 2^-30 at most over the 32
// squarings, far less than what one more bit of the result would take.
constexpr std::int64_t Log2Below(std::uint64_t v)
{
    __extension__ typedef unsigned __int128 Wide;
    int top = 63;
    while ((v >> top) == 0)
        --top;
    std::int64_t result = static_cast<std::int64_t>(top) << Log2Bits;
    constexpr int Fraction = 62;
    // v / 2^top in [1, 2) with 62 fraction bits.
    Wide m = top <= Fraction ? Wide { v } << (Fraction - top) : Wide { v } >> (top - Fraction);
    for (int bit = Log2Bits - 1; bit >= 0; --bit) {
        m = (m * m) >> Fraction;
        if (m >= (Wide { 2 } << Fraction)) {
            m >>= 1;
            result |= std::int64_t { 1 } << bit;
        }
    }
    return result;
}

// The bound above Log2Below: log2(v) * 2^32 < Log2Below(v) + Log2Slack.
inline constexpr std::int64_t Log2Slack = 2;

static_assert(Log2Below(1) == 0 && Log2Below(1024) == 10 * Log2One);
// log2 10 = 3.32192809488736234787..., times 2^32: 14,267,572,527.2...
static_assert(Log2Below(10) == 14'267'572'527);
// log2 324 = 8.33985000288462..., times 2^32: 35,819,383,015.9...
static_assert(Log2Below(324) == 35'819'383'015);

// At most the terms of `row` for the last limb index n.
constexpr std::int64_t RowTermsBound(int n, const GaussRow& row)
{
    const std::int64_t places = std::max<std::int64_t>(std::int64_t { 4 } * n - 4, 0);
    const std::int64_t numerator
        = Log2Below(static_cast<std::uint64_t>(std::max(row.initialPower, 1))) + Log2Slack
        + places * (Log2Below(10) + Log2Slack);
    const std::int64_t denominator = Log2Below(static_cast<std::uint64_t>(row.divisor));
    return numerator / denominator + 2;
}

// Row 1 at 100,000 decimals takes 39,836 terms, row 3 21,026: the bound is
// the count itself there.
static_assert(RowTermsBound(LastLimbIndex(100000), GaussSeries[0]) == 39836);
static_assert(RowTermsBound(LastLimbIndex(100000), GaussSeries[2]) == 21026);

// The largest divisor any step of an evaluation at last index n divides by:
// a row's x^2 or its last odd divisor, 2T - 1.
constexpr std::int64_t LargestDivisorBound(int n)
{
    std::int64_t largest = 0;
    for (const GaussRow& row : GaussSeries)
        largest
            = std::max({ largest, std::int64_t { row.divisor }, 2 * RowTermsBound(n, row) - 1 });
    return largest;
}

// The sum differs from pi by less than this many units of limb n (above):
// below 2 + 1/323 < 2.01 units a term, and 10^4 + 2 for the terms a row
// leaves out.
constexpr std::int64_t SumErrorBound(int n)
{
    std::int64_t bound = 0;
    for (const GaussRow& row : GaussSeries) {
        const std::int64_t terms = RowTermsBound(n, row);
        bound += 2 * terms + terms / 100 + 1 + (LimbBase + 2);
    }
    return bound;
}

// 10^(4 limbs): the range of `limbs` guard limbs in units of the last one.
constexpr std::int64_t GuardRange(int limbs)
{
    std::int64_t range = 1;
    for (int i = 0; i < limbs; ++i)
        range *= LimbBase;
    return range;
}

// How much wider than the error bound a long length's guard range is.
inline constexpr std::int64_t GuardMargin = 2 * LimbBase;

constexpr int GuardLimbs(int digits)
{
    if (digits <= LongestLength)
        return 2;
    int limbs = 3;
    while (GuardMargin * SumErrorBound(LastLimbIndex(digits, limbs)) > GuardRange(limbs))
        ++limbs;
    return limbs;
}

} // namespace series_bounds

// The guard limbs of `digits` decimals (above), and the last index of the
// arrays that carry them.
constexpr int SeriesGuardLimbs(int digits)
{
    return series_bounds::GuardLimbs(digits);
}
constexpr int SeriesLastIndex(int digits)
{
    return LastLimbIndex(digits, SeriesGuardLimbs(digits));
}

// The largest divisor of the evaluation of `digits` decimals.
constexpr std::int64_t SeriesLargestDivisor(int digits)
{
    return series_bounds::LargestDivisorBound(SeriesLastIndex(digits));
}

// The longest length, a multiple of 4 decimals, whose divisors all stay
// within `largestDivisor`: the limit of an arithmetic that takes divisors up
// to it.
constexpr int LongestLengthWithin(std::int64_t largestDivisor)
{
    int low = 0; // within
    int high = 1 << 28; // beyond every arithmetic here
    while (high - low > DigitsPerLimb) {
        const int middle = (low + high) / 2 / DigitsPerLimb * DigitsPerLimb;
        if (SeriesLargestDivisor(middle) <= largestDivisor)
            low = middle;
        else
            high = middle;
    }
    return low;
}

static_assert(SeriesGuardLimbs(LongestLength) == 2);
static_assert(series_bounds::SumErrorBound(SeriesLastIndex(LongestLength)) < 250'000);
static_assert(SeriesGuardLimbs(LongestSeriesLength) == 3);
