// Fixed-point numbers in words of 10 or 15 decimal digits held in doubles,
// and the exact division of such a number by a small divisor in double
// precision with fused multiply-add: the arithmetic of the vector paths of
// the fast series.
//
// The words are laid out as fast_words::WordLayout(n, Digits) lays them out
// (word 0 most significant, the last word ending at the units digit of limb
// n); only the storage differs: every word is an integer 0..B-1 with
// B = 10^10 (long words below: 10^15), held exactly in a double.
//
// Why one division step is exact. A step takes the remainder r (0 <= r < d)
// of the word before and the word w (0 <= w < B) and forms
//     u = r * B + w                       (one fma)
//     q = floor(u * inv + inv / 2)        (one fma, one floor)
//     r = u - q * d                       (one fma)
// with inv = RN(1 / d), the double nearest to 1 / d.
//  - u <= (d - 1) * B + B - 1 = d * B - 1 < 2^51, so u, q * d and every
//    product and sum above are integers below 2^53: each fma rounds an exact
//    integer result and so returns it unchanged.
//  - Let x = (u + 1/2) / d = floor(u / d) + (r + 1/2) / d. Its distance to the
//    nearest integer is at least 1 / (2d). The fma returns RN((u + 1/2) * inv)
//    = x (1 + e1)(1 + e2) with |e1|, |e2| <= 2^-53, so it is off x by less
//    than x * 2^-52 (1 + 2^-53) < B * 2^-52 (1 + 2^-53), and that is below
//    1 / (2d) as long as d * B * 2^-51 (1 + 2^-53) < 1 (static_assert below
//    for the largest divisor the limb operations accept). Hence the floor is
//    floor(u / d), for d = 1 as well (inv = 1, the fma returns u + 1/2).
// So every quotient word is the truncated quotient the limb division gives,
// and the remainder is exact.
//
// A quotient without a rounding instruction, where the multiply-add can
// round toward minus infinity (AVX-512's embedded rounding): with
// up = RU(1 / d), the smallest double at or above 1 / d, and M = 2^52, for an
// integer 0 <= u < 2^50
//     q = RD(u * up + M) - M              (one fma rounding down, one sub)
//  - u * up < 2^50 (up <= 1/2 for d >= 2, up = 1 for d = 1), so the exact
//    u * up + M lies in [2^52, 2^53), where the doubles are the integers:
//    rounding down gives M + floor(u * up), and the subtraction is exact.
//  - up >= 1 / d, so floor(u * up) >= floor(u / d) = q0. And up - 1 / d <
//    2^-52 / d (an ulp of 1 / d is at most 2^-52 times it), so with
//    u = q0 * d + r0, r0 <= d - 1:
//        u * up < q0 + (r0 + u * 2^-52) / d <= q0 + (d - 1 + u * 2^-52) / d,
//    which is at most q0 + 1 as u < 2^52. Hence floor(u * up) = q0 as well.
// On processors whose rounding instruction takes two operations, this is one
// operation less than the fma and the floor above.
//
// Deferred carries. A sum word collects up to one word of every term of a
// row, each below B in magnitude, added or subtracted, without carrying. It
// stays an exact integer while (terms that are not zero) * (B - 1) < 2^53:
// MaxSumTerms terms.
//
// This header holds only constants and templates over a vector type, so that
// each vector path can include it after its target pragma and get the step
// compiled for its own instruction set.
#pragma once

#include "bignum/limb_array.h"

#include <bit>
#include <cstdint>

namespace double_words {

inline constexpr int Digits = 10;
inline constexpr std::int64_t Base = 10'000'000'000;
inline constexpr double BaseValue = 1e10;
static_assert(static_cast<std::int64_t>(BaseValue) == Base);

// d * B (1 + 2^-53) < 2^51 for every divisor the limb operations take. For
// integers d * B < 2^51 is enough: then d * B <= 2^51 - 1 and d * B * 2^-53
// < 1/4.
static_assert(std::int64_t { MaxDivisor } * Base < (std::int64_t { 1 } << 51),
    "a division step would not be exact for the largest divisor");

// The largest divisor of a step in 10-digit words: d * B < 2^51.
inline constexpr std::int64_t MaxShortDivisor = ((std::int64_t { 1 } << 51) - 1) / Base;
static_assert(MaxShortDivisor == 225'179 && MaxShortDivisor >= MaxDivisor);

// Terms a row may add into one sum word before it could leave the exact
// integers of a double.
inline constexpr std::int64_t MaxSumTerms = ((std::int64_t { 1 } << 53) - 1) / (Base - 1);
static_assert(MaxSumTerms == 900719);

// One division step as above on every lane of a vector: `Ops` supplies the
// vector type and Fma(a, b, c) = a * b + c, Fnma(a, b, c) = c - a * b (both
// rounded once) and Floor. `remainder` carries r from word to word; the
// divisor comes with inverse = RN(1 / d) and halfInverse = inverse / 2.
template <class Ops>
inline typename Ops::Vec DivideStep(typename Ops::Vec& remainder, typename Ops::Vec word,
    typename Ops::Vec divisor, typename Ops::Vec inverse, typename Ops::Vec halfInverse,
    typename Ops::Vec base)
{
    const typename Ops::Vec u = Ops::Fma(remainder, base, word);
    const typename Ops::Vec q = Ops::Floor(Ops::Fma(u, inverse, halfInverse));
    remainder = Ops::Fnma(q, divisor, u);
    return q;
}

// 2^52: below it a double holds every integer, from it on only the integers.
inline constexpr double IntegerShift = 4503599627370496.0;
static_assert(IntegerShift == static_cast<double>(std::int64_t { 1 } << 52));

// RU(1 / d) for 1 <= d < 2^24 (MaxLongDivisor and below): the double
// nearest to 1 / d, or the next one up when that lies below 1 / d. With
// 1 / d = m * 2^e, m its 53-bit significand, it lies below exactly when
// m * d < 2^-e; e >= -76 for these divisors, so both sides fit 128 bits. The next double up of a
// positive double has the next integer as its bits.
inline double UpInverse(int d)
{
    const double inverse = 1.0 / d;
    const auto bits = std::bit_cast<std::uint64_t>(inverse);
    const std::uint64_t m
        = (bits & ((std::uint64_t { 1 } << 52) - 1)) | (std::uint64_t { 1 } << 52);
    const int e = static_cast<int>(bits >> 52) - 1075;
    __extension__ typedef unsigned __int128 Wide;
    const bool below = static_cast<Wide>(m) * static_cast<unsigned>(d) < (Wide { 1 } << -e);
    return below ? std::bit_cast<double>(bits + 1) : inverse;
}

// Long words: 15 digits, B' = 10^15, for paths whose sums are 64-bit
// integers. A step cannot form r * B' + w in a double (r * B' reaches 2^67),
// so it splits B' = A * d + c (A = floor(B' / d), c = B' mod d):
//     u = r * B' + w = d * (r * A) + X,   X = r * c + w
//     X = r * c + w                       (one fma)
//     z = floor(X / d)                    (either quotient above)
//     q = r * A + z                       (one fma)
//     r = X - z * d                       (one fma)
//  - r < d and c < d, so X < d^2 + B' < 2^50 for d <= MaxLongDivisor
//    (static_assert below): the fma
//    forms it exactly, and either quotient above gives z = floor(X / d)
//    (the bound of each holds for any dividend below 2^50).
//  - floor(u / d) = r * A + floor(X / d) = q, and u - q * d = X - z * d = r.
//    q < B' (as u < d * B'), so q, and q + 2^52, are exact integers, and
//    the quotient can come out with 2^52 added (z + 2^52 in the last fma),
//    which the integer sums use.
// A step is then a quotient and four operations for 15 digits, against a
// quotient and two for 10.
//
// The sums. A term's quotient q + 2^52 is a double whose bits, read as a
// 64-bit integer, are K + q for one constant K (2^52 sits in the exponent,
// q in the mantissa). A row adds its even terms and subtracts its odd ones,
// and in every pass an even number of terms, one of each in turn, so adding
// and subtracting the bits in wrapping 64-bit arithmetic leaves every K
// cancelled once a word's pass is done. A sum word stays an exact signed
// 64-bit integer while (terms since it was last brought into 0..B'-1) *
// (B' - 1) < 2^63: MaxLongSumTerms.
inline constexpr int LongDigits = 15;
inline constexpr std::int64_t LongBase = 1'000'000'000'000'000;
inline constexpr double LongBaseValue = 1e15;
static_assert(static_cast<std::int64_t>(LongBaseValue) == LongBase);
static_assert(LongBase < (std::int64_t { 1 } << 52), "a long word's quotient would not be exact");

// The largest divisor of a long step: d^2 + B' < 2^50. Two terms a lane
// divide by x^4 and by x^2 (2k + 1), far above MaxDivisor, while they stay
// below it.
inline constexpr std::int64_t MaxLongDivisor = 11'220'512;
static_assert(MaxLongDivisor * MaxLongDivisor + LongBase < (std::int64_t { 1 } << 50)
    && (MaxLongDivisor + 1) * (MaxLongDivisor + 1) + LongBase >= (std::int64_t { 1 } << 50));
static_assert(MaxDivisor <= MaxLongDivisor, "a long step would not take every divisor of a term");

inline constexpr std::int64_t MaxLongSumTerms = ((~std::uint64_t { 0 }) >> 1) / (LongBase - 1);
static_assert(MaxLongSumTerms == 9223);

// floor(x / d) for the long step, and the same plus IntegerShift.
template <class Ops> struct LongQuotient {
    typename Ops::Vec plain;
    typename Ops::Vec biased;
};

// The long step above. `quotient(X)` gives floor(X / d) as a LongQuotient
// (QuotientDown or QuotientNearest); `split` is floor(B' / d) and `rest` is
// B' mod d. Returns q, or q + IntegerShift when `biased`. What a step does not
// use of the quotient is left for the compiler to drop.
template <class Ops, class Quotient>
inline typename Ops::Vec LongDivideStep(typename Ops::Vec& remainder, typename Ops::Vec word,
    typename Ops::Vec divisor, typename Ops::Vec split, typename Ops::Vec rest,
    const Quotient& quotient, bool biased)
{
    const typename Ops::Vec x = Ops::Fma(remainder, rest, word);
    const LongQuotient<Ops> z = quotient(x);
    const typename Ops::Vec q = Ops::Fma(remainder, split, biased ? z.biased : z.plain);
    remainder = Ops::Fnma(z.plain, divisor, x);
    return q;
}

// floor(x / d) for an integer 0 <= x < 2^50 by the quotient that rounds
// down: `Ops` supplies FmaDown(a, b, c) = a * b + c rounded toward minus
// infinity, upInverse = RU(1 / d), and `shift` IntegerShift.
template <class Ops>
inline LongQuotient<Ops> QuotientDown(
    typename Ops::Vec x, typename Ops::Vec upInverse, typename Ops::Vec shift)
{
    const typename Ops::Vec biased = Ops::FmaDown(x, upInverse, shift);
    return { Ops::Sub(biased, shift), biased };
}

// The same by the quotient of the step above, with inverse = RN(1 / d) and
// its half.
template <class Ops>
inline LongQuotient<Ops> QuotientNearest(typename Ops::Vec x, typename Ops::Vec inverse,
    typename Ops::Vec halfInverse, typename Ops::Vec shift)
{
    const typename Ops::Vec plain = Ops::Floor(Ops::Fma(x, inverse, halfInverse));
    return { plain, Ops::Add(plain, shift) };
}

} // namespace double_words
