// The scheduling of an evaluation's threads, with passes that compute
// nothing: each pass of a row walks the row's words behind the pass before
// (PassDriver) and checks that the pass before has done every word it
// touches, on plain integers, so that a word read before its release is a
// failed check here and a data race under ThreadSanitizer. Whatever the
// threads, the processors, the rows' lengths, passes that stall or a stop,
// every pass of a row runs once, in order, after the one before, and the
// rows are reported in order on the calling thread.
#include "pi/row_scheduler.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using row_pipeline::RowState;
using row_scheduler::PassDriver;
using row_scheduler::PassWalk;
using row_scheduler::RowPasses;
using row_scheduler::RowScheduler;
using row_scheduler::Schedule;
using row_scheduler::Turn;

constexpr int Words = 96;
constexpr int EndlessRow = 1 << 30;

// Rows of `passes[r]` passes each: pass p of a row makes two terms and moves
// the start index to about (p + 1) n / passes; the last ends the row.
class CountingPasses final : public RowPasses {
public:
    CountingPasses(int n, const std::vector<int>& passes, int threads)
        : n_(n)
        , passes_(passes)
        , words_(passes.size(), std::vector<int>(Words, -1))
        , finished_(static_cast<std::size_t>(threads))
        , entered_(static_cast<std::size_t>(threads), -1)
    {
    }

    // Each pass of thread `thread` sleeps that long before its tests: the
    // thread lacks a processor, and the passes behind it wait.
    void Stall(int thread, std::chrono::microseconds time)
    {
        stallThread_ = thread;
        stall_ = time;
    }

    void Enter(int thread, int row) override { entered_[static_cast<std::size_t>(thread)] = row; }

    RowState Run(int thread, const Turn& turn) override
    {
        EXPECT_EQ(entered_[static_cast<std::size_t>(thread)], turn.row);
        RowState before = turn.pass.before;
        for (int i = 0; i < turn.count; ++i) {
            RowPass pass = turn.pass;
            pass.pass += i;
            if (before.ended) {
                // Passes after the row's last pass the end on.
                for (int j = i; j < turn.count; ++j)
                    pass.pipeline.Publish(turn.pass.pass + j, before);
                break;
            }
            before = RunPass(thread, turn.row, pass, before);
        }
        return before;
    }

    void Finish(int thread) override { ++finished_[static_cast<std::size_t>(thread)]; }

    int Finished(int thread) const { return finished_[static_cast<std::size_t>(thread)]; }
    int PassesRun() const { return passesRun_.load(); }

private:
    RowState RunPass(int thread, int r, const RowPass& pass, const RowState& before)
    {
        const int p = pass.pass;
        const int total = passes_[static_cast<std::size_t>(r)];
        EXPECT_EQ(before.stats.terms, 2 * p) << "row " << r << ": pass " << p << " out of turn";
        RowState after = before;
        after.stats.terms += 2;
        after.ended = p + 1 >= total;
        after.k = after.ended ? n_ : static_cast<int>(std::int64_t { p + 1 } * n_ / total);
        if (after.ended)
            after.stats.finalStart = n_;
        const auto test = [&] {
            if (thread == stallThread_)
                std::this_thread::sleep_for(stall_);
            if (std::vector<int>* starts = pass.pipeline.starts())
                starts->push_back(before.k);
            pass.pipeline.Publish(p, after);
        };
        std::vector<int>& words = words_[static_cast<std::size_t>(r)];
        const auto touch = [&](int from, int to) {
            for (int w = from; w < to; ++w) {
                EXPECT_EQ(words[static_cast<std::size_t>(w)], p - 1)
                    << "row " << r << ", word " << w;
                words[static_cast<std::size_t>(w)] = p;
            }
        };
        if (!pass.pipelined) {
            touch(0, Words);
            test();
            pass.pipeline.Release(p, Words);
        } else {
            // Its tests after its first words, then releases every few
            // words, going on with two once they are there: the blocks of
            // one pass end anywhere in those of the pass before.
            const PassWalk walk { 0, Words, Words, 3 + p % 5, 0, 0, 5 + p % 4, 2 };
            PassDriver driver(pass.pipeline, p, walk);
            driver.FollowLead(pass.threadsInRow);
            driver.Walk(test, touch);
        }
        if (after.ended)
            pass.pipeline.MarkDone();
        ++passesRun_;
        return after;
    }

    int n_;
    std::vector<int> passes_;
    std::vector<std::vector<int>> words_;
    std::vector<int> finished_;
    std::vector<int> entered_;
    std::atomic<int> passesRun_ { 0 };
    int stallThread_ = -1;
    std::chrono::microseconds stall_ { 0 };
};

struct ScheduleCase {
    const char* name;
    int threads;
    int processors;
    int passesAtOnce;
    std::vector<int> passes; // of each row
    int stallThread = -1;
};

// More threads than this machine has processors, whatever it has.
int ManyThreads()
{
    return std::clamp(static_cast<int>(2 * std::thread::hardware_concurrency() + 3), 9, 64);
}

const GaussRow* Rows()
{
    return GaussSeries;
}

Schedule MakeSchedule(const ScheduleCase& c, int n)
{
    Schedule schedule;
    schedule.n = n;
    schedule.rows = Rows();
    schedule.rowCount = static_cast<int>(c.passes.size());
    schedule.threads = c.threads;
    schedule.processors = c.processors;
    schedule.limbsPerPassInFlight = 1;
    schedule.passesAtOnce = c.passesAtOnce;
    return schedule;
}

TEST(RowSchedulerTest, EveryPassRunsOnceInOrderWhateverTheThreads)
{
    const int many = ManyThreads();
    const ScheduleCase cases[] = {
        { "one thread", 1, 1, 1, { 5, 40, 3 } },
        { "rows of very different lengths", 4, 4, 1, { 1, 300, 7 } },
        { "more threads than passes", 13, 13, 1, { 2, 3, 1 } },
        { "more threads than processors, all running", many, many, 1, { 200, 150, 90 } },
        { "threads waiting for one of two processors", many, 2, 1, { 60, 60, 60 } },
        { "passes taking turns on a thread", 5, 5, 3, { 31, 64, 2 } },
        { "a thread that stalls", 6, 6, 1, { 80, 40, 20 }, 2 },
        { "a stalling thread among threads waiting for processors", 7, 3, 2, { 50, 50, 9 }, 1 },
        { "one row", 5, 5, 1, { 120 } },
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = 1000;
        CountingPasses passes(n, c.passes, c.threads);
        if (c.stallThread >= 0)
            passes.Stall(c.stallThread, std::chrono::microseconds(300));
        RowScheduler scheduler;
        ASSERT_TRUE(scheduler.Allocate(MakeSchedule(c, n)));
        std::vector<int> reported;
        const std::thread::id caller = std::this_thread::get_id();
        const RowDoneCallback rowDone = [&](int row) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            reported.push_back(row);
        };
        WorkerThreads workers;
        ASSERT_TRUE(scheduler.Run(passes, &workers, rowDone, {}));
        std::vector<int> rows;
        int total = 0;
        for (int r = 0; r < static_cast<int>(c.passes.size()); ++r) {
            rows.push_back(r);
            total += c.passes[static_cast<std::size_t>(r)];
            EXPECT_EQ(scheduler.Stats(r).terms, 2 * c.passes[static_cast<std::size_t>(r)]);
            EXPECT_EQ(scheduler.Stats(r).finalStart, n);
        }
        EXPECT_EQ(reported, rows);
        EXPECT_EQ(passes.PassesRun(), total);
        for (int t = 0; t < c.threads; ++t)
            EXPECT_EQ(passes.Finished(t), 1) << "thread " << t;
    }
}

// One row's start indices reach the list in the order of its passes, on
// any number of threads.
TEST(RowSchedulerTest, StartIndicesArriveInTheOrderOfThePasses)
{
    for (const int threads : { 1, 3, ManyThreads() }) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const int n = 500;
        const ScheduleCase c { "", threads, threads, 1, { 250 } };
        CountingPasses passes(n, c.passes, threads);
        std::vector<int> starts;
        Schedule schedule = MakeSchedule(c, n);
        schedule.starts = &starts;
        RowScheduler scheduler;
        ASSERT_TRUE(scheduler.Allocate(schedule));
        ASSERT_TRUE(scheduler.Run(passes, nullptr, {}, {}));
        ASSERT_EQ(starts.size(), 250u);
        for (int p = 0; p < 250; ++p)
            EXPECT_EQ(starts[static_cast<std::size_t>(p)], p * n / 250) << "pass " << p;
    }
}

// Rows that never end: only the stop ends the evaluation. The progress is
// told on the calling thread with shares from 0 to 1; once it asks to stop,
// the passes under way run to their ends, every thread finishes, and Run
// says it stopped. On more threads than processors, and fewer processors.
TEST(RowSchedulerTest, AStopInTheMiddleEndsEvenRowsThatNeverEnd)
{
    for (const auto& [threads, processors] :
        { std::pair { 1, 1 }, std::pair { ManyThreads(), ManyThreads() }, std::pair { 8, 3 } }) {
        SCOPED_TRACE(testing::Message() << threads << " threads, " << processors << " processors");
        const ScheduleCase c { "", threads, processors, 1, { EndlessRow, EndlessRow, EndlessRow } };
        CountingPasses passes(1 << 20, c.passes, threads);
        Schedule schedule = MakeSchedule(c, 1 << 20);
        schedule.progressInterval = 0;
        RowScheduler scheduler;
        ASSERT_TRUE(scheduler.Allocate(schedule));
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<double> shares;
        const ProgressCallback progress = [&](const SeriesProgress& p) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_GE(p.shareDone, 0.0);
            EXPECT_LE(p.shareDone, 1.0);
            shares.push_back(p.shareDone);
            return shares.size() < 5;
        };
        bool reported = false;
        EXPECT_FALSE(scheduler.Run(
            passes, nullptr, [&](int) { reported = true; }, progress));
        EXPECT_EQ(shares.size(), 5u);
        EXPECT_FALSE(reported);
        for (int t = 0; t < threads; ++t)
            EXPECT_EQ(passes.Finished(t), 1) << "thread " << t;
    }
}

} // namespace
