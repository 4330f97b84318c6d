// Exact division of a number in words of 10 decimal digits by a small
// divisor with the 52-bit integer multiply-add of AVX-512 IFMA: the
// arithmetic of the ifma path of the fast series. The words and their layout
// are those of bignum/double_words.h (every word an integer 0..B-1 with
// B = 10^10); here they are held in 64-bit integer lanes.
//
// The two instructions, on the low 52 bits of their multiplicands b and c:
//     Lo(a, b, c) = a + (b * c mod 2^52)
//     Hi(a, b, c) = a + floor(b * c / 2^52)
// (mod 2^64). A lane of a division keeps the dividend u = r * B + w of its
// current word and the quotient q of it. One step takes the next word w' and
// forms
//     u' = Lo(Lo(w', u, B), q, N)        N = 2^52 - d * B
//     q' = Hi(0, u', m) >> t             m = ceil(2^(52 + t) / d)
// with t = ceil(log2 d) - 1 for a divisor d >= 2.
//  - The dividend. u < d * B < 2^51 (the static_assert of double_words.h for
//    the largest divisor), so r = u - q * d < d and r * B < 2^51. Lo(w', u, B)
//    + q * N mod 2^52 is w' + (u * B mod 2^52) + (-q * d * B mod 2^52), which
//    is w' + r * B or w' + r * B + 2^52: both summands lie in [0, 2^52) and
//    their sum is r * B modulo 2^52. So the low 52 bits of the result are
//    exactly u' = r * B + w' (below 2^52), and bit 52 may be set. Every use of
//    u' (both multiplicands above) reads only its low 52 bits.
//  - The quotient (Granlund and Montgomery). 2^t < d <= 2^(t + 1), so
//    m < 2^52 fits a multiplicand, and the error e = m * d - 2^(52 + t) lies
//    in [0, d). Write u' = q' d + r'. Then u' * m / 2^(52 + t) = q' + (r' +
//    u' e / 2^(52 + t)) / d, and u' e < 2^51 * 2^(t + 1) = 2^(52 + t), so the
//    bracket stays below r' + 1 <= d: the floor is q'. Hi gives
//    floor(u' * m / 2^52) exactly, and the shift by t the floor of that by
//    2^t, which is the floor of the whole.
//  - d = 1 (the first term of a row) has no such m: the quotient is u' itself
//    (its low 52 bits), and N = 2^52 - B makes the next dividend w' again.
//
// So every quotient word is the truncated quotient of the limb division, as
// on the paths in doubles. The header holds constants and one constexpr
// function only, so that the vector path includes it after its target pragma.
#pragma once

#include "bignum/double_words.h"
#include "bignum/limb_array.h"

#include <cstdint>

namespace ifma_words {

inline constexpr std::uint64_t Low52 = (std::uint64_t { 1 } << 52) - 1;

// The words and every dividend fit the 52 bits a multiplicand takes.
static_assert(static_cast<std::uint64_t>(double_words::Base) <= Low52);
static_assert(
    static_cast<std::uint64_t>(MaxDivisor) * double_words::Base < (std::uint64_t { 1 } << 51),
    "a dividend would not fit 51 bits for the largest divisor");

// The constants of one divisor d (1 <= d <= MaxDivisor).
struct Divider {
    std::uint64_t magic = 0; // m; 0 for d = 1
    std::uint64_t shift = 0; // t
    std::uint64_t negScaled = 0; // N = 2^52 - d * B
    bool identity = false; // d = 1: the quotient is the dividend
};

constexpr Divider MakeDivider(std::uint64_t d)
{
    Divider v;
    v.negScaled = (std::uint64_t { 1 } << 52) - d * static_cast<std::uint64_t>(double_words::Base);
    if (d == 1) {
        v.identity = true;
        return v;
    }
    std::uint64_t t = 0;
    while ((std::uint64_t { 2 } << t) < d)
        ++t;
    // ceil(2^(52 + t) / d) without a 128-bit type: 2^52 = q1 * d + r1, so
    // 2^(52 + t) / d = 2^t * q1 + 2^t * r1 / d, with 2^t * r1 < 2^t * d < 2^36.
    const std::uint64_t top = std::uint64_t { 1 } << 52;
    const std::uint64_t q1 = top / d;
    const std::uint64_t r1 = top % d;
    const std::uint64_t scaledRest = r1 << t;
    v.magic = (q1 << t) + scaledRest / d + (scaledRest % d != 0 ? 1 : 0);
    v.shift = t;
    return v;
}

// The bounds the reasoning above needs, at both ends of the divisors.
constexpr bool MagicFits(std::uint64_t d)
{
    const Divider v = MakeDivider(d);
    return v.magic > 0 && v.magic <= Low52 && (std::uint64_t { 1 } << v.shift) < d
        && d <= (std::uint64_t { 2 } << v.shift);
}
static_assert(MagicFits(2) && MagicFits(3) && MagicFits(324) && MagicFits(57121) && MagicFits(65536)
    && MagicFits(65537) && MagicFits(MaxDivisor));
static_assert(MakeDivider(2).magic == (std::uint64_t { 1 } << 51));

} // namespace ifma_words
