#include "pi/fast_series.h"

#include "pi/fast_row.h"
#include "pi/row_scheduler.h"
#include "pi/series_bounds.h"
#include "pi/wavefront.h"
#include "system/machine_facts.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

using row_pipeline::RowState;
using row_scheduler::Turn;

// The one place the limit of the 14-digit words is brought into range.
fast_words::Word WideLimit(const FastSeriesPolicy& policy)
{
    const fast_words::Word largest = fast_words::LargestDivisor(fast_words::WideDigits);
    return policy.wideLimit > 0 ? std::min(static_cast<fast_words::Word>(policy.wideLimit), largest)
                                : largest;
}

// An array of `count` default objects, or null when memory runs out.
template <class T> std::unique_ptr<T[]> MakeArray(int count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// The passes of the vector paths: the wavefront of their kernels.
class WavefrontPath {
public:
    using Thread = wavefront::Workspace;
    using Power = wavefront::RowPower;
    explicit WavefrontPath(const wavefront::Kernels& kernels)
        : kernels_(kernels)
    {
    }
    int Digits() const { return kernels_.digits; }
    int MostPassesAtOnce() const { return wavefront::Workspace::MaxPassesAtOnce; }
    bool Allocate(Thread& work, int n) const { return work.Allocate(n, kernels_); }
    bool Allocate(Power& power, int n) const { return power.Allocate(n, kernels_); }
    void Load(const GaussRow& row, Thread& work, Power& power) const
    {
        wavefront::LoadPower(row, work, power);
    }
    void Enter(const GaussRow& row, Thread& work) const { wavefront::EnterRow(row, work); }
    RowState Run(const Turn& turn, Power& power, Thread& work) const
    {
        return wavefront::EvaluatePasses({ turn.pass, kernels_, power }, turn.count, work);
    }
    std::int64_t* Finish(Thread& work) const { return wavefront::FinishSum(work); }

private:
    const wavefront::Kernels& kernels_;
};

// The passes of the portable path: a pair of terms each.
class PortablePath {
public:
    using Thread = FastRowWorkspace;
    using Power = FastRowPower;
    PortablePath(fast_words::Word wideLimit, int narrowestDigits)
        : wideLimit_(wideLimit)
        , narrowestDigits_(narrowestDigits)
    {
    }
    int Digits() const { return fast_words::WideDigits; }
    int MostPassesAtOnce() const { return 1; }
    bool Allocate(Thread& work, int n) const { return work.Allocate(n, narrowestDigits_); }
    bool Allocate(Power& power, int n) const { return power.Allocate(n, narrowestDigits_); }
    void Load(const GaussRow& row, Thread& work, Power& power) const
    {
        LoadFastRowPower(row, wideLimit_, work, power);
    }
    // The portable sums take the sign of each row as they go.
    void Enter(const GaussRow&, Thread&) const { }
    RowState Run(const Turn& turn, Power& power, Thread& work) const
    {
        assert(turn.count == 1);
        return EvaluateFastRowPass({ turn.pass, wideLimit_, power }, work);
    }
    std::int64_t* Finish(Thread& work) const { return FinishFastRowSum(work); }

private:
    fast_words::Word wideLimit_;
    int narrowestDigits_;
};

// A path's passes with their working memory, as the scheduler runs them:
// each thread's workspace and sum, and each row's power.
template <class Path> class PathPasses final : public row_scheduler::RowPasses {
public:
    PathPasses(const Path& path, const GaussRow* rows)
        : path_(path)
        , rows_(rows)
    {
    }

    // All of it at once, so that running out leaves the sum untouched.
    bool Allocate(int n, int threads, int rowCount)
    {
        work_ = MakeArray<typename Path::Thread>(threads);
        powers_ = MakeArray<typename Path::Power>(rowCount);
        finished_ = MakeArray<std::int64_t*>(threads);
        if (!work_ || !powers_ || !finished_)
            return false;
        for (int t = 0; t < threads; ++t) {
            finished_[t] = nullptr;
            if (!path_.Allocate(work_[t], n))
                return false;
        }
        for (int r = 0; r < rowCount; ++r) {
            if (!path_.Allocate(powers_[r], n))
                return false;
        }
        return true;
    }

    void Enter(int thread, int row) override { path_.Enter(rows_[row], work_[thread]); }
    RowState Run(int thread, const Turn& turn) override
    {
        if (turn.pass.pass == 0)
            path_.Load(turn.pass.row, work_[thread], powers_[turn.row]);
        return path_.Run(turn, powers_[turn.row], work_[thread]);
    }
    void Finish(int thread) override { finished_[thread] = path_.Finish(work_[thread]); }

    // The threads' sums, each in 0..B-1 a word, added word by word (at most
    // 256 of them: far within a 64-bit word), carried once and added into
    // `sum` (limbs 0..n).
    void AddSums(int n, int threads, LimbArray sum) const
    {
        const fast_words::WordLayout layout(n, path_.Digits());
        std::int64_t* total = finished_[0];
        for (int t = 1; t < threads; ++t) {
            if (const std::int64_t* words = finished_[t]) {
                for (int w = 0; w < layout.words; ++w)
                    total[w] += words[w];
            }
        }
        fast_words::Normalize(total, layout.words, layout.digits);
        layout.AddToLimbs(reinterpret_cast<const std::uint64_t*>(total), sum);
    }

private:
    Path path_;
    const GaussRow* rows_;
    std::unique_ptr<typename Path::Thread[]> work_;
    std::unique_ptr<typename Path::Power[]> powers_;
    std::unique_ptr<std::int64_t*[]> finished_;
};

// One evaluation's rows: `rowCount` (up to three) of them at last index n,
// on `threads` threads, added into `sum`.
struct RowsToRun {
    int n = 0;
    const GaussRow* rows = nullptr;
    int rowCount = 1;
    LimbArray sum = nullptr;
    int threads = 1;
};

// The rows on `path`'s passes, scheduled (pi/row_scheduler.h) on
// options.workers; each thread sums its own terms, and the sums are added
// once all rows are done (exact integers, so the order of the additions does
// not matter). The calling thread is one of the threads and reports each
// row, in order, as soon as it sees it done.
template <class Path>
SeriesOutcome EvaluateRows(const Path& path, const RowsToRun& run, const FastSeriesOptions& options,
    const FastSeriesPolicy& policy, const RowDoneCallback& rowDone, SeriesStats* stats,
    std::vector<int>* starts)
{
    assert(run.rowCount >= 1 && run.rowCount <= 3);
    PathPasses<Path> passes(path, run.rows);
    row_scheduler::Schedule schedule;
    schedule.n = run.n;
    schedule.rows = run.rows;
    schedule.rowCount = run.rowCount;
    schedule.threads = run.threads;
    schedule.processors = policy.processors > 0 ? policy.processors : LogicalProcessorCount();
    schedule.limbsPerPassInFlight = std::max(1, policy.limbsPerPassInFlight);
    schedule.passesAtOnce
        = run.threads > 1 ? std::clamp(policy.passesAtOnce, 1, path.MostPassesAtOnce()) : 1;
    schedule.starts = starts;
    row_scheduler::RowScheduler scheduler;
    if (!passes.Allocate(run.n, run.threads, run.rowCount) || !scheduler.Allocate(schedule))
        return SeriesOutcome::OutOfMemory;
    if (!scheduler.Run(passes, options.workers, rowDone, options.progress))
        return SeriesOutcome::Stopped;
    passes.AddSums(run.n, run.threads, run.sum);
    for (int r = 0; r < run.rowCount; ++r)
        stats[r] = scheduler.Stats(r);
    return SeriesOutcome::Done;
}

// The rows on `path`'s passes: the vector paths' kernels, or the portable
// pairs.
SeriesOutcome EvaluateRowsOn(FastPath path, const RowsToRun& run, const FastSeriesOptions& options,
    const FastSeriesPolicy& policy, const RowDoneCallback& rowDone, SeriesStats* stats,
    std::vector<int>* starts)
{
    if (path == FastPath::Automatic)
        return SeriesOutcome::NotHeld;
    if (const wavefront::Kernels* kernels = FastPathKernels(path))
        return EvaluateRows(WavefrontPath(*kernels), run, options, policy, rowDone, stats, starts);
    const fast_words::Word wideLimit = WideLimit(policy);
    int narrowest = fast_words::WideDigits;
    for (int r = 0; r < run.rowCount; ++r)
        narrowest = std::min(narrowest, PortableNarrowestDigits(run.n, run.rows[r], wideLimit));
    return EvaluateRows(
        PortablePath(wideLimit, narrowest), run, options, policy, rowDone, stats, starts);
}

} // namespace

int FastSeriesThreads(int requested, int n)
{
    if (requested <= 0)
        requested = n < series_tuning::SmallSeriesLimbs ? 1 : LogicalProcessorCount();
    return std::clamp(requested, 1, MaxFastSeriesThreads);
}

bool AllocateFastSeriesArrays(int digits, SeriesArrays& arrays)
{
    return AllocateSumArray(SeriesLastIndex(digits), arrays);
}

SeriesOutcome RunGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone,
    const FastSeriesOptions& options, std::array<SeriesStats, 3>* stats,
    const FastSeriesPolicy& policy)
{
    const RowsToRun run { arrays.n, GaussSeries, 3, arrays.sum,
        FastSeriesThreads(options.threads, arrays.n) };
    const FastPath path
        = FastPathForRows(options.path, arrays.n, GaussSeries, 3, WideLimit(policy));
    std::array<SeriesStats, 3> rowStats;
    const SeriesOutcome outcome
        = EvaluateRowsOn(path, run, options, policy, rowDone, rowStats.data(), nullptr);
    if (outcome == SeriesOutcome::Done && stats != nullptr)
        *stats = rowStats;
    return outcome;
}

bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone,
    const FastSeriesOptions& options, std::array<SeriesStats, 3>* stats,
    const FastSeriesPolicy& policy)
{
    return RunGaussSeries(arrays, rowDone, options, stats, policy) == SeriesOutcome::Done;
}

std::optional<SeriesStats> EvaluateArctanSeriesFast(int n, const GaussRow& row, LimbArray sum,
    const FastSeriesOptions& options, std::vector<int>* starts, const FastSeriesPolicy& policy)
{
    const FastPath path = FastPathForRows(options.path, n, &row, 1, WideLimit(policy));
    const RowsToRun run { n, &row, 1, sum, std::clamp(options.threads, 1, MaxFastSeriesThreads) };
    SeriesStats stats;
    if (EvaluateRowsOn(path, run, options, policy, {}, &stats, starts) != SeriesOutcome::Done)
        return std::nullopt;
    return stats;
}
