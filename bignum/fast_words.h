// The arithmetic under the fast series: fixed-point numbers held in 64-bit
// words of 13 or 14 decimal digits instead of 4-digit limbs, and division of
// such a number by a small divisor through a precomputed reciprocal.
//
// A number of the series is the integer X = value * 10^(4n) (n the last limb
// index). In words, X = sum of word[w] * B^(W-1-w) over w = 0..W-1 with
// B = 10^digits: word 0 is the most significant, the last word ends exactly at
// the units digit of limb n, so truncating after the last word truncates after
// limb n, and the words hold exactly the digits the limbs hold, only grouped
// differently. W is chosen so that the words also hold the integer limb.
//
// Truncating division of the same integer gives the same integer whatever the
// base it is written in, so dividing the words gives the very limbs that the
// base-10000 operations give.
#pragma once

#include "bignum/limb_array.h"

#include <array>
#include <cassert>
#include <cstdint>

#if !defined(__SIZEOF_INT128__)
#error "the fast series needs a 64 x 64 -> 128-bit multiplication (unsigned __int128)"
#endif

namespace fast_words {

__extension__ typedef unsigned __int128 Wide;
using Word = std::uint64_t;
using SignedWord = std::int64_t;

inline constexpr std::array<Word, 20> Pow10 = [] {
    std::array<Word, 20> p {};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// The two word widths. A division step forms u = r * B + word with r below
// the divisor; u must stay below 2^63 for the reciprocal below to be exact,
// so the divisor may be at most 2^63 / B: 92,233 for 14 digits (every divisor
// of GaussSeries at the ten lengths) and 922,337 for 13 digits (more than any
// divisor the limb operations accept).
inline constexpr int WideDigits = 14;
inline constexpr int NarrowDigits = 13;

constexpr Word LargestDivisor(int digits)
{
    return (Word { 1 } << 63) / Pow10[digits];
}

static_assert(LargestDivisor(WideDigits) == 92233);
static_assert(LargestDivisor(NarrowDigits) >= static_cast<Word>(MaxDivisor));

// Division by an invariant divisor d (2 <= d <= LargestDivisor(digits)):
// q = floor(u / d) = floor(u * magic / 2^(64 + shift)) for every u < 2^63,
// with magic = ceil(2^(63 + s) / d), s = ceil(log2 d), shift = s - 1. The
// error magic * d - 2^(63 + s) is below d <= 2^s, so u * error < 2^(63 + s)
// and the product never reaches the next multiple (Granlund and Montgomery).
struct Divider {
    Word magic = 0;
    unsigned shift = 0;
    Word divisor = 0;
    // divisor * B: the next step's r * B is u * B - q * divisor * B (mod 2^64),
    // which keeps the remainder off the critical path of the loop.
    Word scaledDivisor = 0;
};

inline Divider MakeDivider(Word d, int digits)
{
    assert(d >= 2 && d <= LargestDivisor(digits));
    unsigned s = 0;
    while ((Word { 1 } << s) < d)
        ++s;
    Divider v;
    const Wide top = Wide { 1 } << (63 + s);
    v.magic = static_cast<Word>((top - 1) / d + 1);
    v.shift = s - 1;
    v.divisor = d;
    v.scaledDivisor = d * Pow10[digits];
    return v;
}

inline Word Quotient(Word u, const Divider& v)
{
    return static_cast<Word>((static_cast<Wide>(u) * v.magic) >> 64) >> v.shift;
}

// Where the limbs of an array with last index n sit in words of `digits`
// digits. Digit position p counts from the units digit of limb n (p = 0)
// upwards; limb i holds positions 4(n - i) .. 4(n - i) + 3.
struct WordLayout {
    int n = 0;
    int digits = WideDigits;
    int words = 0;

    WordLayout() = default;
    WordLayout(int lastIndex, int wordDigits)
        : n(lastIndex)
        , digits(wordDigits)
        , words((DigitsPerLimb * (lastIndex + 1) + wordDigits - 1) / wordDigits)
    {
    }

    // The word that holds the most significant digit of limb k (0 <= k <= n):
    // every word before it holds digits of limbs before k only. words for
    // k > n.
    int FirstWordOfLimb(int k) const
    {
        if (k > n)
            return words;
        const int top = DigitsPerLimb * (n - k) + DigitsPerLimb - 1;
        return words - 1 - top / digits;
    }

    // Limb k (0 <= k <= n) of the number held in `number`.
    Limb LimbAt(const Word* number, int k) const
    {
        const int p = DigitsPerLimb * (n - k);
        const int w = words - 1 - p / digits;
        const int offset = p % digits;
        Word v = number[w] / Pow10[offset];
        const int inWord = digits - offset;
        if (inWord < DigitsPerLimb)
            v += (number[w - 1] % Pow10[DigitsPerLimb - inWord]) * Pow10[inWord];
        return static_cast<Limb>(v % static_cast<Word>(LimbBase));
    }

    // number <- the limbs 0..n of `limbs` (each 0..9999), all words written.
    void FromLimbs(const Limb* limbs, Word* number) const
    {
        for (int w = 0; w < words; ++w)
            number[w] = 0;
        const Word base = Pow10[digits];
        for (int i = 0; i <= n; ++i) {
            const int p = DigitsPerLimb * (n - i);
            const int w = words - 1 - p / digits;
            const Word shifted = static_cast<Word>(limbs[i]) * Pow10[p % digits];
            number[w] += shifted % base;
            if (shifted >= base)
                number[w - 1] += shifted / base;
        }
    }

    // limbs 0..n <- the number held in `number` (every word 0..B-1); digits
    // above limb 0 are dropped.
    void ToLimbs(const Word* number, Limb* limbs) const
    {
        for (int i = 0; i <= n; ++i)
            limbs[i] = LimbAt(number, i);
    }
};

// Deferred carries. A row adds into each of its sum words, once per pair of
// terms, the difference of two quotient words (each 0..B-1), so a sum word
// stays within a signed 64-bit word while (pairs that are not zero) * (B - 1)
// < 2^63: MaxDeferredPairs(digits) pairs.
constexpr std::int64_t MaxDeferredPairs(int digits)
{
    return static_cast<std::int64_t>(~Word { 0 } >> 1)
        / static_cast<std::int64_t>(Pow10[digits] - 1);
}

// Terms of a row (last index n, divisor x^2 >= 2) before its power is zero:
// the power is below 2^(14 (n + 2)) (10^(4 (n + 2)) < 2^(13.3 (n + 2))) and
// every term divides it by at least 2^floor(log2 x^2).
constexpr std::int64_t MaxNonzeroTerms(int n, int divisor)
{
    int log2 = 0;
    while ((2 << log2) <= divisor)
        ++log2;
    return 14LL * (n + 2) / log2 + 1;
}

// The longest row of the ten lengths (row 1 at 100,000 decimals) and of the
// benchmark's longest length (200,000 decimals) stay within the bound.
static_assert(MaxNonzeroTerms(LastLimbIndex(200000), 324) / 2 + 1 <= MaxDeferredPairs(WideDigits));

// Brings every word of a sum with deferred carries into 0..B-1, keeping the
// value modulo B^words (a carry out of word 0 is dropped, as the limb
// additions drop a carry out of limb 0). Words may be negative on entry.
inline void Normalize(SignedWord* sum, int words, int digits)
{
    const SignedWord base = static_cast<SignedWord>(Pow10[digits]);
    SignedWord carry = 0;
    for (int w = words - 1; w >= 0; --w) {
        const SignedWord v = sum[w] + carry;
        SignedWord c = v / base;
        SignedWord r = v - c * base;
        if (r < 0) {
            r += base;
            --c;
        }
        sum[w] = r;
        carry = c;
    }
}

} // namespace fast_words
