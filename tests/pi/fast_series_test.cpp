// The fast evaluation against the reference series: the same sum limb for
// limb (guard limbs included), the same terms per row, the same start index
// for every term; on every path (portable, AVX2, AVX-512), for every length
// the user can pick and for small cases that reach the edges of the word
// arithmetic and of the passes.
#include "pi/fast_series.h"
#include "pi/gauss_series.h"
#include "support/series_lengths.h"

#include <array>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

bool operator==(const SeriesStats& a, const SeriesStats& b)
{
    return a.terms == b.terms && a.finalStart == b.finalStart
        && a.secondTestMoves == b.secondTestMoves;
}

void PrintTo(const SeriesStats& s, std::ostream* os)
{
    *os << "{terms " << s.terms << ", final start " << s.finalStart << ", second-test moves "
        << s.secondTestMoves << "}";
}

namespace {

class StartRecorder : public SeriesObserver {
public:
    void OnTerm(int, int start, const Limb*) override { starts.push_back(start); }
    std::vector<int> starts;
};

struct RowRun {
    SeriesStats stats;
    std::vector<int> starts;
};

// The reference: EvaluateArctanSeries on working arrays of its own.
RowRun ReferenceRow(int n, const GaussRow& row, Limb* sum)
{
    std::vector<Limb> power(static_cast<std::size_t>(n) + 1, 7);
    std::vector<Limb> term(power.size(), 7);
    StartRecorder recorder;
    RowRun run;
    run.stats = EvaluateArctanSeries(n, row, power.data(), term.data(), sum, &recorder);
    run.starts = std::move(recorder.starts);
    return run;
}

RowRun FastRow(int n, const GaussRow& row, Limb* sum, const FastSeriesOptions& options = {})
{
    RowRun run;
    const std::optional<SeriesStats> stats
        = EvaluateArctanSeriesFast(n, row, sum, options, &run.starts);
    EXPECT_TRUE(stats.has_value()) << "out of memory";
    if (stats)
        run.stats = *stats;
    return run;
}

std::vector<Limb> RandomSum(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<Limb> limb(0, LimbBase - 1);
    std::vector<Limb> sum(static_cast<std::size_t>(n) + 1);
    for (Limb& l : sum)
        l = limb(random);
    return sum;
}

constexpr FastPath AllPaths[] = { FastPath::Portable, FastPath::Avx2, FastPath::Avx512 };

std::string PathName(const testing::TestParamInfo<FastPath>& info)
{
    return FastPathName(info.param);
}

// Skips the test on a processor without `path`.
#define SKIP_UNLESS_AVAILABLE(path)                                                                \
    if (!FastPathAvailable(path)) {                                                                \
        GTEST_SKIP() << "this processor has no " << FastPathName(path);                            \
    }

// ---------------------------------------------------------------------------
// Small cases: every row of GaussSeries and rows built to reach the edges,
// for n = 0..48 (every way the limbs fall into 13- and 14-digit words, the
// last limb ending the last word, the integer limb sharing the first), in
// 14-digit words, in 13-digit words from the start, and changing over to
// 13-digit words after a few terms; each added into a sum of random limbs so
// that carries and borrows run through every limb.

struct SmallRowCase {
    const char* name;
    GaussRow row;
};

const SmallRowCase SmallRowCases[] = {
    { "Row1", GaussSeries[0] },
    { "Row2", GaussSeries[1] },
    { "Row3", GaussSeries[2] },
    // Row 2 may make a second test as row 3 does; it never moves then.
    { "Row2TwoTests", { 57, 32, 1824, 3249, true, 2 } },
    // The largest divisor the limb operations allow, and the largest square
    // below it (x = 463); above the 14-digit words' limit of 92,233.
    { "LargestDivisor", { 0, 0, 9999, MaxDivisor, false, 2 } },
    { "LargestSquare", { 463, 21, 9723, 214369, true, 2 } },
    // The two sides of the 14-digit words' limit.
    { "WideLimit", { 0, 0, 5000, 92233, true, 2 } },
    { "AboveWideLimit", { 0, 0, 5000, 92234, false, 2 } },
    // One test per term with a divisor that can skip two limbs: the start
    // index falls behind the leading limb and the row runs longer.
    { "LaggingStart", { 239, 20, 4780, 57121, false, 1 } },
    // The smallest divisor: hundreds of terms, odd divisors into four digits.
    { "SmallestDivisor", { 0, 0, 9999, 2, true, 1 } },
};

// What the small cases reached, summed over the table.
struct Edges {
    int endedInMidPair = 0; // k passed n after the first term of the last pair
    int endedAtN = 0;
    int endedPastN = 0;
    int secondTestMoved = 0;
    int changedOver = 0; // portable: 14-digit words, then 13-digit words
    int passesThenPairs = 0; // vector paths: whole passes, then the pairs at the end
};

// The limits that pick the portable path's words: 0 (14-digit words where the
// divisors allow), 1 (13-digit words throughout) and 9 (14-digit words for the
// first two pairs, 13-digit words once the odd divisor passes 9). The vector
// paths have one word width.
constexpr int PortableLimits[] = { 0, 1, 9 };
constexpr int VectorLimits[] = { 0 };

// Every n up to 48 (every way the limbs fall into words of 10, 13 and 14
// digits, the last limb ending the last word, the integer limb sharing the
// first), and lengths beyond twice the terms of a pass, where a row runs
// whole passes before its last pairs.
std::vector<int> SmallLengths()
{
    std::vector<int> lengths;
    for (int n = 0; n <= 48; ++n)
        lengths.push_back(n);
    for (const int n : { 65, 66, 97, 130, 131, 200 })
        lengths.push_back(n);
    return lengths;
}

void CompareSmallRow(FastPath path, const GaussRow& row, int n, int wideLimit, Edges& edges)
{
    SCOPED_TRACE(testing::Message() << "n = " << n << ", wide limit " << wideLimit);
    const std::vector<Limb> start = RandomSum(n, static_cast<unsigned>(1000 * n + wideLimit));
    std::vector<Limb> reference = start;
    const RowRun expected = ReferenceRow(n, row, reference.data());
    std::vector<Limb> fast = start;
    FastSeriesOptions options;
    options.path = path;
    options.wideLimit = wideLimit;
    const RowRun got = FastRow(n, row, fast.data(), options);
    ASSERT_EQ(got.stats, expected.stats);
    ASSERT_EQ(got.starts, expected.starts);
    ASSERT_EQ(fast, reference);

    edges.endedInMidPair += expected.starts.back() == n + 1;
    edges.endedAtN += expected.stats.finalStart == n;
    edges.endedPastN += expected.stats.finalStart == n + 1;
    edges.secondTestMoved += expected.stats.secondTestMoves > 0;
    edges.changedOver += wideLimit == 9 && row.divisor <= 9 && expected.stats.terms > 4;
    edges.passesThenPairs += row.zeroLimbTests * FastPathTermsPerSweep(path) < n;
}

// Every case of the table on one path, and the edges the table reaches there:
// the table is worth only the edges it reaches.
class FastRowSmallTest : public testing::TestWithParam<FastPath> { };

TEST_P(FastRowSmallTest, SameTermsStartsAndSumAsTheReferenceAtTheEdges)
{
    const FastPath path = GetParam();
    SKIP_UNLESS_AVAILABLE(path);
    const bool portable = path == FastPath::Portable;
    Edges edges;
    for (const SmallRowCase& c : SmallRowCases) {
        SCOPED_TRACE(c.name);
        for (const int wideLimit :
            portable ? std::span<const int>(PortableLimits) : std::span<const int>(VectorLimits)) {
            for (const int n : SmallLengths())
                CompareSmallRow(path, c.row, n, wideLimit, edges);
        }
    }
    EXPECT_GT(edges.endedInMidPair, 0);
    EXPECT_GT(edges.endedAtN, 0);
    EXPECT_GT(edges.endedPastN, 0);
    EXPECT_GT(edges.secondTestMoved, 0);
    if (portable) {
        EXPECT_GT(edges.changedOver, 0);
    } else {
        EXPECT_GT(edges.passesThenPairs, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FastRowSmallTest, testing::ValuesIn(AllPaths), PathName);

// The change-over to 13-digit words in the middle of a row of GaussSeries,
// with the limit set to the row's x^2 (the rows of the ten lengths never get
// there: their last odd divisor, 79,671, stays below 92,233). The power and
// the row's sum are regrouped where the odd divisor passes the limit.
TEST(FastRowChangeOverTest, RowsGoOnInNarrowWordsWhereTheOddDivisorPassesTheLimit)
{
    struct ChangeOverCase {
        int row;
        int firstN;
        int lastN;
    };
    const ChangeOverCase cases[] = { { 0, 110, 123 }, { 1, 1440, 1446 } };
    for (const ChangeOverCase& c : cases) {
        const GaussRow& row = GaussSeries[c.row];
        for (int n = c.firstN; n <= c.lastN; ++n) {
            SCOPED_TRACE(testing::Message() << "row " << c.row + 1 << ", n = " << n);
            const std::vector<Limb> start = RandomSum(n, static_cast<unsigned>(n));
            std::vector<Limb> reference = start;
            const RowRun expected = ReferenceRow(n, row, reference.data());
            ASSERT_GT(2 * expected.stats.terms - 1, row.divisor) << "no change-over";
            std::vector<Limb> fast = start;
            FastSeriesOptions options;
            options.path = FastPath::Portable;
            options.wideLimit = row.divisor;
            const RowRun got = FastRow(n, row, fast.data(), options);
            EXPECT_EQ(got.stats, expected.stats);
            EXPECT_EQ(got.starts, expected.starts);
            EXPECT_EQ(fast, reference);
        }
    }
}

// The three rows together into a sum that is not zero, on every path and on
// one, two and three threads: the sums of the threads are added exactly,
// carries and the wrap at limb 0 included, and the rows are reported in order.
class FastSeriesSmallTest : public testing::TestWithParam<FastPath> { };

TEST_P(FastSeriesSmallTest, ThreeRowsOnEveryThreadCountMatchTheReference)
{
    const FastPath path = GetParam();
    SKIP_UNLESS_AVAILABLE(path);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    for (const int n : { 100, 257 })
        lengths.push_back(n);
    for (const int n : lengths) {
        const std::vector<Limb> start = RandomSum(n, static_cast<unsigned>(n + 77));
        std::vector<Limb> reference = start;
        std::array<SeriesStats, 3> expected;
        for (int r = 0; r < 3; ++r)
            expected[r] = ReferenceRow(n, GaussSeries[r], reference.data()).stats;
        for (const int threads : { 1, 2, 3 }) {
            SCOPED_TRACE(testing::Message() << "n = " << n << ", " << threads << " thread(s)");
            std::vector<Limb> sum = start;
            SeriesArrays arrays { n, nullptr, nullptr, sum.data() };
            FastSeriesOptions options;
            options.threads = threads;
            options.path = path;
            std::array<SeriesStats, 3> stats;
            std::vector<int> reported;
            ASSERT_TRUE(EvaluateGaussSeries(
                arrays, [&](int row) { reported.push_back(row); }, options, &stats));
            EXPECT_EQ(stats, expected);
            EXPECT_EQ(sum, reference);
            EXPECT_EQ(reported, (std::vector<int> { 0, 1, 2 }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FastSeriesSmallTest, testing::ValuesIn(AllPaths), PathName);

TEST(FastSeriesThreadsTest, ThreadCountIsOneToThree)
{
    EXPECT_EQ(FastSeriesThreads(1), 1);
    EXPECT_EQ(FastSeriesThreads(2), 2);
    EXPECT_EQ(FastSeriesThreads(3), 3);
    EXPECT_EQ(FastSeriesThreads(8), 3);
    EXPECT_GE(FastSeriesThreads(0, 25002), 1);
    EXPECT_LE(FastSeriesThreads(0, 25002), 3);
    // Below 2,000 decimals one thread, when the count is automatic.
    EXPECT_EQ(FastSeriesThreads(0, 499), 1);
    EXPECT_EQ(FastSeriesThreads(2, 499), 2);
}

// Automatic takes the fastest path the processor has; a path it lacks is
// never run.
TEST(FastPathTest, ResolvedPathIsAvailableAndAutomaticTakesTheWidest)
{
    for (const FastPath path :
        { FastPath::Automatic, FastPath::Portable, FastPath::Avx2, FastPath::Avx512 }) {
        const FastPath resolved = ResolveFastPath(path);
        EXPECT_NE(resolved, FastPath::Automatic);
        EXPECT_TRUE(FastPathAvailable(resolved)) << FastPathName(resolved);
        if (path != FastPath::Automatic && FastPathAvailable(path)) {
            EXPECT_EQ(resolved, path);
        }
    }
    const FastPath widest = FastPathAvailable(FastPath::Avx512) ? FastPath::Avx512
        : FastPathAvailable(FastPath::Avx2)                     ? FastPath::Avx2
                                                                : FastPath::Portable;
    EXPECT_EQ(ResolveFastPath(FastPath::Automatic), widest);
}

// ---------------------------------------------------------------------------
// Every length the user can pick. The reference runs once per length; each
// path is compared with it row by row (sum after each row, terms, start index
// of every term) and as a whole on one, two and three threads, and the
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
        for (const int threads : { 1, 2, 3 }) {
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
            std::array<SeriesStats, 3> stats;
            EXPECT_TRUE(EvaluateGaussSeries(arrays, rowDone, options, &stats));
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
