// The binary splitting against the term-by-term series and the digests, on
// any number of threads; its parallel product against GMP's own.
#include "pi/fast_series.h"
#include "pi/gauss_series.h"
#include "pi/parallel_product.h"
#include "pi/pi_digests.h"
#include "pi/render_decimal.h"
#include "pi/series_bounds.h"
#include "pi/split_series.h"
#include "pi/task_pool.h"
#include "system/worker_threads.h"

#include <atomic>
#include <gmp.h>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

std::vector<Limb> Split(int n, int threads, std::size_t cut = 0, bool atOnce = true)
{
    std::vector<Limb> sum(static_cast<std::size_t>(n) + 1, -1);
    SeriesArrays arrays;
    arrays.n = n;
    arrays.sum = sum.data();
    SplitSeriesOptions options;
    options.threads = threads;
    options.productCutLimbs = cut;
    options.seriesAtOnce = atOnce;
    EXPECT_EQ(RunSplitSeries(arrays, {}, options), SeriesOutcome::Done) << "n " << n;
    return sum;
}

// The limbs as one integer, limb n the units.
void ToInteger(mpz_t value, const std::vector<Limb>& limbs)
{
    mpz_set_ui(value, 0);
    for (Limb limb : limbs) {
        mpz_mul_ui(value, value, LimbBase);
        mpz_add_ui(value, value, static_cast<unsigned long>(limb));
    }
}

// Units of limb n between two sums.
double Distance(const std::vector<Limb>& a, const std::vector<Limb>& b)
{
    mpz_t x, y;
    mpz_inits(x, y, nullptr);
    ToInteger(x, a);
    ToInteger(y, b);
    mpz_sub(x, x, y);
    const double distance = std::abs(mpz_get_d(x));
    mpz_clears(x, y, nullptr);
    return distance;
}

bool LimbsInRange(const std::vector<Limb>& sum)
{
    for (Limb limb : sum)
        if (limb < 0 || limb >= LimbBase)
            return false;
    return true;
}

// Both evaluations lie within their bounds of pi, so within the sum of the
// bounds of each other; the shortest indices, lengths that are not whole
// thousands and a few longer ones.
TEST(SplitSeries, AgreesWithTheSeriesWithinBothBounds)
{
    for (int n : { 1, 2, 3, 4, 5, 7, 11, 31, 64, 100, 257, 1001, 2502, 4097 }) {
        std::vector<Limb> series(static_cast<std::size_t>(n) + 1, 0);
        for (const GaussRow& row : GaussSeries)
            ASSERT_TRUE(EvaluateArctanSeriesFast(n, row, series.data()).has_value());
        const std::vector<Limb> split = Split(n, 3);
        ASSERT_TRUE(LimbsInRange(split)) << "n " << n;
        EXPECT_EQ(split[0], 3);
        EXPECT_LE(Distance(split, series),
            double(series_bounds::SumErrorBound(n) + split_bounds::ErrorUnits))
            << "n " << n;
    }
}

// The same limbs on 1 to 13 threads (more than the processors), the three
// trees at once or one after another, products cut into tasks from 64 limbs
// on so that the small lengths use the parallel product too.
TEST(SplitSeries, SameLimbsOnAnyThreads)
{
    const int n = 2003;
    const std::vector<Limb> one = Split(n, 1);
    for (int threads : { 2, 5, 13 }) {
        EXPECT_EQ(Split(n, threads, 64), one) << threads << " threads";
        EXPECT_EQ(Split(n, threads, 64, false), one) << threads << " threads, one tree at a time";
    }
}

// 200,000 decimals the shortest length whose top ranges take the long
// powers of x^2, made by tasks beside the trees, here on more threads than
// processors.
TEST(SplitSeries, DigitsHaveTheDigestsOfTheirLengths)
{
    const struct {
        int digits, threads;
    } cases[] = { { 10000, 4 }, { 100000, 4 }, { 200000, 13 } };
    for (const auto [digits, threads] : cases) {
        const int n = SplitLastIndex(digits);
        const std::vector<Limb> sum = Split(n, threads);
        const int limbCount = digits / DigitsPerLimb + 1;
        std::vector<char> text(static_cast<std::size_t>(RenderedTextCapacity(limbCount, 4)));
        RenderDecimal(limbCount, DigitsPerLimb, sum.data(), text.data());
        EXPECT_EQ(DigitDigest(text.data() + 2, static_cast<std::size_t>(digits)),
            KnownPiDigest(digits).value())
            << digits << " decimals";
    }
}

TEST(SplitSeries, TakesItsIndicesOnly)
{
    EXPECT_FALSE(SplitSeriesHolds(0));
    EXPECT_TRUE(SplitSeriesHolds(SplitShortestIndex));
    std::vector<Limb> sum(1, 7);
    SeriesArrays arrays;
    arrays.n = 0;
    arrays.sum = sum.data();
    EXPECT_EQ(RunSplitSeries(arrays), SeriesOutcome::NotHeld);
    EXPECT_EQ(sum[0], 7);
}

// A callback that returns false stops the evaluation.
TEST(SplitSeries, StopsWhenTheProgressCallbackSaysSo)
{
    const int n = 500'003;
    std::vector<Limb> sum(static_cast<std::size_t>(n) + 1);
    SeriesArrays arrays;
    arrays.n = n;
    arrays.sum = sum.data();
    SplitSeriesOptions options;
    options.threads = 3;
    int calls = 0;
    options.progress = [&](const SplitProgress&) {
        ++calls;
        return false;
    };
    EXPECT_EQ(RunSplitSeries(arrays, {}, options), SeriesOutcome::Stopped);
    EXPECT_GE(calls, 1);
}

// ---- The parallel product -------------------------------------------------

class ParallelProductTest : public testing::Test {
protected:
    ParallelProductTest() { gmp_randinit_mt(random_); }
    ~ParallelProductTest() override { gmp_randclear(random_); }

    // a * b on `threads` threads of a pool, cut from `cut` limbs.
    void ExpectProduct(mpz_srcptr a, mpz_srcptr b, int threads, std::size_t cut)
    {
        mpz_t expected, product;
        mpz_inits(expected, product, nullptr);
        mpz_mul(expected, a, b);
        TaskPool pool;
        TaskPool::Group group;
        pool.Spawn(group, [&] {
            ParallelMultiply(product, a, b, &pool, cut);
            pool.Finish();
        });
        workers_.Run(threads, [&](int) { pool.Serve(); });
        EXPECT_EQ(mpz_cmp(product, expected), 0)
            << mpz_size(a) << " by " << mpz_size(b) << " limbs on " << threads << " threads";
        mpz_clears(expected, product, nullptr);
    }

    gmp_randstate_t random_;
    WorkerThreads workers_; // kept from one product to the next
};

TEST_F(ParallelProductTest, RandomOperandsOfEverySizeOnOneToThirteenThreads)
{
    mpz_t a, b;
    mpz_inits(a, b, nullptr);
    const std::pair<int, int> sizes[] = { { 600, 600 }, { 601, 599 }, { 600, 401 }, { 600, 399 },
        { 1800, 200 }, { 1801, 7 }, { 50, 50 }, { 1, 1 } };
    for (int threads : { 1, 2, 4, 7, 13 }) {
        for (auto [na, nb] : sizes) {
            mpz_urandomb(a, random_, static_cast<mp_bitcnt_t>(na) * GMP_NUMB_BITS);
            mpz_urandomb(b, random_, static_cast<mp_bitcnt_t>(nb) * GMP_NUMB_BITS);
            ExpectProduct(a, b, threads, 16);
            mpz_neg(b, b);
            ExpectProduct(a, b, threads, 16);
        }
    }
    mpz_clears(a, b, nullptr);
}

// Limbs of all ones, all nines in decimal, powers of the limb base and of
// ten, zero: where the pieces' carries and the interpolation's signs go
// furthest.
TEST_F(ParallelProductTest, ExtremeOperands)
{
    mpz_t ones, nines, base, ten, zero;
    mpz_inits(ones, nines, base, ten, zero, nullptr);
    mpz_ui_pow_ui(ones, 2, 500 * GMP_NUMB_BITS);
    mpz_sub_ui(ones, ones, 1);
    mpz_ui_pow_ui(nines, 10, 9000);
    mpz_sub_ui(nines, nines, 1);
    mpz_ui_pow_ui(base, 2, 400 * GMP_NUMB_BITS);
    mpz_ui_pow_ui(ten, 10, 7000);
    mpz_srcptr operands[] = { ones, nines, base, ten };
    for (int threads : { 1, 4, 13 }) {
        for (mpz_srcptr a : operands) {
            for (mpz_srcptr b : operands)
                ExpectProduct(a, b, threads, 8);
            ExpectProduct(a, zero, threads, 8);
        }
    }
    mpz_clears(ones, nines, base, ten, zero, nullptr);
}

// A cut of a limb or two still ends: the pieces of short operands, with
// their carries, would otherwise be as long as the operands again and again.
TEST_F(ParallelProductTest, TheShortestCutsEnd)
{
    mpz_t a, b;
    mpz_inits(a, b, nullptr);
    mpz_ui_pow_ui(a, 2, 40 * GMP_NUMB_BITS);
    mpz_sub_ui(a, a, 1);
    mpz_urandomb(b, random_, 30 * GMP_NUMB_BITS);
    for (std::size_t cut : { 1, 2, 3 })
        ExpectProduct(a, b, 4, cut);
    mpz_clears(a, b, nullptr);
}

} // namespace
