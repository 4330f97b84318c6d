// The division steps in doubles (bignum/double_words.h), lane by lane in
// scalar doubles: every divisor from 1 to the largest the limb operations
// take, at the dividends where a reciprocal that is a little off shows first,
// against the quotient and remainder of 128-bit integer division.
#include "bignum/double_words.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <immintrin.h>
#include <random>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 Wide;
using Word = std::uint64_t;

// One lane as the vector paths see it. FmaDown is AVX-512's multiply-add
// rounded toward minus infinity, compiled for it alone and used only where
// the processor has it.
struct Scalar {
    using Vec = double;
    static Vec Fma(Vec a, Vec b, Vec c) { return std::fma(a, b, c); }
    static Vec Fnma(Vec a, Vec b, Vec c) { return std::fma(-a, b, c); }
    static Vec Add(Vec a, Vec b) { return a + b; }
    static Vec Sub(Vec a, Vec b) { return a - b; }
    static Vec Floor(Vec x) { return std::floor(x); }
    static Vec FmaDown(Vec a, Vec b, Vec c);
};

#pragma GCC push_options
#pragma GCC target("avx512f")
double Scalar::FmaDown(double a, double b, double c)
{
    return _mm_cvtsd_f64(_mm_fmadd_round_sd(
        _mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}
#pragma GCC pop_options

bool HasFmaDown()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

// Dividends u = r * B + w (r < d, w < B) of a step by d in words of base B:
// the ends of the range, multiples of d and their predecessors, the largest
// remainder before the smallest and the largest word, and a random one.
std::vector<Word> Dividends(Word d, Word base, std::mt19937_64& random)
{
    const Word top = d * base - 1;
    std::vector<Word> dividends;
    for (const Word u : { Word { 0 }, Word { 1 }, d - 1, d, base - 1, base, (d - 1) * base, top,
             top - top % d, top - top % d - 1, random() % (top + 1) }) {
        if (u <= top)
            dividends.push_back(u);
    }
    return dividends;
}

TEST(DoubleWordsTest, UpInverseIsTheSmallestDoubleAtOrAboveTheReciprocal)
{
    for (int d = 1; d <= double_words::MaxLongDivisor; d += d < MaxDivisor ? 1 : 7) {
        const double up = double_words::UpInverse(d);
        // The fma keeps the sign of the exact up * d - 1.
        if (std::fma(up, d, -1.0) < 0 || std::fma(std::nextafter(up, 0.0), d, -1.0) >= 0)
            FAIL() << "RU(1 / " << d << ") came out as " << up;
    }
}

// The step of 15-digit words with either quotient, the quotient plain and
// biased, for every divisor of a term and the long divisors of two terms a
// lane.
TEST(DoubleWordsTest, LongStepGivesQuotientAndRemainderForEveryDivisor)
{
    const bool down = HasFmaDown();
    std::mt19937_64 random(2);
    const Word base = static_cast<Word>(double_words::LongBase);
    const double shift = double_words::IntegerShift;
    // Every divisor a term takes, and the long divisors of two terms a lane up
    // to the largest: x^4 and x^2 (2k + 1) of the rows, the top of the range
    // and a sample between.
    std::vector<Word> divisors;
    for (Word d = 1; d <= static_cast<Word>(MaxDivisor); ++d)
        divisors.push_back(d);
    const Word largest = static_cast<Word>(double_words::MaxLongDivisor);
    for (const Word x2 : { 324, 3249 }) {
        divisors.push_back(x2 * x2);
        for (Word e = 1; x2 * e <= largest; e += 2)
            divisors.push_back(x2 * e);
    }
    for (Word d = largest - 2000; d <= largest; ++d)
        divisors.push_back(d);
    for (Word d = static_cast<Word>(MaxDivisor); d < largest; d += 997)
        divisors.push_back(d);
    for (const Word d : divisors) {
        const double divisor = static_cast<double>(d);
        const double inverse = 1.0 / divisor;
        const double up = double_words::UpInverse(static_cast<int>(d));
        const double split = static_cast<double>(base / d);
        const double rest = static_cast<double>(base % d);
        const auto nearest = [&](double x) {
            return double_words::QuotientNearest<Scalar>(x, inverse, inverse / 2, shift);
        };
        const auto rounded
            = [&](double x) { return double_words::QuotientDown<Scalar>(x, up, shift); };
        for (const Word u : Dividends(d, base, random)) {
            const Wide want = u / d;
            for (const bool biased : { false, true }) {
                for (const bool roundsDown : { false, true }) {
                    if (roundsDown && !down)
                        continue;
                    double remainder = static_cast<double>(u / base);
                    const double word = static_cast<double>(u % base);
                    const double q = roundsDown ? double_words::LongDivideStep<Scalar>(
                                         remainder, word, divisor, split, rest, rounded, biased)
                                                : double_words::LongDivideStep<Scalar>(remainder,
                                                    word, divisor, split, rest, nearest, biased);
                    const double wantQ = static_cast<double>(want) + (biased ? shift : 0.0);
                    if (q != wantQ || remainder != static_cast<double>(u % d))
                        FAIL() << u << " / " << d << (roundsDown ? " rounding down" : " nearest")
                               << (biased ? ", biased," : "") << " gave " << q << " remainder "
                               << remainder;
                }
            }
        }
    }
}

} // namespace
