// The word arithmetic under the fast series: the reciprocal division, the
// grouping of limbs into words and the deferred carries.
#include "bignum/fast_words.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using fast_words::Divider;
using fast_words::LargestDivisor;
using fast_words::MakeDivider;
using fast_words::Pow10;
using fast_words::Quotient;
using fast_words::SignedWord;
using fast_words::Word;
using fast_words::WordLayout;

constexpr int WordDigits[] = { fast_words::NarrowDigits, fast_words::WideDigits };
// The widths a layout takes: those above and the vector paths' 10 and 15
// digits (bignum/double_words.h), and one that no path takes.
constexpr int LayoutDigits[] = { 10, fast_words::NarrowDigits, fast_words::WideDigits, 15, 11 };

// Every divisor a word width allows, at the dividends where a reciprocal that
// is a little off shows first: multiples of d and their predecessors at the
// top of the range, and the largest dividend a division step forms.
TEST(FastDividerTest, QuotientIsExactForEveryDivisorAtTheEdges)
{
    std::mt19937_64 random(1);
    for (const int digits : WordDigits) {
        const Word base = Pow10[digits];
        for (Word d = 2; d <= LargestDivisor(digits); ++d) {
            const Divider v = MakeDivider(d, digits);
            const Word top = d * base - 1; // r = d - 1 followed by the word B - 1
            const Word samples[] = { 0, 1, d - 1, d, d + 1, base - 1, (d - 1) * base, top,
                top - (top % d), top - (top % d) - 1, random() % (top + 1),
                (random() % (base - 1) + 1) * d - 1 };
            for (const Word u : samples) {
                const Word q = Quotient(u, v);
                if (q != u / d)
                    FAIL() << u << " / " << d << " gave " << q << " (" << digits << " digits)";
                // The next step's r * B, as the loop forms it.
                if (u * base - q * v.scaledDivisor != (u - q * d) * base)
                    FAIL() << "remainder of " << u << " / " << d;
            }
        }
    }
}

// Above 2^62 the dividends of a step come only from the largest divisors; the
// bound 2^63 of the reciprocal is reached there.
TEST(FastDividerTest, QuotientIsExactUpToTheBound)
{
    const Word bound = Word { 1 } << 63;
    for (const Word d :
        { Word { 2 }, Word { 3 }, Word { 92233 }, Word { 214748 }, Word { 922337 } }) {
        const Divider v = MakeDivider(d, fast_words::NarrowDigits);
        for (Word u = bound - 4096; u < bound; ++u)
            ASSERT_EQ(Quotient(u, v), u / d) << u << " / " << d;
    }
}

std::vector<Limb> RandomLimbs(int n, std::mt19937& random)
{
    std::uniform_int_distribution<Limb> limb(0, LimbBase - 1);
    std::vector<Limb> limbs(static_cast<std::size_t>(n) + 1);
    for (Limb& l : limbs)
        l = limb(random);
    return limbs;
}

// Every tail: the last limbs fill the last word exactly, the integer limb
// shares the first word with fractional limbs, and a limb straddles two words
// at every offset.
TEST(FastWordLayoutTest, LimbsSurviveTheRegroupingForEveryTail)
{
    std::mt19937 random(2);
    for (const int digits : LayoutDigits) {
        for (int n = 0; n <= 60; ++n) {
            SCOPED_TRACE(testing::Message() << digits << " digits, n = " << n);
            const WordLayout layout(n, digits);
            ASSERT_GE(layout.words * digits, DigitsPerLimb * (n + 1));
            ASSERT_LT((layout.words - 1) * digits, DigitsPerLimb * (n + 1));
            const std::vector<Limb> limbs = RandomLimbs(n, random);
            std::vector<Word> words(static_cast<std::size_t>(layout.words));
            layout.FromLimbs(limbs.data(), words.data());
            for (const Word w : words)
                ASSERT_LT(w, Pow10[digits]);
            std::vector<Limb> back(limbs.size());
            layout.ToLimbs(words.data(), back.data());
            EXPECT_EQ(back, limbs);
            // The lowest word ends with limb n's units digit.
            EXPECT_EQ(words.back() % 10000, static_cast<Word>(limbs[static_cast<std::size_t>(n)]));
        }
    }
}

// A sweep may start at the word that holds limb k's first digit: with limbs
// 0..k-1 zero, every word before it is zero, and it is the first non-zero
// word when that digit is. The zero-limb test finds limbs 0..k-1 zero and
// limb k not.
TEST(FastWordLayoutTest, FirstWordOfALimbHoldsItsLeadingDigit)
{
    for (const int digits : LayoutDigits) {
        for (int n = 0; n <= 40; ++n) {
            const WordLayout layout(n, digits);
            EXPECT_EQ(layout.FirstWordOfLimb(n + 1), layout.words);
            for (int k = 0; k <= n; ++k) {
                SCOPED_TRACE(testing::Message() << digits << " digits, n = " << n << ", k = " << k);
                for (const Limb leading : { 1, 1000, 9999 }) {
                    std::vector<Limb> limbs(static_cast<std::size_t>(n) + 1, 0);
                    limbs[static_cast<std::size_t>(k)] = leading;
                    std::vector<Word> words(static_cast<std::size_t>(layout.words));
                    layout.FromLimbs(limbs.data(), words.data());
                    int first = 0;
                    while (words[static_cast<std::size_t>(first)] == 0)
                        ++first;
                    if (leading >= 1000)
                        EXPECT_EQ(layout.FirstWordOfLimb(k), first) << "leading limb " << leading;
                    else
                        EXPECT_LE(layout.FirstWordOfLimb(k), first) << "leading limb " << leading;
                    std::vector<Limb> back(limbs.size());
                    layout.ToLimbs(words.data(), back.data());
                    EXPECT_EQ(back, limbs);
                    // The zero-limb test at every limb up to the leading one.
                    const auto word = [&](int w) { return words[static_cast<std::size_t>(w)]; };
                    for (int j = 0; j <= k; ++j)
                        EXPECT_EQ(layout.LeadingLimbIsZero(j, word), j < k) << "limb " << j;
                }
            }
        }
    }
}

// Deferred carries: words of A - C - C + A, formed without carrying and so
// partly negative, normalise to what the limb operations give, wrapping at
// limb 0 as they do.
TEST(FastNormalizeTest, DeferredCarriesGiveTheLimbResult)
{
    std::mt19937 random(3);
    for (const int digits : LayoutDigits) {
        for (int n = 0; n <= 30; ++n) {
            SCOPED_TRACE(testing::Message() << digits << " digits, n = " << n);
            const WordLayout layout(n, digits);
            std::vector<Limb> a = RandomLimbs(n, random);
            std::vector<Limb> c = RandomLimbs(n, random);
            if (n % 3 == 0)
                std::fill(c.begin(), c.end(), LimbBase - 1); // borrows all the way up
            std::vector<Limb> expected = a;
            SubtractLimbs(n, 0, c.data(), expected.data());
            SubtractLimbs(n, 0, c.data(), expected.data());
            AddLimbs(n, 0, a.data(), expected.data());

            std::vector<Word> wa(static_cast<std::size_t>(layout.words));
            std::vector<Word> wc(wa.size());
            layout.FromLimbs(a.data(), wa.data());
            layout.FromLimbs(c.data(), wc.data());
            std::vector<SignedWord> sum(wa.size());
            for (std::size_t w = 0; w < sum.size(); ++w)
                sum[w] = 2 * static_cast<SignedWord>(wa[w]) - 2 * static_cast<SignedWord>(wc[w]);
            fast_words::Normalize(sum.data(), layout.words, digits);
            std::vector<Word> normalized(sum.begin(), sum.end());
            std::vector<Limb> got(a.size());
            layout.ToLimbs(normalized.data(), got.data());
            EXPECT_EQ(got, expected);
        }
    }
}

} // namespace
