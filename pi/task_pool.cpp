#include "pi/task_pool.h"

#include <new>
#include <utility>

void TaskPool::Spawn(Group& group, std::function<void()> task)
{
    Entry entry { std::move(task), &group };
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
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
    changed_.notify_one();
}

void TaskPool::RunEntry(Entry& entry, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    try {
        entry.task();
    } catch (...) {
        // Memory for a task's own pieces ran out: the work is incomplete.
        failed_.store(true, std::memory_order_relaxed);
    }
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
        if (queue_.empty()) {
            changed_.wait(lock);
            continue;
        }
        Entry entry = std::move(queue_.back());
        queue_.pop_back();
        RunEntry(entry, lock);
    }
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
