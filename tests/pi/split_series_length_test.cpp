// The binary splitting at the long lengths: against Debian's pi at
// 1,000,000 and 2,000,000 decimals, the digests up to 10,000,000, and the
// progress of a run of a second or more.
#include "pi/pi_digests.h"
#include "pi/render_decimal.h"
#include "pi/split_series.h"
#include "support/reference_pi.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the splitting and renders its limbs, then cuts the text down to the bare decimals, the form
// PiDecimals gives and DigitDigest takes. `digits` must be a multiple of DigitsPerLimb: the
// division below rounds down, and a remainder would let the exponent into the result.
std::string SplitDecimals(int digits, int threads)
{
    const int n = SplitLastIndex(digits);
    std::vector<Limb> sum(static_cast<std::size_t>(n) + 1);
    SeriesArrays arrays;
    arrays.n = n;
    arrays.sum = sum.data();
    SplitSeriesOptions options;
    options.threads = threads;
    EXPECT_EQ(RunSplitSeries(arrays, {}, options), SeriesOutcome::Done);
    // One limb for the integer part, the rest decimals: 1,000,000 digits at 4 a limb take 250,001
    // limbs.
    const int limbCount = digits / DigitsPerLimb + 1;
    std::string text(static_cast<std::size_t>(RenderedTextCapacity(limbCount, DigitsPerLimb)), 0);
    RenderDecimal(limbCount, DigitsPerLimb, sum.data(), text.data());
    // The text reads "3.1415...e0": starting at 2 skips "3.", and the length drops the exponent
    // and the unused end of the buffer.
    return text.substr(2, static_cast<std::size_t>(digits));
}

TEST(SplitSeriesLength, MatchesTheReferenceProgram)
{
    for (const int digits : { 1'000'000, 2'000'000 }) {
        const std::string reference = PiDecimals(digits);
        ASSERT_EQ(reference.size(), static_cast<std::size_t>(digits)) << "no reference";
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of a million
        // digits or more.
        EXPECT_TRUE(SplitDecimals(digits, 8) == reference) << digits << " decimals";
    }
}

TEST(SplitSeriesLength, LongLengthsHaveTheirDigests)
{
    for (const int digits : { 200'000, 500'000, 5'000'000, 10'000'000 }) {
        const std::string decimals = SplitDecimals(digits, digits == 500'000 ? 13 : 4);
        EXPECT_EQ(DigitDigest(decimals.data(), decimals.size()), KnownPiDigest(digits).value())
            << digits << " decimals";
    }
}

// Every phase is reported, in order, with shares that only grow, and the
// rows end in order.
TEST(SplitSeriesLength, ReportsEveryPhaseInOrder)
{
    const int n = 250'003;
    std::vector<Limb> sum(static_cast<std::size_t>(n) + 1);
    SeriesArrays arrays;
    arrays.n = n;
    arrays.sum = sum.data();
    SplitSeriesOptions options;
    options.threads = 2;
    std::vector<SplitProgress> seen;
    options.progress = [&](const SplitProgress& progress) {
        // Returning true lets the evaluation go on; false would end it as Stopped.
        seen.push_back(progress);
        return true;
    };
    std::vector<int> rows;
    ASSERT_EQ(RunSplitSeries(
                  arrays, [&](int row) { rows.push_back(row); }, options),
        SeriesOutcome::Done);
    EXPECT_EQ(rows, (std::vector<int> { 0, 1, 2 }));
    // With no reports the loop below would check nothing and pass.
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // Equal neighbours are allowed, as one phase may report several times.
        EXPECT_LE(static_cast<int>(seen[i - 1].phase), static_cast<int>(seen[i].phase));
        EXPECT_LE(seen[i - 1].shareDone, seen[i].shareDone);
        EXPECT_LE(seen[i].shareDone, 1.0);
    }
}

} // namespace
