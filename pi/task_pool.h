// Fork and join over the threads of one evaluation: a task spawns the parts
// it can hand to other threads into a group, works on, and waits for the
// group, running queued tasks while it waits. The binary splitting's
// subtrees and the parts of its large products are such tasks.
//
// One queue for all threads under one lock: the tasks are coarse (a subtree
// of thousands of terms, a product of many thousand limbs), so the lock is
// taken a few thousand times an evaluation. A waiting thread that finds the
// queue empty blocks until a task is queued or one of its group ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class TaskPool {
public:
    // The tasks spawned into one group, waited for together.
    class Group {
    public:
        Group() = default;
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        friend class TaskPool;
        int pending_ = 0; // under the pool's lock
    };

    TaskPool() = default;
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues `task` in `group`. A task that cannot be queued (no memory for
    // the queue's entry) runs at once on the calling thread instead.
    void Spawn(Group& group, std::function<void()> task);

    // Returns once every task of `group` has returned, running queued tasks
    // (the latest first) meanwhile.
    void Wait(Group& group);

    // What a thread of the evaluation runs: queued tasks (the earliest
    // first: the largest parts of the work) until Finish.
    void Serve();

    // Ends every Serve once the queue is empty.
    void Finish();

    // Whether a task ended by an exception (memory refused for its own
    // pieces): what it was to compute is incomplete.
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }

private:
    struct Entry {
        std::function<void()> task;
        Group* group;
    };
    void RunEntry(Entry& entry, std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> queue_;
    bool finished_ = false;
    std::atomic<bool> failed_ { false };
};
