// Times the reference series (EvaluateArctanSeries on the three rows, one
// after the other) against the fast evaluation (EvaluateGaussSeries) on all
// processors and on one thread, alternately, checks that every run leaves the
// same sum and the same term counts, and prints the median time of each and
// the ratios.
//
//   nobelune-bench [--repeat R] [DIGITS ...]      (default: 10000 50000 100000, R = 5)
#include "pi/fast_series.h"
#include "pi/gauss_series.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Up to here every odd divisor of the series stays within the limit of the
// limb operations (the last one of row 1 is about 0.8 times the digits).
constexpr int MaxBenchDigits = 200000;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}

bool ParseCount(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

void Usage()
{
    std::fprintf(stderr,
        "usage: nobelune-bench [--repeat R] [DIGITS ...]\n"
        "  DIGITS: multiples of 4 from 4 to 200000 (default 10000 50000 100000)\n"
        "  R: runs of each evaluation per length, 1 to 100 (default 5)\n");
}

struct Measurement {
    std::vector<double> reference;
    std::vector<double> fastAll;
    std::vector<double> fastOne;
};

// One length: the reference and the two fast runs, in turn, `repeat` times.
// False when a fast run disagrees with the reference or memory runs out.
bool Measure(int digits, int repeat, int allThreads, Measurement& m)
{
    SeriesArrays reference;
    SeriesArrays fast;
    if (!AllocateSeriesArrays(digits, reference) || !AllocateSeriesArrays(digits, fast)) {
        ReleaseSeriesArrays(reference);
        std::fprintf(stderr, "%d digits: out of memory\n", digits);
        return false;
    }
    const int n = reference.n;
    bool agree = true;
    for (int run = 0; run < repeat && agree; ++run) {
        std::fill(reference.sum, reference.sum + n + 1, 0);
        std::array<SeriesStats, 3> referenceStats;
        const Clock::time_point start = Clock::now();
        for (int row = 0; row < 3; ++row)
            referenceStats[row] = EvaluateArctanSeries(
                n, GaussSeries[row], reference.power, reference.term, reference.sum);
        m.reference.push_back(Seconds(start, Clock::now()));

        for (const int threads : { allThreads, 1 }) {
            std::fill(fast.sum, fast.sum + n + 1, 0);
            FastSeriesOptions options;
            options.threads = threads;
            std::array<SeriesStats, 3> fastStats;
            const Clock::time_point fastStart = Clock::now();
            const bool done = EvaluateGaussSeries(fast, {}, options, &fastStats);
            const double seconds = Seconds(fastStart, Clock::now());
            (threads == 1 ? m.fastOne : m.fastAll).push_back(seconds);
            if (!done) {
                std::fprintf(stderr, "%d digits: the fast evaluation ran out of memory\n", digits);
                agree = false;
                break;
            }
            for (int row = 0; row < 3; ++row) {
                if (fastStats[row].terms != referenceStats[row].terms
                    || fastStats[row].finalStart != referenceStats[row].finalStart) {
                    std::fprintf(stderr,
                        "%d digits, %d thread(s): row %d ran %d terms to %d, the "
                        "reference %d terms to %d\n",
                        digits, threads, row + 1, fastStats[row].terms, fastStats[row].finalStart,
                        referenceStats[row].terms, referenceStats[row].finalStart);
                    agree = false;
                }
            }
            for (int i = 0; i <= n; ++i) {
                if (fast.sum[i] != reference.sum[i]) {
                    std::fprintf(stderr,
                        "%d digits, %d thread(s): limb %d is %d, the reference "
                        "has %d\n",
                        digits, threads, i, fast.sum[i], reference.sum[i]);
                    agree = false;
                    break;
                }
            }
        }
    }
    ReleaseSeriesArrays(fast);
    ReleaseSeriesArrays(reference);
    return agree;
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 5;
    std::vector<int> lengths;
    for (int i = 1; i < argc; ++i) {
        int value = 0;
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            if (!ParseCount(argv[++i], 1, 100, repeat)) {
                Usage();
                return 2;
            }
        } else if (ParseCount(argv[i], 4, MaxBenchDigits, value) && value % 4 == 0) {
            lengths.push_back(value);
        } else {
            Usage();
            return 2;
        }
    }
    if (lengths.empty())
        lengths = { 10000, 50000, 100000 };

    const int allThreads = FastSeriesThreads(0);
    std::printf("Series evaluation, median of %d run%s; fast on %d thread%s and on 1 thread\n",
        repeat, repeat == 1 ? "" : "s", allThreads, allThreads == 1 ? "" : "s");
    std::printf("%8s  %12s  %12s  %7s  %12s  %7s\n", "digits", "reference", "fast all", "ratio",
        "fast 1 thr", "ratio");
    std::fflush(stdout);
    for (const int digits : lengths) {
        Measurement m;
        if (!Measure(digits, repeat, allThreads, m))
            return 1;
        const double reference = Median(m.reference);
        const double fastAll = Median(m.fastAll);
        const double fastOne = Median(m.fastOne);
        std::printf("%8d  %10.4f s  %10.4f s  %6.1fx  %10.4f s  %6.1fx\n", digits, reference,
            fastAll, reference / fastAll, fastOne, reference / fastOne);
        std::fflush(stdout);
    }
    std::printf("All sums agree with the reference, limb for limb.\n");
    return 0;
}
