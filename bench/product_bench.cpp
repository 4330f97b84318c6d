// Times the products of large integers on random operands: GMP's mpz_mul on
// one thread, ParallelMultiply on one thread of a pool and on every
// processor. For each size, two operands
// of that many limbs, and an unbalanced pair (the size by a fifth of it).
// Prints the median time of each and GMP's time divided by it; every result
// is checked against GMP's.
//
//   nobelune-product-bench [--repeat R] [--threads T] [LIMBS ...]
//       (default: 40000 100000 260000 520000 2600000, R = 5, T = every processor)
#include "app/cli/command_numbers.h"
#include "bench/bench_status.h"
#include "pi/parallel_product.h"
#include "pi/task_pool.h"
#include "system/machine_facts.h"
#include "system/memory_reuse.h"
#include "system/worker_threads.h"

#include <cstdio>
#include <cstring>
#include <gmp.h>
#include <vector>

namespace {

constexpr int MaxLimbs = 60'000'000;

void Usage()
{
    std::fprintf(stderr,
        "usage: nobelune-product-bench [--repeat R] [--threads T] [LIMBS ...]\n"
        "  LIMBS: limbs of the longer operand, 1000 to %d\n"
        "         (default: 40000 100000 260000 520000 2600000)\n"
        "  R: runs of each product, 1 to 100 (default 5)\n"
        "  T: the threads of the second column, 1 to 1024 (default: every processor)\n",
        MaxLimbs);
}

struct Operands {
    mpz_t a, b, product, expected;
    Operands() { mpz_inits(a, b, product, expected, nullptr); }
    ~Operands() { mpz_clears(a, b, product, expected, nullptr); }
    Operands(const Operands&) = delete;
    Operands& operator=(const Operands&) = delete;
};

// The median seconds of `repeat` products by ParallelMultiply on `threads`
// threads, or a negative number when a result differs from GMP's.
double TimePool(Operands& x, int threads, int repeat, int limbs, WorkerThreads& workers)
{
    std::vector<double> times;
    for (int run = 0; run < repeat; ++run) {
        ShowBenchStatus("ParallelMultiply", limbs, threads, run, repeat);
        mpz_set_ui(x.product, 0);
        TaskPool pool;
        TaskPool::Group group;
        double seconds = 0;
        pool.Spawn(group, [&] {
            const BenchClock::time_point start = BenchClock::now();
            ParallelMultiply(x.product, x.a, x.b, &pool);
            seconds = BenchSeconds(start, BenchClock::now());
            pool.Finish();
        });
        workers.Run(threads, [&](int) { pool.Serve(); });
        if (pool.Failed() || mpz_cmp(x.product, x.expected) != 0)
            return -1;
        times.push_back(seconds);
    }
    return Median(times);
}

double TimeGmp(Operands& x, int repeat, int limbs)
{
    std::vector<double> times;
    for (int run = 0; run < repeat; ++run) {
        ShowBenchStatus("GMP", limbs, 1, run, repeat);
        const BenchClock::time_point start = BenchClock::now();
        mpz_mul(x.expected, x.a, x.b);
        times.push_back(BenchSeconds(start, BenchClock::now()));
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 5;
    int threads = LogicalProcessorCount();
    std::vector<int> sizes;
    if (!ReadBenchArguments(argc, argv, MaxLimbs, repeat, &threads, sizes)) {
        Usage();
        return 2;
    }
    if (sizes.empty())
        sizes = { 40000, 100000, 260000, 520000, 2600000 };
    // As nobelune-cli does: the products' working memory is reused from one
    // product to the next rather than mapped afresh.
    KeepFreedMemoryForReuse();

    std::printf("Products of random operands, median of %d run%s; seconds, and GMP's time\n"
                "divided by each. GMP: mpz_mul on one thread; ParallelMultiply on 1 and\n"
                "%d thread%s of a pool.\n\n",
        repeat, repeat == 1 ? "" : "s", threads, threads == 1 ? "" : "s");
    std::printf("%-19s %9s %17s %17s\n", "limbs", "GMP", "parallel, 1", "parallel, all");
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    WorkerThreads workers;
    int status = 0;
    for (int limbs : sizes) {
        for (int share : { 1, 5 }) {
            const int other = limbs / share;
            Operands x;
            mpz_urandomb(x.a, random, static_cast<mp_bitcnt_t>(limbs) * GMP_NUMB_BITS);
            mpz_urandomb(x.b, random, static_cast<mp_bitcnt_t>(other) * GMP_NUMB_BITS);
            const double gmp = TimeGmp(x, repeat, limbs);
            const double times[] = { TimePool(x, 1, repeat, limbs, workers),
                TimePool(x, threads, repeat, limbs, workers) };
            ClearBenchStatus();
            char label[40];
            std::snprintf(label, sizeof label, "%d x %d", limbs, other);
            std::printf("%-19s %9.4f", label, gmp);
            for (double t : times) {
                if (t < 0) {
                    std::printf(" %17s", "differs from GMP");
                    status = 1;
                } else {
                    std::printf(" %9.4f (%5.2fx)", t, gmp / t);
                }
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    gmp_randclear(random);
    return status;
}
