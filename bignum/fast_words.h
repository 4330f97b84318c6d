// The arithmetic under the fast series: fixed-point numbers held in 64-bit
// words of 10 to 14 decimal digits instead of 4-digit limbs, and division of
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
#include <type_traits>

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

// Calls f with the word width: as a compile-time constant
// (std::integral_constant) for the widths the paths take, so that dividing
// by 10^digits becomes a multiplication, and as a plain int otherwise.
template <class F> decltype(auto) WithDigits(int digits, F&& f)
{
    switch (digits) {
    case 10:
        return f(std::integral_constant<int, 10>());
    case 11:
        return f(std::integral_constant<int, 11>());
    case 12:
        return f(std::integral_constant<int, 12>());
    case 13:
        return f(std::integral_constant<int, 13>());
    case 14:
        return f(std::integral_constant<int, 14>());
    case 15:
        return f(std::integral_constant<int, 15>());
    default:
        return f(digits);
    }
}

// The word widths. A division step forms u = r * B + word with r below the
// divisor; u must stay below 2^63 for the reciprocal below to be exact, so
// the divisor may be at most 2^63 / B: 92,233 for 14 digits (every divisor of
// GaussSeries at the ten lengths), 922,337 for 13 (more than any divisor the
// limb operations accept), 9,223,372 for 12, and ten times more for every
// digit less. A row takes the widest words its divisors allow and narrows
// them as its odd divisor grows, down to NarrowestDigits.
inline constexpr int WideDigits = 14;
inline constexpr int NarrowDigits = 13;
inline constexpr int NarrowestDigits = 10;

constexpr Word LargestDivisor(int digits)
{
    return (Word { 1 } << 63) / Pow10[digits];
}

static_assert(LargestDivisor(WideDigits) == 92233);
static_assert(LargestDivisor(NarrowDigits) >= static_cast<Word>(MaxDivisor));
static_assert(LargestDivisor(12) == 9'223'372);
static_assert(LargestDivisor(NarrowestDigits) == 922'337'203);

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

    // The word that holds the units digit of limb k (0 <= k <= n): no digit
    // of limb k lies in a word after it.
    int LastWordOfLimb(int k) const { return words - 1 - DigitsPerLimb * (n - k) / digits; }

    // Whether limb k (0 <= k <= n) is zero, for a number whose limbs before k
    // are all zero (the power at a row's start index), with word(w) giving
    // word w: then limb k is zero exactly when the number is below
    // 10^(4 (n - k)), which the word of its units digit and the word before
    // tell by comparison alone.
    template <class WordAt> bool LeadingLimbIsZero(int k, const WordAt& word) const
    {
        const int w = LastWordOfLimb(k);
        const int offset = DigitsPerLimb * (n - k) % digits;
        return word(w) < Pow10[offset] && (digits - offset >= DigitsPerLimb || word(w - 1) == 0);
    }

    // number <- the limbs 0..n of `limbs` (each 0..9999), all words written,
    // as Words or as any type that holds them exactly (doubles for the vector
    // paths). From limb n up, `held` digits wait in `pending` for a word to
    // fill.
    template <class Number> void FromLimbs(const Limb* limbs, Number* number) const
    {
        WithDigits(digits, [&](auto wordDigits) {
            const Word base = Pow10[wordDigits];
            Word pending = 0;
            int held = 0;
            int w = words - 1;
            for (int i = n; i >= 0; --i) {
                // held < digits, so pending stays below 10^(digits + 4).
                pending += static_cast<Word>(limbs[i]) * Pow10[held];
                held += DigitsPerLimb;
                if (held >= wordDigits) {
                    number[w--] = static_cast<Number>(pending % base);
                    pending /= base;
                    held -= wordDigits;
                }
            }
            for (; w >= 0; --w) {
                number[w] = static_cast<Number>(pending % base);
                pending /= base;
            }
        });
    }

    // number <- the number whose limb 0 is `integer` (0..9999) and whose
    // other limbs are zero: a row's power at its start.
    template <class Number> void FromInteger(Limb integer, Number* number) const
    {
        for (int w = 0; w < words; ++w)
            number[w] = Number {};
        // Limb 0 holds digit positions 4n .. 4n + 3; W leaves room for them.
        const int position = DigitsPerLimb * n;
        const int w = words - 1 - position / digits;
        const Word value = static_cast<Word>(integer) * Pow10[position % digits];
        number[w] = static_cast<Number>(value % Pow10[digits]);
        if (w > 0)
            number[w - 1] = static_cast<Number>(value / Pow10[digits]);
    }

    // limbs 0..n <- the number held in `number` (every word 0..B-1); digits
    // above limb 0 are dropped. From the last word up, `held` digits wait in
    // `pending` for a limb to take them.
    void ToLimbs(const Word* number, Limb* limbs) const
    {
        Word pending = 0;
        int held = 0;
        int i = n;
        for (int w = words - 1; w >= 0 && i >= 0; --w) {
            // held < 4, so pending stays below 10^(digits + 3).
            pending += number[w] * Pow10[held];
            held += digits;
            for (; held >= DigitsPerLimb && i >= 0; held -= DigitsPerLimb) {
                limbs[i--] = static_cast<Limb>(pending % LimbBase);
                pending /= LimbBase;
            }
        }
        for (; i >= 0; --i) {
            limbs[i] = static_cast<Limb>(pending % LimbBase);
            pending /= LimbBase;
        }
    }

    // limbs 0..n <- limbs + the number held in `number` (every word 0..B-1),
    // as AddLimbs adds from limb 0: digits above limb 0 and a carry out of it
    // are dropped.
    void AddToLimbs(const Word* number, Limb* limbs) const
    {
        Word pending = 0;
        int held = 0;
        int i = n;
        Limb carry = 0;
        const auto add = [&](Limb value) {
            Limb v = limbs[i] + value + carry;
            carry = 0;
            if (v >= LimbBase) {
                v -= LimbBase;
                carry = 1;
            }
            limbs[i--] = v;
        };
        for (int w = words - 1; w >= 0 && i >= 0; --w) {
            pending += number[w] * Pow10[held];
            held += digits;
            for (; held >= DigitsPerLimb && i >= 0; held -= DigitsPerLimb) {
                add(static_cast<Limb>(pending % LimbBase));
                pending /= LimbBase;
            }
        }
        for (; i >= 0; pending /= LimbBase)
            add(static_cast<Limb>(pending % LimbBase));
    }
};

// target (words of `to`) <- the number held in `source` (words of `from`,
// each 0..B-1, the same n): the same digits, grouped anew. From the last word
// up, `held` digits (fewer than to.digits + from.digits, below 2^128) wait in
// `pending` for a word of `to` to take them.
inline void Regroup(const WordLayout& from, const Word* source, const WordLayout& to, Word* target)
{
    assert(from.n == to.n);
    Wide pending = 0;
    int held = 0;
    int t = to.words - 1;
    const Word base = Pow10[to.digits];
    for (int w = from.words - 1; w >= 0; --w) {
        pending += static_cast<Wide>(source[w]) * Pow10[held];
        held += from.digits;
        for (; held >= to.digits && t >= 0; held -= to.digits) {
            target[t--] = static_cast<Word>(pending % base);
            pending /= base;
        }
    }
    for (; t >= 0; --t) {
        target[t] = static_cast<Word>(pending % base);
        pending /= base;
    }
}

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

// Even the longest row at 10,000,000 decimals (row 1, its n = 2,500,003)
// adds fewer pairs than the narrowest words' sums hold between two
// normalisations; the sums are brought into range as a row goes all the same.
static_assert(MaxNonzeroTerms(LastLimbIndex(10'000'000, 3), 324) / 2 + 1
    <= MaxDeferredPairs(NarrowestDigits));

// Brings every word of a sum with deferred carries into 0..B-1, keeping the
// value modulo B^words (a carry out of word 0 is dropped, as the limb
// additions drop a carry out of limb 0). Words may be negative on entry.
inline void Normalize(SignedWord* sum, int words, int digits)
{
    WithDigits(digits, [&](auto wordDigits) {
        const SignedWord base = static_cast<SignedWord>(Pow10[wordDigits]);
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
    });
}

} // namespace fast_words
