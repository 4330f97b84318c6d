// What a thread that waits for a group runs meanwhile: the tasks of the group
// and of the groups spawned from within them, never another group's (which
// would keep the waiter's caller waiting for as long as that task lasts).
#include "pi/task_pool.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

TEST(TaskPool, AWaiterLeavesTheTasksOfOtherGroupsQueued)
{
    TaskPool pool;
    TaskPool::Group other, mine;
    bool otherRan = false, mineRan = false;
    pool.Spawn(mine, [&] { mineRan = true; });
    // The latest queued, which a waiter takes first among its own.
    pool.Spawn(other, [&] { otherRan = true; });
    // No thread serves the pool: the waiter is the only one to run anything.
    pool.Wait(mine);
    EXPECT_TRUE(mineRan);
    EXPECT_FALSE(otherRan);
    pool.Wait(other);
    EXPECT_TRUE(otherRan);
}

TEST(TaskPool, AWaiterRunsTheTasksSpawnedFromWithinItsGroup)
{
    TaskPool pool;
    std::mutex mutex;
    std::condition_variable changed;
    bool outerStarted = false, innerRan = false, innerInTime = false;
    TaskPool::Group mine;
    // The outer task is taken by the serving thread (the waiter does not
    // wait before it has started); it spawns an inner task and then only
    // waits for it to have run, without the pool: the waiter must run it.
    pool.Spawn(mine, [&] {
        TaskPool::Group inner;
        pool.Spawn(inner, [&] {
            std::lock_guard lock(mutex);
            innerRan = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        outerStarted = true;
        changed.notify_all();
        innerInTime = changed.wait_for(lock, std::chrono::seconds(30), [&] { return innerRan; });
        lock.unlock();
        pool.Wait(inner);
    });
    std::thread server([&] { pool.Serve(); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return outerStarted; });
    }
    pool.Wait(mine);
    pool.Finish();
    server.join();
    EXPECT_TRUE(innerInTime);
}

} // namespace
