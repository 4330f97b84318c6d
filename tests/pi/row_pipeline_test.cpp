// The waits of a row's passes: a pass that waits for the one before it to
// get ahead (FollowAtLead) chose that wait, and a wait that blocks there must
// not count as the pass before having had no processor. An evaluation takes
// such passes as a sign to run fewer threads, so counting them left long
// rows, whose lead takes milliseconds to open, to a few threads.
#include "pi/row_pipeline.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using row_pipeline::RowPipeline;
using row_pipeline::RowState;

// Far longer than a wait spins before it blocks.
constexpr auto ReleaseDelay = std::chrono::milliseconds(100);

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
        pipeline, 1, 125, [&] { return row_pipeline::FollowAtLead(pipeline, 1, 0, 1000, 4); });
    EXPECT_FALSE(pipeline.Blocked(1));
    // A wait of the same length for the words themselves does count.
    ReleaseLate(pipeline, 2, 40, [&] { return pipeline.WaitForUpstream(2, 40); });
    EXPECT_TRUE(pipeline.Blocked(2));
}

} // namespace
