#include "pi/fast_series.h"

#include "pi/fast_row.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

int WideLimit(const FastSeriesOptions& options)
{
    const int largest = static_cast<int>(fast_words::LargestDivisor(fast_words::WideDigits));
    return options.wideLimit > 0 ? std::min(options.wideLimit, largest) : largest;
}

// The rows one thread runs, in order, with its working memory. Every group
// but the calling thread's sums into a sum of its own, added to the result
// once all rows are done: the sums are exact integers, so the order of the
// additions does not matter.
struct RowGroup {
    std::vector<int> rows;
    FastRowWorkspace work;
    std::unique_ptr<Limb[]> sum;
};

// Row 1 alone against rows 2 and 3 is the most even split in two: the work of
// a row grows with its number of terms (39,836 against 28,478 + 21,026 at
// 100,000 decimals).
std::vector<std::vector<int>> RowsPerThread(int threads)
{
    switch (threads) {
    case 1:
        return { { 0, 1, 2 } };
    case 2:
        return { { 0 }, { 1, 2 } };
    default:
        return { { 0 }, { 1 }, { 2 } };
    }
}

// Below this last limb index (2,000 decimals) the whole series takes a few
// hundred microseconds on one thread; a second one would save less than it
// costs to start.
constexpr int SmallSeriesLimbs = 500;

// Which rows are done, shared between the threads.
class RowProgress {
public:
    void MarkDone(int row)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_[row] = true;
        }
        changed_.notify_all();
    }
    bool IsDone(int row)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return done_[row];
    }
    void WaitFor(int row)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return done_[row]; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<bool, 3> done_ {};
};

} // namespace

int FastSeriesThreads(int requested)
{
    if (requested <= 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        requested = processors == 0 ? 1 : static_cast<int>(std::min(processors, 3U));
    }
    return std::clamp(requested, 1, 3);
}

bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone)
{
    return EvaluateGaussSeries(arrays, rowDone, FastSeriesOptions {});
}

bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone,
    const FastSeriesOptions& options, std::array<SeriesStats, 3>* stats)
{
    const int n = arrays.n;
    const int wideLimit = WideLimit(options);
    const int threads
        = options.threads <= 0 && n < SmallSeriesLimbs ? 1 : FastSeriesThreads(options.threads);
    const std::vector<std::vector<int>> rowsPerThread = RowsPerThread(threads);

    // All working memory first, so that running out leaves the sum untouched.
    std::vector<RowGroup> groups(rowsPerThread.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groups[g].rows = rowsPerThread[g];
        if (!groups[g].work.Allocate(n))
            return false;
        if (g > 0) {
            groups[g].sum.reset(new (std::nothrow) Limb[static_cast<std::size_t>(n) + 1]);
            if (!groups[g].sum)
                return false;
            std::fill(groups[g].sum.get(), groups[g].sum.get() + n + 1, 0);
        }
    }

    std::array<SeriesStats, 3> rowStats;
    RowProgress progress;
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
        for (const int row : group.rows) {
            rowStats[row] = EvaluateRowFast(n, GaussSeries[row], group.work, sum, wideLimit);
            progress.MarkDone(row);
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
    if (stats != nullptr)
        *stats = rowStats;
    return true;
}

std::optional<SeriesStats> EvaluateArctanSeriesFast(int n, const GaussRow& row, LimbArray sum,
    const FastSeriesOptions& options, std::vector<int>* starts)
{
    FastRowWorkspace work;
    if (!work.Allocate(n))
        return std::nullopt;
    return EvaluateRowFast(n, row, work, sum, WideLimit(options), starts);
}
