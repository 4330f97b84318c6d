// The transform product against GMP's on random and extreme operands, at and
// either side of each change of transform length and of the change from one
// block in cache to the four-step cut, without a pool and on 1 to 13 threads
// (more than the processors). The long operands are the slow tier's.
#include "pi/ntt_product.h"
#include "pi/task_pool.h"
#include "system/worker_threads.h"

#include <gmp.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The parameter: the threads that serve the pool (0: no pool).
class NttProductTest : public testing::TestWithParam<int> {
protected:
    NttProductTest()
    {
        gmp_randinit_mt(random_);
        mpz_inits(a_, b_, product_, expected_, nullptr);
    }
    ~NttProductTest() override
    {
        mpz_clears(a_, b_, product_, expected_, nullptr);
        gmp_randclear(random_);
    }

    // result = x * y by the transform, on the parameter's threads.
    void Multiply(mpz_ptr result, mpz_srcptr x, mpz_srcptr y)
    {
        if (GetParam() == 0) {
            NttMultiply(result, x, y, nullptr);
            return;
        }
        TaskPool pool;
        TaskPool::Group group;
        pool.Spawn(group, [&] {
            NttMultiply(result, x, y, &pool);
            pool.Finish();
        });
        workers_.Run(GetParam(), [&](int) { pool.Serve(); });
        ASSERT_FALSE(pool.Failed());
    }

    // a_ * b_, and b_ * a_, against mpz_mul.
    void ExpectProduct(const std::string& what, bool swapped = true)
    {
        mpz_mul(expected_, a_, b_);
        mpz_set_si(product_, -1);
        Multiply(product_, a_, b_);
        EXPECT_EQ(mpz_cmp(product_, expected_), 0) << what << " on " << GetParam() << " threads";
        if (!swapped)
            return;
        mpz_set_si(product_, -1);
        Multiply(product_, b_, a_);
        EXPECT_EQ(mpz_cmp(product_, expected_), 0) << what << ", swapped";
    }

    void Random(mpz_ptr x, std::size_t limbs, bool runs)
    {
        const auto bits = static_cast<mp_bitcnt_t>(limbs) * GMP_NUMB_BITS;
        if (runs)
            mpz_rrandomb(x, random_, bits);
        else
            mpz_urandomb(x, random_, bits);
        mpz_setbit(x, bits - 1);
    }

    // 2^(64 limbs) - 1: every limb 2^64 - 1, every coefficient of the
    // product the largest it can be for its place.
    static void AllOnes(mpz_ptr x, std::size_t limbs)
    {
        mpz_set_ui(x, 0);
        mpz_setbit(x, static_cast<mp_bitcnt_t>(limbs) * GMP_NUMB_BITS);
        mpz_sub_ui(x, x, 1);
    }

    static std::string Sizes(mpz_srcptr x, mpz_srcptr y)
    {
        return std::to_string(mpz_size(x)) + " by " + std::to_string(mpz_size(y)) + " limbs";
    }

    // Products whose coefficients number 2^k - 1, 2^k and 2^k + 1 for each
    // k in `logs`: balanced, and one operand of 1, 3 and a third of the
    // limbs; random limbs, GMP's long runs of ones and zeros, and all ones
    // (not `everyShape`: balanced and a third, random and all ones).
    void ExpectAtLengthChanges(const std::vector<int>& logs, bool everyShape = true)
    {
        for (int k : logs) {
            const std::size_t points = std::size_t { 1 } << k;
            for (std::size_t coefficients : { points - 1, points, points + 1 }) {
                const std::size_t limbs = coefficients + 1; // of a and b together
                for (std::size_t nb :
                    { limbs / 2, limbs / 3, std::size_t { 3 }, std::size_t { 1 } }) {
                    if (nb == 0 || nb >= limbs || (!everyShape && nb < 4))
                        continue;
                    const std::size_t na = limbs - nb;
                    for (int shape = 0; shape < 3; ++shape) {
                        if (!everyShape && shape == 1)
                            continue;
                        if (shape == 2) {
                            AllOnes(a_, na);
                            AllOnes(b_, nb);
                        } else {
                            Random(a_, na, shape == 1);
                            Random(b_, nb, shape == 1);
                        }
                        const char* name[] = { "random", "runs", "all ones" };
                        ExpectProduct(Sizes(a_, b_) + ", " + name[shape], everyShape);
                    }
                }
            }
        }
    }

    gmp_randstate_t random_;
    mpz_t a_, b_, product_, expected_;
    WorkerThreads workers_;
};

// Lengths of one block in cache (up to 2^14 points) and the change to the
// four-step cut past it (its own changes of length are the slow tier's).
TEST_P(NttProductTest, AtEachChangeOfLength)
{
    ExpectAtLengthChanges({ 1, 2, 3, 7, 13 });
    ExpectAtLengthChanges({ 14 }, false);
}

// Single limbs, zero, powers of two, all ones against powers of two, and
// the signs.
TEST_P(NttProductTest, ExtremeOperands)
{
    struct Case {
        const char* what;
        std::size_t na, nb;
    };
    for (const Case& c : { Case { "one limb", 1, 1 }, Case { "one by many", 1, 5000 },
             Case { "two by 17,000", 2, 17000 }, Case { "9,000 each", 9000, 9000 } }) {
        AllOnes(a_, c.na);
        AllOnes(b_, c.nb);
        ExpectProduct(std::string(c.what) + ", all ones");
        mpz_set_ui(a_, 0);
        mpz_setbit(a_, static_cast<mp_bitcnt_t>(c.na) * GMP_NUMB_BITS - 1);
        ExpectProduct(std::string(c.what) + ", power of two by all ones");
        mpz_set_ui(b_, 0);
        mpz_setbit(b_, static_cast<mp_bitcnt_t>(c.nb - 1) * GMP_NUMB_BITS);
        ExpectProduct(std::string(c.what) + ", powers of two");
        mpz_neg(a_, a_);
        ExpectProduct(std::string(c.what) + ", negative by positive");
        mpz_neg(b_, b_);
        ExpectProduct(std::string(c.what) + ", both negative");
    }
    Random(a_, 30000, false);
    mpz_set_ui(b_, 0);
    ExpectProduct("by zero");
    mpz_set_ui(a_, 0);
    ExpectProduct("zero by zero");
}

// The result may be either operand, or both; a square takes one transform.
TEST_P(NttProductTest, ResultMayBeAnOperand)
{
    for (std::size_t limbs : { std::size_t { 5 }, std::size_t { 9000 } }) {
        Random(a_, limbs, false);
        Random(b_, limbs + 3, true);
        mpz_mul(expected_, a_, b_);
        mpz_set(product_, a_);
        Multiply(product_, product_, b_);
        EXPECT_EQ(mpz_cmp(product_, expected_), 0) << limbs << " limbs, into a";
        mpz_set(product_, b_);
        Multiply(product_, a_, product_);
        EXPECT_EQ(mpz_cmp(product_, expected_), 0) << limbs << " limbs, into b";
        mpz_mul(expected_, a_, a_);
        Multiply(product_, a_, a_);
        EXPECT_EQ(mpz_cmp(product_, expected_), 0) << limbs << " limbs, square";
        mpz_set(product_, a_);
        Multiply(product_, product_, product_);
        EXPECT_EQ(mpz_cmp(product_, expected_), 0) << limbs << " limbs, square in place";
        AllOnes(a_, limbs);
        mpz_mul(expected_, a_, a_);
        Multiply(product_, a_, a_);
        EXPECT_EQ(mpz_cmp(product_, expected_), 0) << limbs << " limbs, square of all ones";
    }
}

// Long operands: the changes of length at 2^16, 2^18 and 2^21 points, all-ones
// operands of a million limbs each (the largest coefficients, about 2^148,
// of a product of 2^21 points), and operands of 2,600,000 limbs (2^23
// points, columns and rows of 2^11 and 2^12).
TEST_P(NttProductTest, LongOperands)
{
    ExpectAtLengthChanges({ 15 }, false);
    for (int k : { 18, 21 }) {
        const std::size_t points = std::size_t { 1 } << k;
        for (std::size_t coefficients : { points - 1, points, points + 1 }) {
            const std::size_t limbs = coefficients + 1;
            for (std::size_t nb : { limbs / 2, limbs / 5 }) {
                Random(a_, limbs - nb, false);
                Random(b_, nb, true);
                ExpectProduct(Sizes(a_, b_), false);
            }
        }
    }
    AllOnes(a_, 1'000'000);
    AllOnes(b_, 1'000'000);
    ExpectProduct("a million limbs each, all ones", false);
    Random(a_, 2'600'000, false);
    Random(b_, 2'600'000, false);
    ExpectProduct("2,600,000 limbs each", false);
}

INSTANTIATE_TEST_SUITE_P(Threads, NttProductTest, testing::Values(0, 1, 2, 3, 8, 13));

} // namespace
