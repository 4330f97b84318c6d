// Times the reference series (EvaluateArctanSeries on the three rows, one
// after the other) against the fast evaluation (EvaluateGaussSeries) on every
// path the processor has, each on one thread and on all processors, in turn;
// checks that every run leaves the same sum and the same term counts as the
// reference, and prints the median time of each with its ratio to the
// reference, and the time per word step (ten digits of one term: two
// divisions of a 10-digit word, the unit of work whatever the words a path
// divides) of the vector paths. Then the scaling of one evaluation at
// 100,000 digits on the program's path: 1, 2, 4, ... threads up to the
// logical processors (the threads kept from one run to the next, as the
// program keeps them), the median time of each and its ratio to one thread,
// every run's digits checked against the digest. Then, on Linux, the whole
// program against Debian's pi (CLN's quasi-linear algorithm, printing the
// digits only): `nobelune-cli D` in an empty folder (the digits computed,
// pai.dat, pi.dat, pi.log and kiroku.dat written) and `pi D+10 > /dev/null`,
// whole processes in turn, with the median wall-clock times and their ratio,
// the same at 1m and 10m (the binary splitting), and the longest lengths,
// from 20m up to those the machine's memory holds, each evaluated once on
// every processor by `nobelune-cli --bench --engine split`, which checks
// its digits against their digest.
//
//   nobelune-bench [--repeat R] [DIGITS ...]      (default: 10000 50000 100000, R = 5)
#include "app/cli/command_numbers.h"
#include "bignum/double_words.h"
#include "bignum/fast_words.h"
#include "pi/fast_series.h"
#include "pi/gauss_series.h"
#include "pi/lengths.h"
#include "pi/pi_digests.h"
#include "pi/render_decimal.h"
#include "pi/split_series.h"
#include "system/machine_facts.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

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
    for (const FastPath path :
        { FastPath::Portable, FastPath::Avx2, FastPath::Avx512, FastPath::Ifma }) {
        if (!FastPathAvailable(path))
            continue;
        columns.push_back({ path, 1, {} });
        if (allThreads > 1)
            columns.push_back({ path, allThreads, {} });
    }
    return columns;
}

// Counts the word steps: every term works on the words of 10 digits from the
// one that holds its start limb to the last. The avx512 and avx2 paths divide
// words of 15 digits, so they make two steps of theirs for three of these.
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
    // The threads kept from one evaluation to the next, as the program keeps them.
    WorkerThreads workers;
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
            options.workers = &workers;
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

// The thread counts of the scaling: the powers of two below `processors`,
// and `processors` itself.
std::vector<int> ScalingThreads(int processors)
{
    std::vector<int> counts;
    for (int threads = 1; threads < processors; threads *= 2)
        counts.push_back(threads);
    counts.push_back(std::max(processors, 1));
    return counts;
}

// One evaluation of `digits` decimals on `threads` threads, in turn for
// every count, `repeat` times, on the program's path: the median seconds of
// each count and its ratio to one thread. False when a run's digits are
// wrong or memory runs out.
bool Scaling(int digits, int repeat, int processors)
{
    const int n = LastLimbIndex(digits);
    const std::vector<int> counts = ScalingThreads(processors);
    std::printf("\nOne evaluation of %d digits on 1 ... %d threads (the logical processors), "
                "%s,\nin turn, median of %d run%s; every run's digits checked.\n",
        digits, processors, FastPathName(ResolveFastPath(FastPath::Automatic)), repeat,
        repeat == 1 ? "" : "s");
    std::printf("%8s  %8s  %10s  %7s\n", "threads", "takes", "seconds", "ratio");
    std::fflush(stdout);
    std::vector<Limb> sum(static_cast<std::size_t>(n) + 1);
    const int limbCount = digits / DigitsPerLimb + 1;
    std::string text(
        static_cast<std::size_t>(RenderedTextCapacity(limbCount, DigitsPerLimb)), '\0');
    std::vector<std::vector<double>> seconds(counts.size());
    WorkerThreads workers;
    for (int run = 0; run < repeat; ++run) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            std::fill(sum.begin(), sum.end(), 0);
            SeriesArrays arrays { n, nullptr, nullptr, sum.data() };
            FastSeriesOptions options;
            options.threads = counts[i];
            options.workers = &workers;
            const Clock::time_point start = Clock::now();
            const bool done = EvaluateGaussSeries(arrays, {}, options);
            seconds[i].push_back(Seconds(start, Clock::now()));
            RenderDecimal(limbCount, DigitsPerLimb, sum.data(), text.data());
            if (!done
                || DigitDigest(text.data() + 2, static_cast<std::size_t>(digits))
                    != KnownPiDigest(digits)) {
                std::fprintf(stderr, "%d digits on %d threads: %s\n", digits, counts[i],
                    done ? "wrong digits" : "out of memory");
                return false;
            }
        }
    }
    const double one = Median(seconds[0]);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double t = Median(seconds[i]);
        std::printf(
            "%8d  %8d  %8.4f s  %6.2fx\n", counts[i], FastSeriesThreads(counts[i], n), t, one / t);
    }
    std::fflush(stdout);
    return true;
}

#if !defined(_WIN32)
// One run of `argv`, its standard output thrown away unless `showOutput`:
// the wall-clock seconds from the start to the end of the process and its
// peak resident memory in MiB; false when it cannot be started or does not
// exit with 0.
struct ProcessRun {
    double seconds = 0;
    double peakMiB = 0;
};

bool RunProcess(const std::vector<std::string>& args, ProcessRun& run, bool showOutput = false)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!showOutput)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    run.seconds = Seconds(start, Clock::now());
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `nobelune-cli D` in a new empty folder (kept for all its runs) against `pi D+10`, `pairs` times
// in turn, after one run of each that is not counted.
void CompareWithPi(const std::vector<int>& lengths, int pairs)
{
    std::printf("\nWhole processes, %d of each in turn after one not counted: nobelune-cli D\n"
                "in an empty folder (every file written) against Debian's pi D+10 (digits\n"
                "printed to /dev/null); median wall-clock milliseconds, their ratio, and\n"
                "nobelune-cli's largest peak memory.\n",
        pairs);
    char folder[] = "/tmp/nobelune-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::printf("  no folder for the runs: left out\n");
        return;
    }
    std::printf("%8s  %14s  %10s  %8s  %9s\n", "digits", "nobelune-cli", "pi", "ratio", "peak");
    for (const int digits : lengths) {
        const std::string runFolder = std::string(folder) + "/" + std::to_string(digits);
        if (mkdir(runFolder.c_str(), 0700) != 0 || chdir(runFolder.c_str()) != 0)
            break;
        const std::vector<std::string> ours = { NOBELUNE_CLI_PATH, std::to_string(digits) };
        const std::vector<std::string> theirs = { "pi", std::to_string(digits + 10) };
        std::vector<double> oursTimes;
        std::vector<double> theirTimes;
        double peak = 0;
        bool ran = true;
        for (int i = 0; i <= pairs && ran; ++i) {
            ProcessRun a;
            ProcessRun b;
            ran = RunProcess(ours, a) && RunProcess(theirs, b);
            if (ran && i > 0) {
                oursTimes.push_back(a.seconds);
                theirTimes.push_back(b.seconds);
                peak = std::max(peak, a.peakMiB);
            }
        }
        if (!ran) {
            std::printf(
                "%8d  nobelune-cli or pi could not be run (is Debian's pi installed?)\n", digits);
        } else {
            const double a = Median(oursTimes);
            const double b = Median(theirTimes);
            std::printf("%8d  %11.1f ms  %7.1f ms  %8.3f  %5.1f MiB\n", digits, a * 1e3, b * 1e3,
                a / b, peak);
        }
        std::fflush(stdout);
        for (const char* name : { "pi.dat", "pi.log", "kiroku.dat" })
            unlink((runFolder + "/" + name).c_str());
        if (chdir("/") != 0 || rmdir(runFolder.c_str()) != 0)
            break;
    }
    rmdir(folder);
}

// The lengths from 20m up that the machine's memory holds, once each on
// every processor by nobelune-cli's own benchmark, which checks every
// result against its digest and prints its table here.
bool LongestLengthsByDigest()
{
    std::vector<std::string> args = { NOBELUNE_CLI_PATH, "--bench", "--engine", "split", "--repeat",
        "1", "--threads", std::to_string(LogicalProcessorCount()) };
    for (const int digits : LongLengths)
        if (digits > LongestSeriesLength
            && SplitSeriesPeakBytes(SplitLastIndex(digits)) <= PhysicalMemoryBytes())
            args.push_back(std::to_string(digits));
    std::printf("\nThe longest lengths, once each on every processor, by nobelune-cli --bench\n"
                "(each result checked against its digest):\n");
    std::fflush(stdout);
    ProcessRun run;
    if (!RunProcess(args, run, true)) {
        std::printf("nobelune-cli --bench did not end with every result right\n");
        return false;
    }
    return true;
}
#endif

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
                "word step of the vector paths (ten digits of one term: two divisions of a\n"
                "10-digit word; avx512 and avx2 divide 15-digit words, two for three steps).\n");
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
    if (!Scaling(LongestLength, repeat, LogicalProcessorCount()))
        return 1;
#if !defined(_WIN32)
    CompareWithPi(lengths, 15);
    CompareWithPi({ 1'000'000, 10'000'000 }, 3);
    if (!LongestLengthsByDigest())
        return 1;
#endif
    return 0;
}
