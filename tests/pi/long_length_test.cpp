// The long lengths of the console: the bounds that choose their guard limbs
// and their paths, and 200,000 decimals on every path that holds them against
// the digest of Debian's pi; an evaluation stopped by its progress callback.
#include "fast_series_support.h"
#include "pi/lengths.h"
#include "pi/pi_digests.h"
#include "pi/render_decimal.h"
#include "pi/series_bounds.h"
#include "support/reference_pi.h"
#include "support/series_lengths.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace fast_series_test;

// The decimals of a finished sum of `digits` decimals, as its digest.
std::uint64_t DigestOfSum(const SeriesArrays& arrays, int digits)
{
    const int limbCount = digits / DigitsPerLimb + 1;
    std::unique_ptr<char[]> text(
        new char[static_cast<std::size_t>(RenderedTextCapacity(limbCount, DigitsPerLimb))]);
    RenderDecimal(limbCount, DigitsPerLimb, arrays.sum, text.get());
    return DigitDigest(text.get() + 2, static_cast<std::size_t>(digits));
}

TEST(SeriesBoundsTest, TermBoundsAreTheTermsOfTheTenLengthsOrOneMore)
{
    for (const LengthCase& c : AllLengthCases) {
        const int n = SeriesLastIndex(c.decimals);
        for (int r = 0; r < 3; ++r) {
            const std::int64_t bound = series_bounds::RowTermsBound(n, GaussSeries[r]);
            EXPECT_GE(bound, c.terms[r]) << c.decimals << ", row " << r + 1;
            EXPECT_LE(bound, c.terms[r] + 1) << c.decimals << ", row " << r + 1;
        }
    }
}

// The guard limbs of each length against pi's own decimals after it (from
// Debian's pi): the computed sum lies within the error bound of pi, and pi's
// decimals in the guard limbs lie further than that from either end of their
// range, so the shown decimals cannot differ. The long lengths take three
// guard limbs, the ten their two.
TEST(SeriesBoundsTest, GuardLimbsHoldTheErrorBoundAgainstTheDecimalsOfPi)
{
    const int longest = 200'000;
    const std::string decimals = PiDecimals(longest + 12);
    ASSERT_EQ(decimals.size(), static_cast<std::size_t>(longest + 12)) << "no reference";
    std::vector<int> lengths;
    for (const LengthCase& c : AllLengthCases)
        lengths.push_back(c.decimals);
    lengths.push_back(longest);
    for (const int digits : lengths) {
        SCOPED_TRACE(digits);
        const int limbs = SeriesGuardLimbs(digits);
        EXPECT_EQ(limbs, digits <= LongestLength ? 2 : 3);
        const std::string next = decimals.substr(static_cast<std::size_t>(digits), 12);
        EXPECT_EQ(KnownPiDecimalsAfter(digits), std::stoll(next));
        const std::int64_t guard = std::stoll(next.substr(0, 4 * static_cast<std::size_t>(limbs)));
        const std::int64_t bound = series_bounds::SumErrorBound(SeriesLastIndex(digits));
        const std::int64_t range = series_bounds::GuardRange(limbs);
        EXPECT_LE(bound, guard);
        EXPECT_LE(guard + 1 + bound, range);
    }
    // Every long length: three guard limbs, with the margin.
    for (const int digits : LongLengths) {
        if (digits > LongestSeriesLength)
            continue;
        EXPECT_EQ(SeriesGuardLimbs(digits), 3) << digits;
        EXPECT_LE(
            series_bounds::GuardMargin * series_bounds::SumErrorBound(SeriesLastIndex(digits)),
            series_bounds::GuardRange(3))
            << digits;
    }
}

// Which path holds which length: the plain limbs up to 269,552 decimals,
// IFMA's 10-digit words 200,000 but not 500,000, every other path the
// longest; automatic never picks a path that does not hold.
TEST(SeriesBoundsTest, PathsHoldTheLengthsTheirWordsAllow)
{
    EXPECT_EQ(LongestLengthWithin(MaxDivisor), 269'552);
    EXPECT_LE(SeriesLargestDivisor(269'552), MaxDivisor);
    EXPECT_GT(SeriesLargestDivisor(269'556), MaxDivisor);
    const int at200k = SeriesLastIndex(200'000);
    const int at500k = SeriesLastIndex(500'000);
    const int longest = SeriesLastIndex(LongestSeriesLength);
    EXPECT_TRUE(FastPathHolds(FastPath::Ifma, at200k));
    EXPECT_FALSE(FastPathHolds(FastPath::Ifma, at500k));
    for (const FastPath path : { FastPath::Portable, FastPath::Avx2, FastPath::Avx512 })
        EXPECT_TRUE(FastPathHolds(path, longest)) << FastPathName(path);
    // Far beyond every length: the words of no path hold its divisors.
    EXPECT_FALSE(FastPathHolds(FastPath::Avx512, SeriesLastIndex(20'000'000)));
    for (const int n : { at200k, at500k, longest }) {
        const FastPath automatic = ResolveFastPath(FastPath::Automatic, n);
        EXPECT_TRUE(FastPathAvailable(automatic) && FastPathHolds(automatic, n));
        const FastPath ifma = ResolveFastPath(FastPath::Ifma, n);
        EXPECT_TRUE(FastPathHolds(ifma, n)) << FastPathName(ifma);
    }
}

// 200,000 decimals on every path the processor has (each holds them), on
// one thread and on more threads than processors: the digest of Debian's
// pi, and the same limbs, guard limbs included, on every path.
TEST(LongLengthTest, TwoHundredThousandDecimalsOnEveryPathHaveTheDigestOfPi)
{
    const int digits = 200'000;
    const std::optional<std::uint64_t> known = KnownPiDigest(digits);
    ASSERT_TRUE(known.has_value());
    std::vector<Limb> first;
    for (const FastPath path : AllPaths) {
        if (!FastPathAvailable(path))
            continue;
        for (const int threads : { 1, 11 }) {
            SCOPED_TRACE(testing::Message() << FastPathName(path) << ", " << threads << " threads");
            SeriesArrays arrays;
            ASSERT_TRUE(AllocateFastSeriesArrays(digits, arrays));
            EXPECT_EQ(arrays.n, digits / 4 + 3);
            FastSeriesOptions options;
            options.path = path;
            options.threads = threads;
            FastSeriesPolicy policy;
            policy.processors = threads;
            EXPECT_EQ(RunGaussSeries(arrays, {}, options, nullptr, policy), SeriesOutcome::Done);
            EXPECT_EQ(DigestOfSum(arrays, digits), *known);
            const std::vector<Limb> sum(arrays.sum, arrays.sum + arrays.n + 1);
            if (first.empty())
                first = sum;
            EXPECT_TRUE(sum == first) << "the limbs differ from the first path's";
            ReleaseSeriesArrays(arrays);
        }
    }
}

// A progress callback that asks to stop: the evaluation stops within a few
// passes of that call, says so, and leaves the sum as it was; the shares it
// was told grow from 0 towards 1. On more threads than processors.
TEST(FastSeriesProgressTest, ProgressIsToldAndAStopLeavesTheSumUntouched)
{
    for (const int threads : { 1, 6 }) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        SeriesArrays arrays;
        ASSERT_TRUE(AllocateFastSeriesArrays(500'000, arrays));
        FastSeriesOptions options;
        options.threads = threads;
        FastSeriesPolicy policy;
        policy.processors = 3;
        std::vector<double> shares;
        options.progress = [&](const SeriesProgress& progress) {
            shares.push_back(progress.shareDone);
            for (const double share : progress.rowShares) {
                EXPECT_GE(share, 0.0);
                EXPECT_LE(share, 1.0);
            }
            return shares.size() < 2;
        };
        EXPECT_EQ(RunGaussSeries(arrays, {}, options, nullptr, policy), SeriesOutcome::Stopped);
        ASSERT_EQ(shares.size(), 2u);
        EXPECT_GE(shares[0], 0.0);
        EXPECT_GT(shares[1], shares[0]);
        EXPECT_LT(shares[1], 1.0);
        EXPECT_TRUE(std::all_of(arrays.sum, arrays.sum + arrays.n + 1, [](Limb l) {
            return l == 0;
        })) << "the sum was changed";
        ReleaseSeriesArrays(arrays);
    }
}

// The portable words narrow step by step, 13 to 12 to 11 to 10 digits, as
// the odd divisor of a row passes each limit (with the 14-digit limit at 1:
// ten times more for every digit less): the same terms, starts and sum as the
// reference, on one thread and on threads that wait at each change-over.
TEST(FastRowChangeOverTest, WordsNarrowStepByStepAsTheOddDivisorGrows)
{
    // atan(1/2) with c = 1: x^2 = 4, a row of about 6.6 terms a limb.
    const GaussRow row { 2, 1, 2, 4, true, 1 };
    const int n = 200;
    const std::vector<Limb> start = RandomSum(n, 27);
    std::vector<Limb> reference = start;
    const RowRun expected = ReferenceRow(n, row, reference.data());
    ASSERT_GT(2 * expected.stats.terms - 1, 1000) << "no change-over to 10 digits";
    for (const int threads : { 1, 5 }) {
        std::vector<Limb> fast = start;
        FastSeriesOptions options;
        options.path = FastPath::Portable;
        options.threads = threads;
        FastSeriesPolicy policy;
        policy.wideLimit = 1;
        const RowRun got = FastRow(n, row, fast.data(), options, policy);
        EXPECT_EQ(got.stats, expected.stats) << threads << " threads";
        EXPECT_EQ(got.starts, expected.starts) << threads << " threads";
        EXPECT_EQ(fast, reference) << threads << " threads";
    }
}

} // namespace
