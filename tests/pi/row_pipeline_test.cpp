// The waits of a row's passes: a pass that waits for the one before it to
// get ahead (FollowAtLead) chose that wait, and a wait that blocks there must
// not count as the pass before having had no processor. An evaluation takes
// such passes as a sign to run fewer threads, so counting them left long
// rows, whose lead takes milliseconds to open, to a few threads. And a pass
// wakes the thread blocked on its mark only once the mark reaches what that
// thread waits for: no wake may be lost on the way.
#include "pi/row_pipeline.h"
#include "pi/row_scheduler.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using row_pipeline::RowPipeline;
using row_pipeline::RowState;

// Far longer than a wait spins before it blocks, and than a busy machine
// keeps the waiting thread from reaching its wait.
constexpr auto ReleaseDelay = std::chrono::milliseconds(300);

// Pass `pass` - 1 published and releases `mark` words after ReleaseDelay,
// on a thread of its own, while `wait` waits for them as pass `pass`.
template <class Wait> void ReleaseLate(RowPipeline& pipeline, int pass, int mark, Wait wait)
{
    pipeline.Publish(pass - 1, RowState {});
    EXPECT_EQ(pipeline.TakePasses(1), pass);
    pipeline.StateBefore(pass);
    std::atomic<bool> releasing { false };
    std::thread before([&] {
        std::this_thread::sleep_for(ReleaseDelay);
        releasing.store(true);
        pipeline.Release(pass - 1, mark);
    });
    EXPECT_GE(wait(), mark);
    EXPECT_TRUE(releasing.load());
    before.join();
}

TEST(RowPipelineTest, AWaitForTheLeadIsNotABlockedPass)
{
    RowPipeline pipeline;
    ASSERT_TRUE(pipeline.Allocate(4, 1, nullptr));
    EXPECT_EQ(pipeline.TakePasses(1), 0);
    // Four threads over words 0..1000: the pass follows 125 words behind.
    ReleaseLate(
        pipeline, 1, 125, [&] { return row_scheduler::FollowAtLead(pipeline, 1, 0, 1000, 4); });
    EXPECT_FALSE(pipeline.Blocked(1));
    // A wait of the same length for the words themselves does count.
    ReleaseLate(pipeline, 2, 40, [&] { return pipeline.WaitForUpstream(2, 40); });
    EXPECT_TRUE(pipeline.Blocked(2));
}

// The pass before releases its words in small steps, some of them after
// the waiting thread has blocked, past what it waits for and onto the end:
// the thread sees each mark it waits for, once the mark has reached it.
TEST(RowPipelineTest, AThreadBlockedOnAMarkWakesOnceTheMarkReachesItsTarget)
{
    RowPipeline pipeline;
    ASSERT_TRUE(pipeline.Allocate(2, 1, nullptr));
    constexpr int Words = 2000;
    for (int pass = 1; pass <= 8; ++pass) {
        SCOPED_TRACE(pass);
        pipeline.Publish(pass - 1, RowState {});
        ASSERT_EQ(pipeline.TakePasses(1), pass - 1);
        std::atomic<int> released { 0 };
        std::thread before([&] {
            for (int mark = 10; mark <= Words; mark += 10) {
                if (mark % 500 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                released.store(mark);
                pipeline.Release(pass - 1, mark);
            }
        });
        // Targets between the steps, on a step, and the end.
        for (const int target : { 5, 495, 500, 1234, Words }) {
            const int seen = pass % 2 == 0 ? pipeline.WaitForUpstream(pass, target)
                                           : pipeline.WaitForLead(pass, target);
            EXPECT_GE(seen, target);
            EXPECT_GE(released.load(), target);
        }
        before.join();
    }
}

} // namespace
