// The fast evaluation against the reference series at every length the user
// can pick, on every path: the same sum limb for limb (guard limbs included),
// the same terms per row and the same start index for every term.
#include "fast_series_support.h"
#include "support/series_lengths.h"

#include <array>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace fast_series_test;

// ---------------------------------------------------------------------------
// Every length the user can pick. The reference runs once per length; each
// path is compared with it row by row (sum after each row, terms, start index
// of every term) and as a whole on 1, 2, 3, 5, 8 and 13 threads, and the
// command's entry point (its arrays and the defaults) as a whole.

class FastSeriesLengthTest : public testing::TestWithParam<LengthCase> { };

TEST_P(FastSeriesLengthTest, SameSumTermsAndStartsAsTheReferenceOnEveryPath)
{
    const LengthCase& c = GetParam();
    const int n = LastLimbIndex(c.decimals);
    const std::size_t limbs = static_cast<std::size_t>(n) + 1;
    std::array<RowRun, 3> expected;
    std::array<std::vector<Limb>, 3> sumAfterRow;
    std::vector<Limb> reference(limbs, 0);
    for (int r = 0; r < 3; ++r) {
        expected[r] = ReferenceRow(n, GaussSeries[r], reference.data());
        sumAfterRow[r] = reference;
        EXPECT_EQ(expected[r].stats.terms, c.terms[r]) << "row " << r + 1;
    }

    for (const FastPath path : AllPaths) {
        SCOPED_TRACE(FastPathName(path));
        if (!FastPathAvailable(path))
            continue;
        // Row by row.
        std::vector<Limb> sum(limbs, 0);
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r + 1);
            FastSeriesOptions options;
            options.path = path;
            const RowRun got = FastRow(n, GaussSeries[r], sum.data(), options);
            EXPECT_EQ(got.stats, expected[r].stats);
            EXPECT_EQ(got.starts, expected[r].starts);
            ASSERT_EQ(sum, sumAfterRow[r]);
        }
        // The whole series, reporting the rows in order on the calling thread.
        for (const int threads : { 1, 2, 3, 5, 8, 13 }) {
            SCOPED_TRACE(testing::Message() << threads << " thread(s)");
            std::vector<Limb> sum(limbs, 0);
            SeriesArrays arrays { n, nullptr, nullptr, sum.data() };
            std::vector<int> reported;
            const std::thread::id caller = std::this_thread::get_id();
            const RowDoneCallback rowDone = [&](int row) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                reported.push_back(row);
            };
            FastSeriesOptions options;
            options.path = path;
            options.threads = threads;
            FastSeriesPolicy policy;
            policy.processors = threads;
            std::array<SeriesStats, 3> stats;
            EXPECT_TRUE(EvaluateGaussSeries(arrays, rowDone, options, &stats, policy));
            for (int r = 0; r < 3; ++r)
                EXPECT_EQ(stats[r], expected[r].stats) << "row " << r + 1;
            EXPECT_EQ(reported, (std::vector<int> { 0, 1, 2 }));
            EXPECT_TRUE(sum == sumAfterRow[2]) << "the sums differ";
        }
    }

    // The command's entry point: its arrays and the default options.
    SeriesArrays arrays;
    ASSERT_TRUE(AllocateFastSeriesArrays(c.decimals, arrays));
    EXPECT_EQ(arrays.n, n);
    EXPECT_TRUE(EvaluateGaussSeries(arrays));
    EXPECT_TRUE(std::equal(arrays.sum, arrays.sum + limbs, sumAfterRow[2].begin()))
        << "the sums differ";
    ReleaseSeriesArrays(arrays);
}

INSTANTIATE_TEST_SUITE_P(
    AllLengths, FastSeriesLengthTest, testing::ValuesIn(AllLengthCases), LengthCaseName);

} // namespace
