#include "pi/task_pool.h"

#include <new>
#include <utility>

namespace {

// The group of the task the thread runs (null: none of a pool's).
thread_local const TaskPool::Group* runningGroup = nullptr;

} // namespace

void TaskPool::Spawn(Group& group, std::function<void()> task)
{
    Entry entry { std::move(task), &group };
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        if (!group.parentSet_) {
            group.parent_ = runningGroup;
            group.parentSet_ = true;
        }
        try {
            // A deque's push_back leaves the entry as it was when it throws.
            queue_.push_back(std::move(entry));
            ++group.pending_;
            queued = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!queued) {
        entry.task();
        return;
    }
    // Every waiter: a waiting thread may not take this task, and must not
    // be the only one woken for it.
    changed_.notify_all();
}

void TaskPool::RunEntry(Entry& entry, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    const Group* outer = runningGroup;
    runningGroup = entry.group;
    try {
        entry.task();
    } catch (...) {
        // Memory for a task's own pieces ran out: the work is incomplete.
        failed_.store(true, std::memory_order_relaxed);
    }
    runningGroup = outer;
    entry.task = nullptr;
    lock.lock();
    --entry.group->pending_;
    if (entry.group->pending_ == 0)
        changed_.notify_all();
}

void TaskPool::Wait(Group& group)
{
    std::unique_lock lock(mutex_);
    while (group.pending_ > 0) {
        auto latest = queue_.end();
        while (latest != queue_.begin() && !Within((latest - 1)->group, &group))
            --latest;
        if (latest == queue_.begin()) {
            changed_.wait(lock);
            continue;
        }
        Entry entry = std::move(*(latest - 1));
        queue_.erase(latest - 1);
        RunEntry(entry, lock);
    }
}

bool TaskPool::Within(const Group* inner, const Group* outer)
{
    for (; inner != nullptr; inner = inner->parent_)
        if (inner == outer)
            return true;
    return false;
}

void TaskPool::Serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (finished_)
                break;
            changed_.wait(lock);
            continue;
        }
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        RunEntry(entry, lock);
    }
}

void TaskPool::Finish()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}
