// The threads kept for the evaluations: every index of a run runs once, the
// first on the calling thread; the threads of one run serve the next; runs of
// one touch nothing shared and may run at once.
#include "system/worker_threads.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(WorkerThreadsTest, EveryIndexRunsOnceAndTheThreadsServeTheNextRuns)
{
    WorkerThreads workers;
    const std::thread::id caller = std::this_thread::get_id();
    int most = 1;
    // More threads than processors, fewer after more, and back.
    for (const int count : { 3, 13, 2, 1, 8, 13, 5 }) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        std::vector<std::thread::id> ids(static_cast<std::size_t>(count));
        workers.Run(count, [&](int index) {
            ASSERT_GE(index, 0);
            ASSERT_LT(index, count);
            runs[static_cast<std::size_t>(index)].fetch_add(1);
            ids[static_cast<std::size_t>(index)] = std::this_thread::get_id();
        });
        for (int index = 0; index < count; ++index)
            EXPECT_EQ(runs[static_cast<std::size_t>(index)].load(), 1) << index;
        EXPECT_EQ(ids[0], caller);
        for (int index = 1; index < count; ++index)
            EXPECT_NE(ids[static_cast<std::size_t>(index)], caller) << index;
        most = std::max(most, count);
        // Threads only for the largest run so far: none started again.
        EXPECT_EQ(workers.Started(), most - 1);
    }
}

// Indices that wait for each other: every one runs on a thread of its own at
// the same time, and a run returns only once all of them have returned.
TEST(WorkerThreadsTest, TheIndicesRunAtOnceAndTheRunWaitsForAll)
{
    WorkerThreads workers;
    constexpr int Count = 12;
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> arrived { 0 };
        std::atomic<int> left { 0 };
        workers.Run(Count, [&](int) {
            arrived.fetch_add(1);
            while (arrived.load() < Count)
                std::this_thread::yield();
            left.fetch_add(1);
        });
        EXPECT_EQ(left.load(), Count);
    }
}

TEST(WorkerThreadsTest, RunsOfOneRunOnTheirCallersAtOnce)
{
    WorkerThreads workers;
    workers.Run(4, [](int) {});
    constexpr int Callers = 8;
    std::atomic<int> ran { 0 };
    std::vector<std::thread> callers;
    for (int c = 0; c < Callers; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const std::thread::id self = std::this_thread::get_id();
                workers.Run(1, [&](int index) {
                    EXPECT_EQ(index, 0);
                    EXPECT_EQ(std::this_thread::get_id(), self);
                    ran.fetch_add(1);
                });
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(ran.load(), Callers * 200);
    EXPECT_EQ(workers.Started(), 3);
}

} // namespace
