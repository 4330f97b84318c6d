// Times the reference series (EvaluateArctanSeries on the three rows, one
// after the other) against the fast evaluation (EvaluateGaussSeries) on every
// path the processor has, each on one thread and on all processors, in turn;
// checks that every run leaves the same sum and the same term counts as the
// reference, and prints the median time of each with its ratio to the
// reference, and the time per word step (one word of one term: two
// divisions) of the vector paths.
//
//   nobelune-bench [--repeat R] [DIGITS ...]      (default: 10000 50000 100000, R = 5)
#include "app/cli/command_numbers.h"
#include "bignum/double_words.h"
#include "bignum/fast_words.h"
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

bool ParseCount(const char* text, int low, int high, int& value)
{
    const std::optional<int> number = ParseWholeNumber(text, low, high);
    value = number.value_or(value);
    return number.has_value();
}

void Usage()
{
    std::fprintf(stderr,
        "usage: nobelune-bench [--repeat R] [DIGITS ...]\n"
        "  DIGITS: multiples of 4 from 4 to 200000 (default 10000 50000 100000)\n"
        "  R: runs of each evaluation per length, 1 to 100 (default 5)\n");
}

// One column of the table: a path on a number of threads.
struct Column {
    FastPath path;
    int threads;
    std::vector<double> seconds;
};

std::vector<Column> Columns(int allThreads)
{
    std::vector<Column> columns;
    for (const FastPath path : { FastPath::Portable, FastPath::Avx2, FastPath::Avx512 }) {
        if (!FastPathAvailable(path))
            continue;
        columns.push_back({ path, 1, {} });
        if (allThreads > 1)
            columns.push_back({ path, allThreads, {} });
    }
    return columns;
}

// Counts the word steps of the vector paths: every term works on the words of
// 10 digits from the one that holds its start limb to the last.
class WordSteps : public SeriesObserver {
public:
    explicit WordSteps(int n)
        : layout_(n, double_words::Digits)
    {
    }
    void OnTerm(int, int start, const Limb*) override
    {
        steps += layout_.words - layout_.FirstWordOfLimb(start);
    }
    double steps = 0;

private:
    fast_words::WordLayout layout_;
};

// One length: the reference and every column, in turn, `repeat` times. False
// when a fast run disagrees with the reference or memory runs out.
bool Measure(int digits, int repeat, std::vector<double>& reference, std::vector<Column>& columns,
    double& wordSteps)
{
    SeriesArrays arrays;
    std::vector<Limb> fast;
    if (!AllocateSeriesArrays(digits, arrays)) {
        std::fprintf(stderr, "%d digits: out of memory\n", digits);
        return false;
    }
    const int n = arrays.n;
    fast.resize(static_cast<std::size_t>(n) + 1);
    bool agree = true;
    for (int run = 0; run < repeat && agree; ++run) {
        std::fill(arrays.sum, arrays.sum + n + 1, 0);
        std::array<SeriesStats, 3> referenceStats;
        WordSteps steps(n);
        const Clock::time_point start = Clock::now();
        for (int row = 0; row < 3; ++row)
            referenceStats[row] = EvaluateArctanSeries(n, GaussSeries[row], arrays.power,
                arrays.term, arrays.sum, run == 0 ? &steps : nullptr);
        reference.push_back(Seconds(start, Clock::now()));
        if (run == 0)
            wordSteps = steps.steps;

        for (Column& column : columns) {
            std::fill(fast.begin(), fast.end(), 0);
            SeriesArrays fastArrays { n, nullptr, nullptr, fast.data() };
            FastSeriesOptions options;
            options.threads = column.threads;
            options.path = column.path;
            std::array<SeriesStats, 3> fastStats;
            const Clock::time_point fastStart = Clock::now();
            const bool done = EvaluateGaussSeries(fastArrays, {}, options, &fastStats);
            column.seconds.push_back(Seconds(fastStart, Clock::now()));
            const char* name = FastPathName(column.path);
            if (!done) {
                std::fprintf(stderr, "%d digits, %s: out of memory\n", digits, name);
                agree = false;
                break;
            }
            for (int row = 0; row < 3; ++row) {
                if (fastStats[row].terms != referenceStats[row].terms
                    || fastStats[row].finalStart != referenceStats[row].finalStart) {
                    std::fprintf(stderr,
                        "%d digits, %s, %d thread(s): row %d ran %d terms to %d, the "
                        "reference %d terms to %d\n",
                        digits, name, column.threads, row + 1, fastStats[row].terms,
                        fastStats[row].finalStart, referenceStats[row].terms,
                        referenceStats[row].finalStart);
                    agree = false;
                }
            }
            const auto differ = std::mismatch(fast.begin(), fast.end(), arrays.sum);
            if (differ.first != fast.end()) {
                std::fprintf(stderr,
                    "%d digits, %s, %d thread(s): limb %d is %d, the reference has %d\n", digits,
                    name, column.threads, static_cast<int>(differ.first - fast.begin()),
                    *differ.first, *differ.second);
                agree = false;
            }
        }
    }
    ReleaseSeriesArrays(arrays);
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

    const int allThreads = FastSeriesThreads(0, LastLimbIndex(MaxBenchDigits));
    const FastPath automatic = ResolveFastPath(FastPath::Automatic);
    std::printf("Series evaluation, median of %d run%s; the program takes %s on %d thread%s.\n",
        repeat, repeat == 1 ? "" : "s", FastPathName(automatic), allThreads,
        allThreads == 1 ? "" : "s");
    std::printf("Columns: seconds and the reference's time divided by it; portable is the\n"
                "14-digit scalar evaluation; ns/step: nanoseconds of all threads together per\n"
                "word step of the vector paths (one word of one term: two divisions).\n");
    std::vector<Column> header = Columns(allThreads);
    std::printf("%8s  %10s", "digits", "reference");
    for (const Column& column : header) {
        const std::string name
            = std::string(FastPathName(column.path)) + " " + std::to_string(column.threads) + "t";
        std::printf("  %17s", name.c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
    for (const int digits : lengths) {
        std::vector<double> reference;
        std::vector<Column> columns = Columns(allThreads);
        double wordSteps = 0;
        if (!Measure(digits, repeat, reference, columns, wordSteps))
            return 1;
        const double referenceTime = Median(reference);
        std::printf("%8d  %8.3f s", digits, referenceTime);
        for (const Column& column : columns) {
            const double t = Median(column.seconds);
            std::printf("  %7.4f s %6.1fx", t, referenceTime / t);
        }
        std::printf("\n%8s  %10s", "ns/step", "");
        for (const Column& column : columns) {
            const double t = Median(column.seconds);
            std::printf("  %17.3f", t * 1e9 * column.threads / wordSteps);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("All sums agree with the reference, limb for limb.\n");
    return 0;
}
