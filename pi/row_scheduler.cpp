#include "pi/row_scheduler.h"

#include "pi/series_bounds.h"
#include "pi/series_tuning.h"
#include "system/thread_wait.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace row_scheduler {

namespace {

    // A row's work for a given number of limbs left, up to a factor that all
    // rows share: each term leaves log x^2 more digits of the power zero.
    double RowShare(const GaussRow& row)
    {
        return 1 / std::log(static_cast<double>(row.divisor));
    }

} // namespace

RunPermits::RunPermits(int count)
    : free_(count)
{
}

void RunPermits::Acquire()
{
    for (;;) {
        int v = free_.load(std::memory_order_acquire);
        while (v > 0) {
            if (free_.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) {
                running_.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        row_pipeline::WaitAtLeast(free_, 1, sleepers_);
    }
}

void RunPermits::Release()
{
    running_.fetch_sub(1, std::memory_order_relaxed);
    free_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0)
        WakeAllWaiting(free_);
}

bool RunPermits::Retire()
{
    int running = running_.load(std::memory_order_relaxed);
    while (running > 1) {
        if (running_.compare_exchange_weak(running, running - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

// What a thread weighs its choice of row by, read once for a choice: each
// row's work left and the threads its limbs left keep busy.
struct RowScheduler::RowLoads {
    std::array<double, 3> work {};
    std::array<int, 3> threads {};
};

bool RowScheduler::Allocate(const Schedule& schedule)
{
    schedule_ = schedule;
    const auto rows = static_cast<std::size_t>(schedule.rowCount);
    pipelines_.reset(new (std::nothrow) RowPipeline[rows]);
    if (!pipelines_)
        return false;
    for (int r = 0; r < schedule.rowCount; ++r) {
        if (!pipelines_[static_cast<std::size_t>(r)].Allocate(
                schedule.threads, schedule.passesAtOnce, schedule.starts)) {
            pipelines_.reset();
            return false;
        }
        rowTerms_[static_cast<std::size_t>(r)]
            = static_cast<double>(series_bounds::RowTermsBound(schedule.n, schedule.rows[r]));
    }
    permits_.emplace(schedule.processors);
    return true;
}

bool RowScheduler::Run(RowPasses& passes, WorkerThreads* workers, const RowDoneCallback& rowDone,
    const ProgressCallback& progress)
{
    rowDone_ = &rowDone;
    progress_ = &progress;
    nextProgress_ = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(schedule_.progressInterval));
    // The calling thread runs from the start: it reports the rows.
    permits_->Acquire();
    // A thread that the system does not start leaves its share to the
    // others: the passes go to whoever takes them. The calling thread, once
    // it has no more passes to take, reports the rows as they end.
    WorkerThreads ownWorkers;
    (workers != nullptr ? *workers : ownWorkers).Run(schedule_.threads, [&](int t) {
        RunThread(passes, t);
        if (t != 0 || stopped_.load())
            return;
        for (int r = 0; r < schedule_.rowCount; ++r)
            pipelines_[static_cast<std::size_t>(r)].WaitUntilDone();
        ReportReady();
    });
    return !stopped_.load();
}

void RowScheduler::RunThread(RowPasses& passes, int t)
{
    if (t != 0)
        permits_->Acquire();
    int blockedPasses = 0;
    Exit exit = Exit::RowOver;
    while (exit != Exit::Retired && !stopped_.load()) {
        const int r = ChooseRow(t);
        if (r < 0)
            break;
        exit = RunRow(passes, t, r, blockedPasses);
        if (exit != Exit::Left)
            inRow_[static_cast<std::size_t>(r)].fetch_sub(1);
    }
    passes.Finish(t);
    // A thread that retired keeps its leave, so that none takes its place.
    if (exit != Exit::Retired)
        permits_->Release();
}

RowScheduler::Exit RowScheduler::RunRow(RowPasses& passes, int t, int r, int& blockedPasses)
{
    RowPipeline& pipeline = pipelines_[static_cast<std::size_t>(r)];
    const int count = schedule_.passesAtOnce;
    const bool pipelined = schedule_.threads > 1;
    for (bool entered = false; !stopped_.load();) {
        const int pass = pipeline.TakePasses(count);
        const RowState before = pipeline.StateBefore(pass);
        if (before.ended) {
            // Passes after the row's last: they pass the end on to the
            // thread that takes the next ones.
            for (int i = 0; i < count; ++i)
                pipeline.Publish(pass + i, before);
            rowOver_[static_cast<std::size_t>(r)].store(true);
            return Exit::RowOver;
        }
        if (!entered) {
            passes.Enter(t, r);
            entered = true;
        }
        const Turn turn { r, count,
            { schedule_.rows[r], pipeline, pass, before, pipelined,
                inRow_[static_cast<std::size_t>(r)].load() } };
        const auto began = std::chrono::steady_clock::now();
        const RowState after = passes.Run(t, turn);
        Record(r, turn, after,
            std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now() - began)
                .count());
        if (t == 0) {
            ReportReady();
            TellProgress();
        }
        // Passes that had to wait, one after the other, for one whose thread
        // had no processor: one thread fewer, unless this one reports.
        blockedPasses = pipeline.Blocked(pass) ? blockedPasses + 1 : 0;
        if (t != 0 && blockedPasses >= series_tuning::RetireAfterBlockedPasses
            && permits_->Retire())
            return Exit::Retired;
        if (t != 0 && LeaveRow(r))
            return Exit::Left;
    }
    return Exit::Stopped;
}

void RowScheduler::Record(int r, const Turn& turn, const RowState& after, std::int64_t nanoseconds)
{
    const auto i = static_cast<std::size_t>(r);
    clocks_[i].nanoseconds.fetch_add(nanoseconds);
    clocks_[i].passLimbs.fetch_add(
        std::int64_t { turn.count } * (schedule_.n + 1 - turn.pass.before.k));
    if (after.ended)
        last_[i] = after;
    std::atomic<int>& made = termsMade_[i];
    for (int seen = made.load();
         seen < after.stats.terms && !made.compare_exchange_weak(seen, after.stats.terms);) { }
}

RowScheduler::RowLoads RowScheduler::Loads() const
{
    RowLoads loads;
    bool measured = true;
    std::array<double, 3> perLimb {};
    for (int r = 0; r < schedule_.rowCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const std::int64_t limbs = clocks_[i].passLimbs.load();
        measured = measured && (rowOver_[i].load() || limbs > 0);
        perLimb[i] = static_cast<double>(clocks_[i].nanoseconds.load())
            / static_cast<double>(std::max<std::int64_t>(1, limbs));
    }
    for (int r = 0; r < schedule_.rowCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const int left = schedule_.n + 1 - pipelines_[i].Front();
        loads.threads[i]
            = std::max(1, left / (schedule_.passesAtOnce * schedule_.limbsPerPassInFlight));
        loads.work[i] = static_cast<double>(left) * left * RowShare(schedule_.rows[r])
            * (measured ? perLimb[i] : 1.0);
    }
    return loads;
}

// The row with the most work left for the threads in it and one more, among
// those that keep one more busy; thread 0, which reports the rows and the
// progress, stays to the last row's end. -1 once every row is over.
int RowScheduler::ChooseRow(int t)
{
    const RowLoads loads = Loads();
    int best = -1;
    double bestShare = 0;
    for (int r = 0; r < schedule_.rowCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const int in = inRow_[i].load();
        if (rowOver_[i].load() || (t != 0 && in >= loads.threads[i]))
            continue;
        const double share = loads.work[i] / (in + 1);
        if (best < 0 || share > bestShare) {
            best = r;
            bestShare = share;
        }
    }
    if (best >= 0)
        inRow_[static_cast<std::size_t>(best)].fetch_add(1);
    return best;
}

// Whether the calling thread, one of those in row r, leaves it: when the row
// has more threads than it keeps busy, or when, one thread fewer, it would
// still end well before another row with one more (never the last).
bool RowScheduler::LeaveRow(int r)
{
    const auto own = static_cast<std::size_t>(r);
    std::atomic<int>& in = inRow_[own];
    int v = in.load();
    if (v <= 1)
        return false;
    const RowLoads loads = Loads();
    while (v > 1) {
        bool leave = v > loads.threads[own];
        const double after = loads.work[own] / (v - 1);
        for (int b = 0; b < schedule_.rowCount && !leave; ++b) {
            const auto i = static_cast<std::size_t>(b);
            const int inB = inRow_[i].load();
            leave = b != r && !rowOver_[i].load() && inB < loads.threads[i]
                && after * series_tuning::RebalanceMargin < loads.work[i] / (inB + 1);
        }
        if (!leave)
            return false;
        if (in.compare_exchange_weak(v, v - 1))
            return true;
    }
    return false;
}

// Reports, on the calling thread, every row whose predecessors are done.
void RowScheduler::ReportReady()
{
    while (
        reported_ < schedule_.rowCount && pipelines_[static_cast<std::size_t>(reported_)].Done()) {
        if (*rowDone_)
            (*rowDone_)(reported_);
        ++reported_;
    }
}

void RowScheduler::TellProgress()
{
    using Clock = std::chrono::steady_clock;
    if (!*progress_ || Clock::now() < nextProgress_)
        return;
    SeriesProgress report;
    double done = 0;
    double whole = 0;
    for (int r = 0; r < schedule_.rowCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        // A term's work is the words from its start index on, which shrink
        // about evenly from term to term.
        const double left = std::max(0.0, 1 - termsMade_[i].load() / rowTerms_[i]);
        report.rowShares[i] = pipelines_[i].Done() ? 1.0 : 1 - left * left;
        done += rowTerms_[i] * report.rowShares[i];
        whole += rowTerms_[i];
    }
    report.shareDone = whole > 0 ? done / whole : 1;
    if (!(*progress_)(report))
        stopped_.store(true);
    nextProgress_ = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(schedule_.progressInterval));
}

int FollowAtLead(RowPipeline& pipeline, int pass, int from, int end, int threads)
{
    const int lead = threads > 1 ? (end - from) / (series_tuning::LeadShare * threads) : 0;
    return pipeline.WaitForLead(pass, std::min(end, from + lead));
}

PassDriver::PassDriver(
    RowPipeline& pipeline, int pass, const PassWalk& walk, bool interleaved, bool localUpstream)
    : pipeline_(pipeline)
    , pass_(pass)
    , walk_(walk)
    , interleaved_(interleaved)
    , localUpstream_(localUpstream)
{
}

void PassDriver::FollowLead(int threadsInRow)
{
    if (pass_ > 0)
        upstream_ = FollowAtLead(pipeline_, pass_, walk_.from, walk_.end, threadsInRow);
}

int PassDriver::Allowed() const
{
    // The words from `end` on are zero and never written.
    return upstream_ >= walk_.end ? walk_.steps : upstream_ - walk_.from - walk_.readAhead;
}

int PassDriver::Next(int made, bool tested)
{
    // The tests come first, for they publish the state that begins the next
    // pass's mark.
    if (tested)
        pipeline_.Release(pass_, walk_.from + made - walk_.lag);
    if (made >= walk_.steps)
        return walk_.steps;
    // Passes that share a thread take turns after every block.
    if (interleaved_ && tested && made >= resumedAt_ + walk_.blockSteps)
        return made;
    int stop = std::min(walk_.steps, made + walk_.blockSteps);
    if (!tested)
        stop = std::min(stop, walk_.headSteps);
    // The pass goes on as far as the words released by the pass before
    // allow, and waits only when that is less than the fewest steps.
    const int least = std::min(stop, made + walk_.minimumSteps);
    if (Allowed() < least && localUpstream_) {
        // The pass before runs on this thread: it goes on first.
        upstream_ = pipeline_.Upstream(pass_);
        if (Allowed() < least)
            return made;
    }
    if (Allowed() < least)
        upstream_ = pipeline_.WaitForUpstream(
            pass_, std::min(walk_.end, walk_.from + least + walk_.readAhead));
    return std::min(stop, Allowed());
}

} // namespace row_scheduler
