#include "pi/fast_series.h"

#include "pi/fast_row.h"
#include "pi/wavefront.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// The one place the limit of the 14-digit words is brought into range.
fast_words::Word WideLimit(const FastSeriesOptions& options)
{
    const fast_words::Word largest = fast_words::LargestDivisor(fast_words::WideDigits);
    return options.wideLimit > 0
        ? std::min(static_cast<fast_words::Word>(options.wideLimit), largest)
        : largest;
}

bool ProcessorHas(FastPath path)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    switch (path) {
    case FastPath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case FastPath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")
            && __builtin_cpu_supports("fma");
    case FastPath::Ifma:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512ifma") && __builtin_cpu_supports("avx2")
            && __builtin_cpu_supports("fma");
    default:
        return true;
    }
#else
    return path == FastPath::Automatic || path == FastPath::Portable;
#endif
}

const wavefront::Kernels* KernelsOf(FastPath path)
{
    switch (path) {
    case FastPath::Avx2:
        return &wavefront::Avx2Kernels;
    case FastPath::Avx512:
        return &wavefront::Avx512Kernels;
    case FastPath::Ifma:
        return &wavefront::IfmaKernels;
    default:
        return nullptr;
    }
}

// The vector paths within their bound of deferred carries for the smallest
// divisor `divisor` of the rows to run; the portable path otherwise (far
// beyond the ten lengths).
FastPath PathFor(const FastSeriesOptions& options, int n, int divisor)
{
    const FastPath path = ResolveFastPath(options.path);
    return path != FastPath::Portable && !wavefront::RowFits(n, divisor) ? FastPath::Portable
                                                                         : path;
}

// A row, or a part of it, that one thread runs. A row in two parts: the
// first runs terms until the pass after which it is handed on
// (HandOnPoint), and hands the row on where it stands; the rest begins there,
// once it is handed on.
struct RowPart {
    enum class Kind { Whole, First, Rest };
    int row;
    Kind kind = Kind::Whole;
    bool reachesEnd() const { return kind != Kind::First; }
};

// The parts one thread runs, in order, with its working memory (of the path's
// kind). Every group but the calling thread's sums into a sum of its own,
// added to the result once all rows are done: the sums are exact integers,
// so the order of the additions does not matter.
struct RowGroup {
    std::vector<RowPart> parts;
    FastRowWorkspace portable;
    wavefront::Workspace vector;
    std::unique_ptr<Limb[]> sum;
};

// The work of a row grows with its number of terms (39,836, 28,478 and
// 21,026 at 100,000 decimals). Row 1 against rows 2 and 3 would leave the
// first thread idle for a tenth of the run. On the vector paths the first
// thread therefore begins with the first terms of row 3 and hands that row
// on to the second thread, which takes it up after row 2, so that both
// threads end together and neither computes a term twice. The hand-over
// comes long before the second thread needs it.
std::vector<std::vector<RowPart>> PartsPerThread(int threads, bool splitLastRow)
{
    using Kind = RowPart::Kind;
    switch (threads) {
    case 1:
        return { { { 0 }, { 1 }, { 2 } } };
    case 2:
        if (!splitLastRow)
            return { { { 0 } }, { { 1 }, { 2 } } };
        return { { { 2, Kind::First }, { 0 } }, { { 1 }, { 2, Kind::Rest } } };
    default:
        return { { { 0 } }, { { 1 } }, { { 2 } } };
    }
}

// Where the first of two threads hands row 3 on, decided as it runs. Each
// thread counts the word steps it has made (a term over one word: two
// divisions, less for two terms a lane) since it began, and
// wavefront::RowWork estimates a row's. The first thread goes on with row 3
// while row 1, at its own speed so far, would take it less time than the
// second thread's rest (row 2 and the rest of row 3) at that thread's speed:
// so a processor that is slower than the other, busy with the system or
// another program, gets less work. Until the second thread has made steps to
// compare with, the first takes the share that equal speeds would give it:
// w1 + f w3 = w2 + (1 - f) w3.
class HandOnPoint {
public:
    HandOnPoint(const wavefront::Kernels& kernels, int n)
    {
        const auto steps
            = [&](int row) { return wavefront::RowWork(kernels, n, GaussSeries[row]); };
        firstRest_ = steps(0);
        secondWork_ = steps(1) + steps(2);
        equalShare_ = std::clamp((steps(1) + steps(2) - steps(0)) / 2, 0.0, steps(2));
    }

    void FirstBegins() { firstStart_ = Clock::now(); }
    void SecondBegins() { secondStart_.store(Clock::now().time_since_epoch().count()); }
    void SecondMade(long long steps) { secondSteps_.fetch_add(steps, std::memory_order_relaxed); }

    // After a pass of row 3 on the first thread: whether it goes on.
    bool FirstGoesOn(long long steps)
    {
        firstSteps_ += static_cast<double>(steps);
        const Clock::time_point now = Clock::now();
        const double second = static_cast<double>(secondSteps_.load(std::memory_order_relaxed));
        const Clock::rep secondStart = secondStart_.load();
        const double firstTime = Seconds(now - firstStart_);
        const double secondTime = Seconds(now.time_since_epoch() - Clock::duration(secondStart));
        // The first passes say little of a thread's speed: a thread that has
        // just begun touches its memory for the first time and may wait for
        // its processor to speed up. Until the first has made half its equal
        // share, it goes on.
        if (firstSteps_ < equalShare_ / 2)
            return true;
        if (second <= 0 || secondStart == 0 || firstTime <= 0 || secondTime <= 0)
            return firstSteps_ < equalShare_;
        const double firstSpeed = firstSteps_ / firstTime;
        const double secondSpeed = second / secondTime;
        return firstRest_ / firstSpeed < (secondWork_ - firstSteps_ - second) / secondSpeed;
    }

private:
    using Clock = std::chrono::steady_clock;
    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    double firstRest_ = 0;
    double secondWork_ = 0;
    double equalShare_ = 0;
    double firstSteps_ = 0;
    Clock::time_point firstStart_;
    std::atomic<Clock::rep> secondStart_ { 0 };
    std::atomic<long long> secondSteps_ { 0 };
};

// Below this last limb index (30,000 decimals) a second thread saves less
// than it costs to start and wake in a process that has just begun: whole
// runs of nobelune-cli took 0.90 times as long on one thread as on two at
// 10,000 decimals, 0.94 at 20,000, 0.96 at 30,000 and 1.21 at 50,000.
constexpr int SmallSeriesLimbs = 7500;

// Which rows are done (every part of them), shared between the threads.
class RowProgress {
public:
    explicit RowProgress(const std::vector<RowGroup>& groups)
    {
        for (const RowGroup& group : groups) {
            for (const RowPart& part : group.parts)
                ++partsLeft_[part.row];
        }
    }
    void MarkDone(int row)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --partsLeft_[row];
        }
        changed_.notify_all();
    }
    bool IsDone(int row)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return partsLeft_[row] == 0;
    }
    void WaitFor(int row)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return partsLeft_[row] == 0; });
    }
    // The first part of a row in two has left it in its RowPosition.
    void MarkHandedOn()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            handedOn_ = true;
        }
        changed_.notify_all();
    }
    void WaitForHandOn()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return handedOn_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<int, 3> partsLeft_ {};
    bool handedOn_ = false;
};

} // namespace

bool FastPathAvailable(FastPath path)
{
    static const std::array<bool, 5> available = { true, true, ProcessorHas(FastPath::Avx2),
        ProcessorHas(FastPath::Avx512), ProcessorHas(FastPath::Ifma) };
    return available[static_cast<std::size_t>(path)];
}

FastPath ResolveFastPath(FastPath requested)
{
    if (requested != FastPath::Automatic && FastPathAvailable(requested))
        return requested;
    for (const FastPath path : { FastPath::Avx512, FastPath::Avx2 }) {
        if (FastPathAvailable(path))
            return path;
    }
    return FastPath::Portable;
}

const char* FastPathName(FastPath path)
{
    switch (path) {
    case FastPath::Portable:
        return "portable";
    case FastPath::Avx2:
        return "avx2";
    case FastPath::Avx512:
        return "avx512";
    case FastPath::Ifma:
        return "ifma";
    default:
        return "automatic";
    }
}

int FastPathTermsPerSweep(FastPath path)
{
    const wavefront::Kernels* kernels = KernelsOf(ResolveFastPath(path));
    return kernels != nullptr ? kernels->lanes : 2;
}

int FastSeriesThreads(int requested, int n)
{
    if (requested <= 0) {
        if (n < SmallSeriesLimbs)
            return 1;
        const unsigned processors = std::thread::hardware_concurrency();
        requested = processors == 0 ? 1 : static_cast<int>(std::min(processors, 3U));
    }
    return std::clamp(requested, 1, 3);
}

bool AllocateFastSeriesArrays(int digits, SeriesArrays& arrays)
{
    SeriesArrays a;
    a.n = LastLimbIndex(digits);
    a.sum = AllocateLimbArray(a.n);
    if (a.sum == nullptr)
        return false;
    std::fill(a.sum, a.sum + a.n + 1, 0);
    arrays = a;
    return true;
}

namespace {

// The rows of GaussSeries on `threads` threads, each into its own sum, with
// the path's kernels (the portable path when null).
bool EvaluateRows(const wavefront::Kernels* kernels, SeriesArrays& arrays,
    const RowDoneCallback& rowDone, const FastSeriesOptions& options, int threads,
    std::array<SeriesStats, 3>& rowStats)
{
    const int n = arrays.n;
    const fast_words::Word wideLimit = WideLimit(options);
    const std::vector<std::vector<RowPart>> partsPerThread
        = PartsPerThread(threads, kernels != nullptr);

    // All working memory first, so that running out leaves the sum untouched.
    std::vector<RowGroup> groups(partsPerThread.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g].parts = partsPerThread[g];
        if (!(kernels != nullptr ? groups[g].vector.Allocate(n, *kernels)
                                 : groups[g].portable.Allocate(n)))
            return false;
        if (g > 0) {
            groups[g].sum.reset(new (std::nothrow) Limb[static_cast<std::size_t>(n) + 1]);
            if (!groups[g].sum)
                return false;
            std::fill(groups[g].sum.get(), groups[g].sum.get() + n + 1, 0);
        }
    }
    // Where a row in two parts is handed on. PartsPerThread gives its first
    // part to the calling thread, which runs it before anything waits for it.
    wavefront::RowPosition handedOn;
    const bool split = std::any_of(groups[0].parts.begin(), groups[0].parts.end(),
        [](const RowPart& part) { return part.kind == RowPart::Kind::First; });
    if (split && !handedOn.Allocate(n, *kernels))
        return false;
    std::optional<HandOnPoint> handOnPoint;
    if (split)
        handOnPoint.emplace(*kernels, n);

    RowProgress progress(groups);
    int reported = 0;
    // Reports, on the calling thread, every row whose predecessors are done.
    const auto reportReady = [&] {
        while (reported < 3 && progress.IsDone(reported)) {
            if (rowDone)
                rowDone(reported);
            ++reported;
        }
    };
    const auto runGroup = [&](RowGroup& group, bool onCallingThread) {
        Limb* sum = group.sum ? group.sum.get() : arrays.sum;
        // The group that takes a row up after its first part tells the hand-on
        // point how fast it goes.
        const bool takesUp = std::any_of(group.parts.begin(), group.parts.end(),
            [](const RowPart& part) { return part.kind == RowPart::Kind::Rest; });
        if (takesUp)
            handOnPoint->SecondBegins();
        for (const RowPart& part : group.parts) {
            const GaussRow& row = GaussSeries[part.row];
            SeriesStats stats;
            if (kernels == nullptr) {
                stats = EvaluateRowFast(n, row, group.portable, sum, wideLimit);
            } else if (part.kind == RowPart::Kind::Whole) {
                wavefront::PassHook madeSteps;
                if (takesUp)
                    madeSteps = [&](long long steps) {
                        handOnPoint->SecondMade(steps);
                        return true;
                    };
                stats = wavefront::EvaluateRow(*kernels, n, row, group.vector, sum, nullptr,
                    nullptr, wavefront::WholeRow, nullptr, madeSteps);
            } else if (part.kind == RowPart::Kind::First) {
                handOnPoint->FirstBegins();
                stats = wavefront::EvaluateRow(*kernels, n, row, group.vector, sum, nullptr,
                    nullptr, wavefront::WholeRow, &handedOn,
                    [&](long long steps) { return handOnPoint->FirstGoesOn(steps); });
                progress.MarkHandedOn();
            } else {
                progress.WaitForHandOn();
                stats = wavefront::EvaluateRow(
                    *kernels, n, row, group.vector, sum, nullptr, &handedOn);
            }
            // The part that reaches the row's end has seen all of its terms.
            if (part.reachesEnd())
                rowStats[part.row] = stats;
            progress.MarkDone(part.row);
            if (onCallingThread)
                reportReady();
        }
    };

    // A group whose thread cannot be started runs on the calling thread after
    // its own rows; the rows and the reports keep their order either way.
    std::vector<RowGroup*> notStarted;
    std::array<std::jthread, 2> workers;
    for (std::size_t g = 1; g < groups.size(); ++g) {
        try {
            workers[g - 1]
                = std::jthread([&runGroup, &group = groups[g]] { runGroup(group, false); });
        } catch (const std::system_error&) {
            notStarted.push_back(&groups[g]);
        } catch (const std::bad_alloc&) {
            notStarted.push_back(&groups[g]);
        }
    }
    runGroup(groups[0], true);
    for (RowGroup* group : notStarted)
        runGroup(*group, true);
    while (reported < 3) {
        progress.WaitFor(reported);
        reportReady();
    }
    for (std::jthread& worker : workers) {
        if (worker.joinable())
            worker.join();
    }

    for (std::size_t g = 1; g < groups.size(); ++g)
        AddLimbs(n, 0, groups[g].sum.get(), arrays.sum);
    return true;
}

} // namespace

bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone,
    const FastSeriesOptions& options, std::array<SeriesStats, 3>* stats)
{
    const int threads = FastSeriesThreads(options.threads, arrays.n);
    const FastPath path = PathFor(options, arrays.n, GaussSeries[0].divisor);
    std::array<SeriesStats, 3> rowStats;
    const bool done = EvaluateRows(KernelsOf(path), arrays, rowDone, options, threads, rowStats);
    if (done && stats != nullptr)
        *stats = rowStats;
    return done;
}

std::optional<SeriesStats> EvaluateArctanSeriesFast(int n, const GaussRow& row, LimbArray sum,
    const FastSeriesOptions& options, std::vector<int>* starts)
{
    const FastPath path = PathFor(options, n, row.divisor);
    if (const wavefront::Kernels* kernels = KernelsOf(path)) {
        wavefront::Workspace work;
        if (!work.Allocate(n, *kernels))
            return std::nullopt;
        return wavefront::EvaluateRow(*kernels, n, row, work, sum, starts);
    }
    FastRowWorkspace work;
    if (!work.Allocate(n))
        return std::nullopt;
    return EvaluateRowFast(n, row, work, sum, WideLimit(options), starts);
}
