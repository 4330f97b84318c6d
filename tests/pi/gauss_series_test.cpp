#include "pi/gauss_series.h"
#include "pi/render_decimal.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<Limb> Head(const Limb* a, int count)
{
    return std::vector<Limb>(a, a + count);
}

// Records every term of a row: the start index it used, the head of the term
// array and the head of the sum right after the term was applied.
class TermRecorder : public SeriesObserver {
public:
    explicit TermRecorder(const Limb* sum)
        : sum_(sum)
    {
    }
    void OnTerm(int j, int start, const Limb* term) override
    {
        EXPECT_EQ(j, static_cast<int>(starts.size()));
        starts.push_back(start);
        if (j == 0) {
            firstTerm = Head(term, 4);
            sumAfterFirstTerm = Head(sum_, 2);
        }
    }
    std::vector<int> starts;
    std::vector<Limb> firstTerm;
    std::vector<Limb> sumAfterFirstTerm;

private:
    const Limb* sum_;
};

class SeriesArraysFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AllocateSeriesArrays(10000, arrays_)); }
    void TearDown() override { ReleaseSeriesArrays(arrays_); }
    SeriesArrays arrays_;
};

// The 10,000-decimal run row by row: the partial sums, the first terms, the
// start index of the first terms, the second zero-limb tests of row 3 and the
// guard limbs.
TEST_F(SeriesArraysFixture, TenThousandDecimalsRowByRow)
{
    const int n = arrays_.n;
    ASSERT_EQ(n, 2502);
    for (int i = 0; i <= n; ++i)
        ASSERT_EQ(arrays_.sum[i], 0) << "the sum starts at zero, limb " << i;

    struct RowExpectation {
        std::vector<Limb> sumHead;
        std::vector<Limb> firstTerm;
        std::vector<int> firstStarts;
        int terms;
        int secondTestMoves;
    };
    // Row 2's starts, worked by hand: the power is 0.5614 (k -> 1), 0.0001 7279
    // (k stays), 0.0000 0000 5318 (k -> 2), then one more limb per term.
    const std::array<RowExpectation, 3> rows = { {
        { { 2, 6639, 2825, 1794, 4081 }, { 2, 6666, 6666, 6666 }, { 0, 0, 1, 2, 2, 3, 4, 4 }, 3986,
            0 },
        { { 3, 2252, 7417, 3631, 2877 }, { 0, 5614, 350, 8771 }, { 0, 1, 1, 2, 3, 4, 5, 6 }, 2850,
            0 },
        { { 3, 1415, 9265, 3589, 7932 }, { 0, 836, 8200, 8368 }, { 0, 1, 2, 3, 4, 6, 7, 8 }, 2104,
            398 },
    } };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        TermRecorder recorder(arrays_.sum);
        const SeriesStats stats = EvaluateArctanSeries(
            n, GaussSeries[r], arrays_.power, arrays_.term, arrays_.sum, &recorder);
        EXPECT_EQ(Head(arrays_.sum, 5), rows[r].sumHead);
        EXPECT_EQ(recorder.firstTerm, rows[r].firstTerm);
        EXPECT_EQ(std::vector<int>(recorder.starts.begin(), recorder.starts.begin() + 8),
            rows[r].firstStarts);
        EXPECT_EQ(stats.terms, rows[r].terms);
        EXPECT_EQ(static_cast<int>(recorder.starts.size()), stats.terms);
        EXPECT_EQ(stats.secondTestMoves, rows[r].secondTestMoves);
        EXPECT_GE(stats.finalStart, n);
        // Starts never move back and stay within the array.
        for (std::size_t t = 1; t < recorder.starts.size(); ++t)
            ASSERT_LE(recorder.starts[t - 1], recorder.starts[t]);
        EXPECT_LE(recorder.starts.back(), n + 1);
    }
    EXPECT_EQ(arrays_.sum[n - 1], 5667);
    EXPECT_EQ(arrays_.sum[n], 2296);
}

// Row 3's first term is subtracted: 3.2252... - 0.0836... = 3.1415...
TEST_F(SeriesArraysFixture, RowThreeSubtractsItsFirstTerm)
{
    const int n = arrays_.n;
    EvaluateArctanSeries(n, GaussSeries[0], arrays_.power, arrays_.term, arrays_.sum);
    EvaluateArctanSeries(n, GaussSeries[1], arrays_.power, arrays_.term, arrays_.sum);
    TermRecorder recorder(arrays_.sum);
    EvaluateArctanSeries(n, GaussSeries[2], arrays_.power, arrays_.term, arrays_.sum, &recorder);
    EXPECT_EQ(recorder.sumAfterFirstTerm, (std::vector<Limb> { 3, 1415 }));
}

TEST_F(SeriesArraysFixture, EachRowResetsItsWorkingArrays)
{
    const int n = arrays_.n;
    // Garbage left in the working arrays by anything before must not matter.
    for (int i = 0; i <= n; ++i) {
        arrays_.power[i] = 9999;
        arrays_.term[i] = 1234;
    }
    EvaluateArctanSeries(n, GaussSeries[0], arrays_.power, arrays_.term, arrays_.sum);
    EXPECT_EQ(Head(arrays_.sum, 5), (std::vector<Limb> { 2, 6639, 2825, 1794, 4081 }));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(arrays_.power[i], 0) << "the power array has run out, limb " << i;
}

} // namespace
