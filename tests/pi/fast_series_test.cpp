// The fast evaluation against the reference series on small cases that reach
// the edges of the word arithmetic and of the passes: the same sum limb for
// limb (guard limbs included), the same terms per row, the same start index
// for every term; on every path (portable, AVX2, AVX-512, IFMA). And every
// path's digits at the shortest and the longest length against the digests
// of Debian's pi. The ten lengths against the reference are in
// fast_series_length_test.cpp.
#include "bignum/double_words.h"
#include "fast_series_support.h"
#include "pi/fast_series.h"
#include "pi/gauss_series.h"
#include "pi/pi_digests.h"
#include "pi/render_decimal.h"
#include "pi/wavefront.h"
#include "support/series_lengths.h"
#include "system/worker_threads.h"

#include <array>
#include <gtest/gtest.h>
#include <immintrin.h>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace fast_series_test;

// ---------------------------------------------------------------------------
// Small cases: every row of GaussSeries and rows built to reach the edges,
// for n = 0..48 (every way the limbs fall into 13- and 14-digit words, the
// last limb ending the last word, the integer limb sharing the first), in
// 14-digit words, in narrower words from the start, and changing over to
// narrower words after a few terms; each added into a sum of random limbs so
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
    int twoTermsALane = 0; // avx2, avx512: passes of two terms a lane, dividing by x^4
};

// The limits that pick the portable path's words: 0 (14-digit words where the
// divisors allow), 1 (13-digit words from the start, narrowing to 12 and
// fewer digits as the odd divisor passes 10, 100 ...) and 9 (14-digit words
// for the first two pairs, 13-digit words once the odd divisor passes 9, 12
// once it passes 90 ...). The vector paths have one word width.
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
    FastSeriesPolicy policy;
    policy.wideLimit = wideLimit;
    const RowRun got = FastRow(n, row, fast.data(), options, policy);
    ASSERT_EQ(got.stats, expected.stats);
    ASSERT_EQ(got.starts, expected.starts);
    ASSERT_EQ(fast, reference);

    edges.endedInMidPair += expected.starts.back() == n + 1;
    edges.endedAtN += expected.stats.finalStart == n;
    edges.endedPastN += expected.stats.finalStart == n + 1;
    edges.secondTestMoved += expected.stats.secondTestMoves > 0;
    edges.changedOver += wideLimit == 9 && row.divisor <= 9 && expected.stats.terms > 4;
    edges.passesThenPairs += row.zeroLimbTests * FastPathTermsPerSweep(path) < n;
    const wavefront::Kernels* kernels = path == FastPath::Avx2 ? &wavefront::Avx2Kernels
        : path == FastPath::Avx512                             ? &wavefront::Avx512Kernels
                                                               : nullptr;
    edges.twoTermsALane += kernels != nullptr && kernels->twoTermPass != nullptr
        && std::int64_t { row.divisor } * row.divisor <= double_words::MaxLongDivisor
        && row.zeroLimbTests * 2 * kernels->twoTermLanes < n;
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
        if (path != FastPath::Ifma) {
            EXPECT_GT(edges.twoTermsALane, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FastRowSmallTest, testing::ValuesIn(AllPaths), PathName);

// The change-over to 13-digit words in the middle of a row of GaussSeries,
// with the limit set to the row's x^2 (the rows of the ten lengths never get
// there: their last odd divisor, 79,671, stays below 92,233). The power and
// the threads' sums are regrouped where the odd divisor passes the limit.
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
            // On one thread, and on threads that must wait for every word
            // of the pass before the change-over.
            for (const int threads : { 1, 5 }) {
                std::vector<Limb> fast = start;
                FastSeriesOptions options;
                options.path = FastPath::Portable;
                options.threads = threads;
                FastSeriesPolicy policy;
                policy.wideLimit = row.divisor;
                const RowRun got = FastRow(n, row, fast.data(), options, policy);
                EXPECT_EQ(got.stats, expected.stats) << threads << " threads";
                EXPECT_EQ(got.starts, expected.starts) << threads << " threads";
                EXPECT_EQ(fast, reference) << threads << " threads";
            }
        }
    }
}

// The three rows together into a sum that is not zero, on every path and on
// one, two, three and thirteen threads: the sums of the threads are added exactly,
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
        for (const int threads : { 1, 2, 3, 13 }) {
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

// Every path on many thread counts, more than the processors among them:
// each row alone (its terms, the start index of every term, its sum), with
// every thread holding a pass at once, and the three rows together, with
// threads that wait for one of two to end, give the reference's integers. The lengths reach the
// pipeline's edges: rows whose every pass ends inside its first block of
// words, rows of fewer passes than threads, the pairs at a row's end, and
// rows long enough for every thread to hold a pass at once.
constexpr int ThreadCounts[] = { 1, 2, 3, 5, 8, 13 };
// A thread runs one pass at a time, or several taking turns (the vector
// paths; the portable one runs one).
constexpr std::pair<int, int> ThreadsAndPassesAtOnce[] = { { 1, 1 }, { 2, 1 }, { 2, 4 }, { 3, 1 },
    { 3, 2 }, { 5, 1 }, { 5, 3 }, { 8, 1 }, { 13, 1 }, { 13, 4 } };

struct PipelineEdges {
    int passInsideFirstBlock = 0; // the row's words fewer than a block
    int rowShorterThanThreads = 0; // fewer passes than threads
    int everyThreadInFlight = 0; // words for every thread a block apart
};

class ThreadCountTest : public testing::TestWithParam<FastPath> { };

TEST_P(ThreadCountTest, EveryThreadCountGivesTheReferenceIntegers)
{
    const FastPath path = GetParam();
    SKIP_UNLESS_AVAILABLE(path);
    const int digits = path == FastPath::Portable ? 14 : path == FastPath::Ifma ? 10 : 15;
    PipelineEdges edges;
    for (const int n : { 5, 40, 97, 257, 2000 }) {
        const int words = (DigitsPerLimb * (n + 1) + digits - 1) / digits;
        std::vector<Limb> series = RandomSum(n, static_cast<unsigned>(n + 5));
        std::vector<Limb> seriesReference = series;
        std::array<SeriesStats, 3> seriesStats;
        for (int r = 0; r < 3; ++r) {
            const GaussRow& row = GaussSeries[r];
            const std::vector<Limb> start = RandomSum(n, static_cast<unsigned>(n + row.divisor));
            std::vector<Limb> reference = start;
            const RowRun expected = ReferenceRow(n, row, reference.data());
            seriesStats[static_cast<std::size_t>(r)]
                = ReferenceRow(n, row, seriesReference.data()).stats;
            for (const auto& [threads, atOnce] : ThreadsAndPassesAtOnce) {
                SCOPED_TRACE(testing::Message() << "n = " << n << ", 1/" << row.divisor << ", "
                                                << threads << " threads, " << atOnce << " at once");
                std::vector<Limb> sum = start;
                FastSeriesOptions options;
                options.path = path;
                options.threads = threads;
                FastSeriesPolicy policy;
                policy.passesAtOnce = atOnce;
                // Every thread holds a pass at once, whatever the processors,
                // and stays in the row to its end, however few its words.
                policy.processors = threads;
                policy.limbsPerPassInFlight = 1;
                const RowRun got = FastRow(n, row, sum.data(), options, policy);
                ASSERT_EQ(got.stats, expected.stats);
                ASSERT_EQ(got.starts, expected.starts);
                ASSERT_EQ(sum, reference);
                edges.passInsideFirstBlock += threads > 1 && words < 32;
                edges.rowShorterThanThreads += expected.stats.terms / 2 < threads;
                edges.everyThreadInFlight += threads > 1 && words > 64 * threads;
            }
        }
        // The threads of one evaluation serve the next, more of them each
        // time; threads leave rows that near their end.
        WorkerThreads workers;
        for (const int threads : ThreadCounts) {
            SCOPED_TRACE(
                testing::Message() << "series, n = " << n << ", " << threads << " threads");
            std::vector<Limb> sum = series;
            SeriesArrays arrays { n, nullptr, nullptr, sum.data() };
            FastSeriesOptions options;
            options.path = path;
            options.threads = threads;
            options.workers = &workers;
            // Threads beyond two wait for one of two to end.
            FastSeriesPolicy policy;
            policy.processors = 2;
            std::array<SeriesStats, 3> stats;
            std::vector<int> reported;
            ASSERT_TRUE(EvaluateGaussSeries(
                arrays, [&](int row) { reported.push_back(row); }, options, &stats, policy));
            EXPECT_EQ(stats, seriesStats);
            EXPECT_EQ(sum, seriesReference);
            EXPECT_EQ(reported, (std::vector<int> { 0, 1, 2 }));
        }
    }
    EXPECT_GT(edges.passInsideFirstBlock, 0);
    EXPECT_GT(edges.rowShorterThanThreads, 0);
    EXPECT_GT(edges.everyThreadInFlight, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, ThreadCountTest, testing::ValuesIn(AllPaths), PathName);

TEST(FastSeriesThreadsTest, ThreadCountIsOneTo256)
{
    EXPECT_EQ(FastSeriesThreads(1), 1);
    EXPECT_EQ(FastSeriesThreads(3), 3);
    EXPECT_EQ(FastSeriesThreads(13), 13);
    EXPECT_EQ(FastSeriesThreads(256), 256);
    EXPECT_EQ(FastSeriesThreads(1000), 256);
    EXPECT_GE(FastSeriesThreads(0, 25002), 1);
    EXPECT_LE(FastSeriesThreads(0, 25002), 256);
    // Below 30,000 decimals one thread, when the count is automatic.
    EXPECT_EQ(FastSeriesThreads(0, LastLimbIndex(20000)), 1);
    EXPECT_EQ(FastSeriesThreads(2, LastLimbIndex(20000)), 2);
}

// Automatic takes the fastest path the processor has; a path it lacks is
// never run.
TEST(FastPathTest, ResolvedPathIsAvailableAndAutomaticTakesTheWidest)
{
    for (const FastPath path : { FastPath::Automatic, FastPath::Portable, FastPath::Avx2,
             FastPath::Avx512, FastPath::Ifma }) {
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

// Every path, on the threads an evaluation takes by default, gives the
// decimals whose digests were taken from Debian's pi.
class FastSeriesDigestTest : public testing::TestWithParam<FastPath> { };

TEST_P(FastSeriesDigestTest, DecimalsMatchTheReferenceProgram)
{
    const FastPath path = GetParam();
    SKIP_UNLESS_AVAILABLE(path);
    for (const int decimals : { 10000, 100000 }) {
        SCOPED_TRACE(testing::Message() << decimals << " decimals");
        SeriesArrays arrays;
        ASSERT_TRUE(AllocateFastSeriesArrays(decimals, arrays));
        FastSeriesOptions options;
        options.path = path;
        EXPECT_TRUE(EvaluateGaussSeries(arrays, {}, options));
        std::string text(static_cast<std::size_t>(decimals) + 16, '\0');
        RenderDecimal(arrays.n - 1, DigitsPerLimb, arrays.sum, text.data());
        ReleaseSeriesArrays(arrays);
        ASSERT_EQ(text.substr(0, 2), "3.");
        EXPECT_EQ(DigitDigest(text.data() + 2, static_cast<std::size_t>(decimals)),
            KnownPiDigest(decimals));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FastSeriesDigestTest, testing::ValuesIn(AllPaths), PathName);

// The buffers of which the kernels load and store whole vectors lie at
// multiples of the widest vector (the aligned operands of pi/wavefront_kernel.h),
// for every path's kernels, whatever the processor and the system's
// allocator (16 bytes on Windows), and every pass's buffers alike.
TEST(WavefrontBuffersTest, KernelBuffersAreAlignedForTheWidestVector)
{
    EXPECT_EQ(wavefront::BufferAlignment % sizeof(__m512d), 0u);
    for (const std::size_t count : { 1, 3, 8, 513 }) {
        SCOPED_TRACE(count);
        const wavefront::AlignedDoubles doubles = wavefront::AllocateAligned(count);
        ASSERT_NE(doubles, nullptr);
        EXPECT_TRUE(wavefront::IsAligned(doubles.get()));
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(doubles[i], 0.0);
    }
    const std::pair<const char*, const wavefront::Kernels*> paths[] = {
        { "avx2", &wavefront::Avx2Kernels },
        { "avx512", &wavefront::Avx512Kernels },
        { "ifma", &wavefront::IfmaKernels },
    };
    for (const auto& [name, kernels] : paths) {
        for (const int n : { 7, 2502, 25002 }) {
            SCOPED_TRACE(testing::Message() << name << ", n = " << n);
            wavefront::Workspace work;
            ASSERT_TRUE(work.Allocate(n, *kernels));
            for (const wavefront::Workspace::PassBuffers& buffers : work.passes) {
                EXPECT_TRUE(wavefront::IsAligned(buffers.head.get()));
                EXPECT_TRUE(wavefront::IsAligned(buffers.constants.get()));
                EXPECT_TRUE(wavefront::IsAligned(buffers.state.get()));
            }
            // Each field of the divisors' constants (pi/wavefront_row.cpp)
            // begins at a multiple too.
            EXPECT_EQ(
                wavefront::Workspace::MaxDivisors * sizeof(double) % wavefront::BufferAlignment,
                0u);
        }
    }
}

} // namespace
