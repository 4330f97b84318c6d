// Times the parallel division (ParallelDivide) against GMP's own on random
// operands: for each divisor length, a numerator twice as long (the shape of
// the binary splitting's divisions and of the top of its conversion to
// decimal), GMP's mpz_fdiv_qr and mpz_fdiv_q on one thread, and the
// parallel division on one thread of a pool and on every processor, with
// the remainder and for the quotient alone. Prints the median time of each
// and GMP's time divided by it; every result is checked against GMP's.
//
//   nobelune-division-bench [--repeat R] [LIMBS ...]   (default: 100000 500000 1000000, R = 3)
#include "app/cli/command_numbers.h"
#include "bench/bench_status.h"
#include "pi/parallel_division.h"
#include "pi/task_pool.h"
#include "system/machine_facts.h"
#include "system/worker_threads.h"

#include <cstdio>
#include <cstring>
#include <gmp.h>
#include <vector>

namespace {

constexpr int MaxDivisorLimbs = 20'000'000;

void Usage()
{
    std::fprintf(stderr,
        "usage: nobelune-division-bench [--repeat R] [LIMBS ...]\n"
        "  LIMBS: divisor limbs, 1000 to %d (default: 100000 500000 1000000)\n"
        "  R: runs of each division, 1 to 100 (default 3)\n",
        MaxDivisorLimbs);
}

struct Operands {
    mpz_t a, d, q, r, expectedQ, expectedR;
    Operands() { mpz_inits(a, d, q, r, expectedQ, expectedR, nullptr); }
    ~Operands() { mpz_clears(a, d, q, r, expectedQ, expectedR, nullptr); }
    Operands(const Operands&) = delete;
    Operands& operator=(const Operands&) = delete;
};

// The median seconds of `repeat` parallel divisions on `threads` threads, or
// a negative number when a result differs from GMP's.
double TimeParallel(
    Operands& x, bool remainder, int threads, int repeat, int limbs, WorkerThreads& workers)
{
    std::vector<double> times;
    for (int run = 0; run < repeat; ++run) {
        ShowBenchStatus(
            remainder ? "parallel, remainder" : "parallel, quotient", limbs, threads, run, repeat);
        TaskPool pool;
        TaskPool::Group group;
        double seconds = 0;
        pool.Spawn(group, [&] {
            const BenchClock::time_point start = BenchClock::now();
            ParallelDivide(x.q, remainder ? x.r : nullptr, x.a, x.d, &pool);
            seconds = BenchSeconds(start, BenchClock::now());
            pool.Finish();
        });
        workers.Run(threads, [&](int) { pool.Serve(); });
        if (mpz_cmp(x.q, x.expectedQ) != 0 || (remainder && mpz_cmp(x.r, x.expectedR) != 0))
            return -1;
        times.push_back(seconds);
    }
    return Median(times);
}

double TimeGmp(Operands& x, bool remainder, int repeat, int limbs)
{
    std::vector<double> times;
    for (int run = 0; run < repeat; ++run) {
        ShowBenchStatus(remainder ? "GMP, remainder" : "GMP, quotient", limbs, 1, run, repeat);
        const BenchClock::time_point start = BenchClock::now();
        if (remainder)
            mpz_fdiv_qr(x.expectedQ, x.expectedR, x.a, x.d);
        else
            mpz_fdiv_q(x.expectedQ, x.a, x.d);
        times.push_back(BenchSeconds(start, BenchClock::now()));
    }
    if (!remainder)
        mpz_fdiv_qr(x.expectedQ, x.expectedR, x.a, x.d);
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 3;
    std::vector<int> sizes;
    if (!ReadBenchArguments(argc, argv, MaxDivisorLimbs, repeat, nullptr, sizes)) {
        Usage();
        return 2;
    }
    if (sizes.empty())
        sizes = { 100000, 500000, 1000000 };

    const int processors = LogicalProcessorCount();
    std::printf("Division of a numerator of twice the divisor's limbs, median of %d run%s;\n"
                "seconds, and GMP's time divided by each. Parallel: ParallelDivide on 1 and %d\n"
                "thread%s of a pool (from %zu limbs of divisor and quotient).\n\n",
        repeat, repeat == 1 ? "" : "s", processors, processors == 1 ? "" : "s",
        ParallelDivisionLimbs);
    std::printf("%-10s %-9s %9s %17s %17s\n", "divisor", "result", "GMP", "1 thread", "all");
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    WorkerThreads workers;
    int status = 0;
    for (int limbs : sizes) {
        Operands x;
        const auto bits = static_cast<mp_bitcnt_t>(limbs) * GMP_NUMB_BITS;
        mpz_urandomb(x.a, random, 2 * bits);
        mpz_urandomb(x.d, random, bits);
        mpz_setbit(x.d, bits - 1);
        for (bool remainder : { true, false }) {
            const double gmp = TimeGmp(x, remainder, repeat, limbs);
            const double one = TimeParallel(x, remainder, 1, repeat, limbs, workers);
            const double all = TimeParallel(x, remainder, processors, repeat, limbs, workers);
            ClearBenchStatus();
            if (one < 0 || all < 0) {
                std::printf(
                    "%-10d %-9s differs from GMP's division\n", limbs, remainder ? "q and r" : "q");
                status = 1;
                continue;
            }
            std::printf("%-10d %-9s %9.4f %9.4f (%4.2fx) %9.4f (%4.2fx)\n", limbs,
                remainder ? "q and r" : "q", gmp, one, gmp / one, all, gmp / all);
            std::fflush(stdout);
        }
    }
    gmp_randclear(random);
    return status;
}
