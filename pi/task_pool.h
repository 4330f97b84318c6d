// Fork and join over the threads of one evaluation: a task spawns the parts
// it can hand to other threads into a group, works on, and waits for the
// group. The binary splitting's subtrees and the parts of its large products
// are such tasks.
//
// While it waits, a thread runs only queued tasks of its group or of groups
// spawned from within them (their descendants): work that its group needs
// before it can end anyway. A thread that took any other task instead would
// keep its own group's caller waiting until that task ended, however long
// it is; under a tree of nested waits that leaves most threads blocked
// behind a few (measured: 4 of 8 processors busy at 10,000,000 decimals,
// against 7 or more this way). When no such task is queued, the waiting
// thread blocks until a task is queued or one of its group ends.
//
// One queue for all threads under one lock: the tasks are coarse (a subtree
// of thousands of terms, a product of many thousand limbs), so the lock is
// taken a few thousand times an evaluation.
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
        // The group of the task that first spawned into this one (null: a
        // task not run by the pool): set under the pool's lock at that
        // spawn. It outlives this group, since its task waits for this
        // group before it returns.
        const Group* parent_ = nullptr;
        bool parentSet_ = false;
    };

    TaskPool() = default;
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues `task` in `group`. A task that cannot be queued (no memory for
    // the queue's entry) runs at once on the calling thread instead.
    void Spawn(Group& group, std::function<void()> task);

    // Returns once every task of `group` has returned, running queued tasks
    // of `group` and of its descendants (the latest first) meanwhile.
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
    // Whether `inner` is `outer` or was spawned from within it.
    static bool Within(const Group* inner, const Group* outer);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> queue_;
    bool finished_ = false;
    std::atomic<bool> failed_ { false };
};
