// The plain series at every length the user can pick: the terms per row and
// the rendered digits against Debian's pi.
#include "pi/gauss_series.h"
#include "pi/render_decimal.h"
#include "support/reference_pi.h"
#include "support/series_lengths.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Terms per row and the rendered digits, for every length the user can pick.
class SeriesLengthTest : public ::testing::TestWithParam<LengthCase> { };

TEST_P(SeriesLengthTest, TermCountsAndDigitsMatchAnIndependentProgram)
{
    const LengthCase& c = GetParam();
    SeriesArrays a;
    ASSERT_TRUE(AllocateSeriesArrays(c.decimals, a));
    ASSERT_EQ(a.n, c.decimals / 4 + 2);
    for (int r = 0; r < 3; ++r) {
        const SeriesStats stats = EvaluateArctanSeries(a.n, GaussSeries[r], a.power, a.term, a.sum);
        EXPECT_EQ(stats.terms, c.terms[r]) << "row " << r + 1;
        EXPECT_EQ(stats.terms % 2, 0);
    }
    std::vector<char> text(RenderedTextCapacity(a.n - 1, DigitsPerLimb));
    RenderDecimal(a.n - 1, DigitsPerLimb, a.sum, text.data());
    ReleaseSeriesArrays(a);

    const std::string expected = ReferencePi(c.decimals);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.decimals) + 2)
        << "could not run " << PI_PROGRAM_PATH;
    const std::string rendered(text.data());
    ASSERT_EQ(rendered.size(), static_cast<std::size_t>(c.decimals) + 4);
    EXPECT_EQ(rendered, expected + "e0");
}

INSTANTIATE_TEST_SUITE_P(
    AllLengths, SeriesLengthTest, ::testing::ValuesIn(AllLengthCases), LengthCaseName);

} // namespace
