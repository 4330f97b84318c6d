// Fixed-point numbers in words of 10 decimal digits held in doubles, and the
// exact division of such a number by a small divisor in double precision with
// fused multiply-add: the arithmetic of the vector paths of the fast series.
//
// The words are laid out as fast_words::WordLayout(n, Digits) lays them out
// (word 0 most significant, the last word ending at the units digit of limb
// n); only the storage differs: every word is an integer 0..B-1 with
// B = 10^10, held exactly in a double.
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

} // namespace double_words
