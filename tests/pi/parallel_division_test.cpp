// The parallel division against GMP's own on random and extreme operands,
// on 1 to 13 threads (more than the processors), with the reciprocal's
// iteration and the products' cut brought down to a few limbs so that small
// operands go every way the long ones go.
#include "pi/parallel_division.h"
#include "pi/task_pool.h"
#include "system/worker_threads.h"

#include <gmp.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Divisions and products from this many limbs go over the threads; the
// reciprocal's iteration starts from GMP's division below it.
constexpr std::size_t Cut = 16;

// The parameter: the threads that serve the pool.
class ParallelDivisionTest : public testing::TestWithParam<int> {
protected:
    ParallelDivisionTest()
    {
        gmp_randinit_mt(random_);
        mpz_inits(a_, d_, q_, r_, expectedQ_, expectedR_, nullptr);
    }
    ~ParallelDivisionTest() override
    {
        mpz_clears(a_, d_, q_, r_, expectedQ_, expectedR_, nullptr);
        gmp_randclear(random_);
    }

    // Runs `job` as the one root task of a pool served by the threads.
    template <typename Job> void OnPool(Job job)
    {
        TaskPool pool;
        TaskPool::Group group;
        pool.Spawn(group, [&] {
            job(&pool);
            pool.Finish();
        });
        workers_.Run(GetParam(), [&](int) { pool.Serve(); });
    }

    // a_ / d_, quotient and remainder, and the quotient alone, against
    // GMP's floor division.
    void ExpectDivision(const std::string& what, std::size_t cut = Cut)
    {
        const int threads = GetParam();
        mpz_fdiv_qr(expectedQ_, expectedR_, a_, d_);
        mpz_set_si(q_, -1);
        mpz_set_si(r_, -1);
        OnPool([&](TaskPool* pool) { ParallelDivide(q_, r_, a_, d_, pool, cut); });
        EXPECT_EQ(mpz_cmp(q_, expectedQ_), 0) << what << " on " << threads << " threads";
        EXPECT_EQ(mpz_cmp(r_, expectedR_), 0) << what << " on " << threads << " threads";
        mpz_set_si(q_, -1);
        OnPool([&](TaskPool* pool) { ParallelDivide(q_, nullptr, a_, d_, pool, cut); });
        EXPECT_EQ(mpz_cmp(q_, expectedQ_), 0) << what << ", quotient alone";
    }

    static std::string Sizes(mpz_srcptr a, mpz_srcptr d)
    {
        return std::to_string(mpz_size(a)) + " by " + std::to_string(mpz_size(d)) + " limbs";
    }

    gmp_randstate_t random_;
    mpz_t a_, d_, q_, r_, expectedQ_, expectedR_;
    WorkerThreads workers_; // kept from one division to the next
};

// Divisors around the cut and around the sizes where the iteration takes
// one, two and three steps; numerators shorter than the divisor, as long,
// twice and three times as long, and with a quotient just shorter and just
// longer than the cut. Uniform limbs, and GMP's long runs of ones and zeros.
TEST_P(ParallelDivisionTest, RandomOperandsAgainstGmp)
{
    const int divisors[] = { 15, 16, 17, 33, 40, 71, 150 };
    for (int nd : divisors) {
        const int numerators[] = { nd - 1, nd, nd + 15, nd + 17, 2 * nd, 3 * nd };
        for (int na : numerators) {
            for (bool runs : { false, true }) {
                const auto bitsA = static_cast<mp_bitcnt_t>(na) * GMP_NUMB_BITS;
                const auto bitsD = static_cast<mp_bitcnt_t>(nd) * GMP_NUMB_BITS;
                if (runs) {
                    mpz_rrandomb(a_, random_, bitsA);
                    mpz_rrandomb(d_, random_, bitsD);
                } else {
                    mpz_urandomb(a_, random_, bitsA);
                    mpz_urandomb(d_, random_, bitsD);
                    mpz_setbit(d_, bitsD - 1 - static_cast<mp_bitcnt_t>(na % 50));
                }
                ExpectDivision(Sizes(a_, d_) + (runs ? ", runs" : ""));
            }
        }
    }
}

// Where the quotient's estimate and the reciprocal sit closest to their
// bounds: divisors of all-one limbs (the largest of their bits) and powers
// of two (the smallest), numerators that are exact multiples of the divisor
// or one below, all-one numerators; d = 1 (by the reciprocal too, the
// divisions cut from one limb); a < d, which GMP's own division takes.
TEST_P(ParallelDivisionTest, ExtremeOperands)
{
    mpz_t k;
    mpz_init(k);
    for (int nd : { 16, 40, 97 }) {
        const auto bitsD = static_cast<mp_bitcnt_t>(nd) * GMP_NUMB_BITS;
        for (int shape = 0; shape < 3; ++shape) {
            mpz_set_ui(d_, 0);
            if (shape == 0) {
                mpz_setbit(d_, bitsD);
                mpz_sub_ui(d_, d_, 1); // all ones
            } else {
                mpz_setbit(d_, bitsD - shape); // 2^(64 nd - 1), 2^(64 nd - 2)
            }
            const std::string divisor = shape == 0 ? "all-ones divisor" : "power of two";
            for (int factor : { 1, 2, 3 }) {
                mpz_urandomb(k, random_, static_cast<mp_bitcnt_t>(factor) * bitsD);
                mpz_setbit(k, bitsD);
                mpz_mul(a_, k, d_);
                ExpectDivision(divisor + ", k d, " + Sizes(a_, d_));
                mpz_sub_ui(a_, a_, 1);
                ExpectDivision(divisor + ", k d - 1, " + Sizes(a_, d_));
                mpz_set_ui(a_, 0);
                mpz_setbit(a_, static_cast<mp_bitcnt_t>(factor + 1) * bitsD);
                mpz_sub_ui(a_, a_, 1);
                ExpectDivision(divisor + ", all-ones numerator, " + Sizes(a_, d_));
            }
        }
    }
    mpz_urandomb(a_, random_, 64 * GMP_NUMB_BITS);
    mpz_set_ui(d_, 1);
    ExpectDivision("d = 1");
    ExpectDivision("d = 1 by the reciprocal", 1);
    mpz_set(d_, a_);
    mpz_add_ui(d_, d_, 1);
    ExpectDivision("a < d");
    mpz_set_ui(a_, 0);
    ExpectDivision("a = 0");
    mpz_clear(k);
}

// The quotient and remainder may be the numerator or the divisor; and
// without a pool the division is GMP's.
TEST_P(ParallelDivisionTest, ResultsMayOverwriteTheOperands)
{
    mpz_urandomb(a_, random_, 200 * GMP_NUMB_BITS);
    mpz_urandomb(d_, random_, 90 * GMP_NUMB_BITS);
    mpz_fdiv_qr(expectedQ_, expectedR_, a_, d_);
    mpz_t a, d;
    mpz_init_set(a, a_);
    mpz_init_set(d, d_);
    OnPool([&](TaskPool* pool) { ParallelDivide(a, d, a, d, pool, Cut); });
    EXPECT_EQ(mpz_cmp(a, expectedQ_), 0);
    EXPECT_EQ(mpz_cmp(d, expectedR_), 0);
    mpz_set(a, a_);
    mpz_set(d, d_);
    OnPool([&](TaskPool* pool) { ParallelDivide(d, a, a, d, pool, Cut); });
    EXPECT_EQ(mpz_cmp(d, expectedQ_), 0);
    EXPECT_EQ(mpz_cmp(a, expectedR_), 0);
    ParallelDivide(q_, r_, a_, d_, nullptr, Cut);
    EXPECT_EQ(mpz_cmp(q_, expectedQ_), 0);
    EXPECT_EQ(mpz_cmp(r_, expectedR_), 0);
    mpz_clears(a, d, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelDivisionTest, testing::Values(1, 2, 5, 13));

} // namespace
