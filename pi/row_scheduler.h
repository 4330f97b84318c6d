// How the threads of an evaluation share the passes of its rows, whatever
// the passes compute: which row a thread takes its passes from, when it
// leaves that row for another or leaves the evaluation, how many threads run
// at once, how a pass follows the one before it through the words, and the
// progress and stop of the whole. A path's passes (the portable pairs of
// pi/fast_row.h, the wavefront of pi/wavefront.h) implement RowPasses; the
// scheduler calls them on the threads it runs.
//
// The rows run beside each other, each thread taking passes of one row until
// that row ends or it leaves it. A row's work left is about the square of its
// limbs left (each pass is shorter by the limbs its terms leave zero) over
// log x^2 (the limbs they leave), times what a pass has taken for each limb
// in that row so far (the rows' kernels differ), once every row has run a
// pass. A thread takes the row with the most work left for the threads
// already in it and one more, so that the rows end at about the same time;
// and a row takes no more threads than its limbs left keep busy, for a pass
// follows the one before a block of words behind it.
#pragma once

#include "pi/gauss_series.h"
#include "pi/row_pass.h"
#include "pi/row_pipeline.h"
#include "pi/series_progress.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class WorkerThreads;

namespace row_scheduler {

using row_pipeline::RowPipeline;
using row_pipeline::RowState;

// One turn of a thread in a row: `count` consecutive passes from pass.pass
// on, taking turns block by block (more than one only when pipelined).
struct Turn {
    int row = 0;
    int count = 1;
    RowPass pass;
};

// What the scheduler asks of a path's passes. Each call is made on the
// thread it names, and the calls for one thread come one after the other.
class RowPasses {
public:
    // Thread `thread` is about to run its first turn in row `row` since it
    // took that row.
    virtual void Enter(int thread, int row) = 0;
    // Runs the turn's passes (the row's power loaded by pass 0): each
    // publishes the row's state after it and releases its words through
    // turn.pass.pipeline, the row's last pass marks the row done, and passes
    // after the last pass the end on. Returns the state after the last pass
    // that ran.
    virtual RowState Run(int thread, const Turn& turn) = 0;
    // Thread `thread` runs no more passes in this evaluation.
    virtual void Finish(int thread) = 0;

protected:
    ~RowPasses() = default;
};

// What an evaluation's threads are to run.
struct Schedule {
    // The last limb index: a row's limbs left are n + 1 less its start index.
    int n = 0;
    const GaussRow* rows = nullptr;
    int rowCount = 1; // 1 to 3
    int threads = 1;
    // The most threads that run passes at once (FastSeriesPolicy::processors,
    // resolved).
    int processors = 1;
    int limbsPerPassInFlight = 1;
    // Consecutive passes a thread runs at once, already within what the
    // path allows (one on one thread).
    int passesAtOnce = 1;
    // Receives the start index of every term, in order; null: none.
    std::vector<int>* starts = nullptr;
    // The seconds between two calls of the progress callback, at least.
    double progressInterval = ProgressIntervalSeconds;
};

// Leave to run for at most `count` threads at once: the others wait,
// blocked, until one of them ends. A thread may also give its leave up for
// good, while another one runs (Retire): when the processors are fewer than
// the threads that run, because other programs keep some of them busy, a
// pass whose thread has no processor holds up every pass behind it, and
// fewer threads go faster.
class RunPermits {
public:
    explicit RunPermits(int count);
    void Acquire();
    void Release();
    // Whether the calling thread, which holds leave, gave it up for good: not
    // when it is the last that runs.
    bool Retire();

private:
    std::atomic<int> free_;
    std::atomic<int> sleepers_ { 0 };
    std::atomic<int> running_ { 0 };
};

// The threads of one evaluation over its rows.
class RowScheduler {
public:
    // False, with nothing allocated, when memory runs out.
    bool Allocate(const Schedule& schedule);

    // Runs every pass of every row on schedule.threads threads: the calling
    // thread (thread 0) and those of `workers` (null: threads of its own,
    // ended before it returns). Thread 0 stays to the last row's end; it
    // reports each row, in order, to `rowDone` as soon as the rows up to it
    // are done, and tells `progress` about every schedule.progressInterval,
    // between its passes. Once `progress` asks to stop, no thread takes
    // another pass, those under way run to their ends (so that no pass waits
    // for one that nobody runs), and Run returns false.
    bool Run(RowPasses& passes, WorkerThreads* workers, const RowDoneCallback& rowDone,
        const ProgressCallback& progress);

    // Row r's stats after a Run that returned true.
    const SeriesStats& Stats(int row) const { return last_[static_cast<std::size_t>(row)].stats; }

private:
    struct RowLoads;
    // What a thread's passes in a row ended with.
    enum class Exit { RowOver, Left, Retired, Stopped };

    void RunThread(RowPasses& passes, int t);
    Exit RunRow(RowPasses& passes, int t, int r, int& blockedPasses);
    void Record(int r, const Turn& turn, const RowState& after, std::int64_t nanoseconds);
    RowLoads Loads() const;
    int ChooseRow(int t);
    bool LeaveRow(int r);
    void ReportReady();
    void TellProgress();

    Schedule schedule_;
    std::unique_ptr<RowPipeline[]> pipelines_;
    std::optional<RunPermits> permits_;
    std::array<RowState, 3> last_ {};
    std::array<std::atomic<int>, 3> inRow_ {};
    std::array<std::atomic<bool>, 3> rowOver_ {};
    // The terms each row has made so far: the most that any of its passes
    // has published.
    std::array<std::atomic<int>, 3> termsMade_ {};
    std::array<double, 3> rowTerms_ {};
    // Each row's clock on a cache line of its own: the threads of a row add
    // to it after every turn.
    struct alignas(64) RowClock {
        std::atomic<std::int64_t> nanoseconds { 0 };
        std::atomic<std::int64_t> passLimbs { 0 };
    };
    std::array<RowClock, 3> clocks_;
    std::atomic<bool> stopped_ { false };
    // Thread 0's alone.
    const RowDoneCallback* rowDone_ = nullptr;
    const ProgressCallback* progress_ = nullptr;
    std::chrono::steady_clock::time_point nextProgress_;
    int reported_ = 0;
};

// How a pass walks through the words of its row, in the steps of its sweep.
struct PassWalk {
    int from = 0; // the pass's first word
    int end = 0; // one past its last word: the mark of the whole pass
    int steps = 0;
    int headSteps = 0; // the steps after which its zero-limb tests are made
    int readAhead = 0; // step s reads the power's word from + s + readAhead
    int lag = 0; // after s steps, the words below from + s - lag are done
    int blockSteps = 1; // the steps between two releases
    // The fewest steps the pass goes on with once the words allow, rather
    // than wait for more.
    int minimumSteps = 1;
};

// Where a thread's first pass after the pass of another thread begins: once
// that one has gone 1 / (LeadShare threads) of the words from..end ahead
// (`threads` those that take passes of the row, series_tuning.h). Passes
// that follow each other closely wait for each other whenever one of them is
// held up a moment, and the next pass waits for them all; passes spread over
// the words leave each other room for that. At long lengths the lead takes
// milliseconds to open, longer than a wait spins, so the wait blocks without
// saying anything of the thread before (RowPipeline::WaitForLead). Returns
// the mark then released (see RowPipeline::WaitForUpstream).
int FollowAtLead(RowPipeline& pipeline, int pass, int from, int end, int threads);

// One pass on a pipeline through its words, a block at a time behind the pass
// before, for every path: the releases of its words, its waits for those of
// the pass before, and its turns with the passes that share its thread.
class PassDriver {
public:
    // `interleaved`: the pass shares its thread with the next passes of its
    // row and leaves off after every block, so that they follow it on the
    // same processor; `localUpstream`: the pass before runs on this thread,
    // and this one never waits for it but leaves off too.
    PassDriver(RowPipeline& pipeline, int pass, const PassWalk& walk, bool interleaved = false,
        bool localUpstream = false);

    // Before the first step: waits for the lead (FollowAtLead), unless the
    // pass is its row's first.
    void FollowLead(int threadsInRow);
    // The pass before has released all its words.
    void UpstreamDone() { upstream_ = walk_.end; }
    // The pass takes up its work again at step `made`.
    void Resume(int made) { resumedAt_ = made; }

    // After `made` steps, its zero-limb tests published or not: releases the
    // words done (once tested) and returns the step up to which the pass may
    // go on, waiting for the words of the pass before where they allow fewer
    // than the fewest steps; `made` to leave off for now, walk.steps at its
    // end.
    int Next(int made, bool tested);

    // The whole pass on a pass that sweeps its words itself: sweep(s, t)
    // makes steps s..t-1 of each stretch that the words allow, and test()
    // makes and publishes its zero-limb tests once the head is done.
    template <class Test, class Sweep> void Walk(const Test& test, const Sweep& sweep)
    {
        bool tested = false;
        for (int made = 0;;) {
            if (!tested && made >= walk_.headSteps) {
                test();
                tested = true;
            }
            const int stop = Next(made, tested);
            if (made >= walk_.steps)
                return;
            sweep(made, stop);
            made = stop;
        }
    }

private:
    // The steps that the words released by the pass before allow.
    int Allowed() const;

    RowPipeline& pipeline_;
    int pass_;
    PassWalk walk_;
    bool interleaved_;
    bool localUpstream_;
    int upstream_ = 0;
    int resumedAt_ = 0;
};

} // namespace row_scheduler
