/*
 * Publishes each run under the mutex as a job pointer, a count and a new run number, then wakes
 * the workers, which compare that number with the last they saw. The caller does index 0 itself
 * and waits until running_ is 0, because the job is only borrowed.
 */
#include "system/worker_threads.h"

#include <algorithm>
#include <new>
#include <system_error>

WorkerThreads::~WorkerThreads()
{
    {
        // Set under the mutex, so that a worker between its test and its sleep cannot miss it.
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    start_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerThreads::Run(int count, const std::function<void(int)>& job)
{
    if (count <= 1) {
        job(0);
        return;
    }
    {
        std::unique_lock lock(mutex_);
        while (static_cast<int>(threads_.size()) < count - 1) {
            const int index = static_cast<int>(threads_.size()) + 1;
            try {
                threads_.reserve(threads_.size() + 1);
                threads_.emplace_back([this, index] { Serve(index); });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        job_ = &job;
        count_ = count;
        // Counts only workers that will take part: count 4 with two threads started gives 2, count
        // 2 with five gives 1.
        running_ = std::min(count - 1, static_cast<int>(threads_.size()));
        ++run_;
    }
    start_.notify_all();
    job(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

int WorkerThreads::Started() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
}

void WorkerThreads::Serve(int index)
{
    unsigned seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return ending_ || run_ != seen; });
        if (ending_)
            return;
        seen = run_;
        if (index >= count_)
            continue;
        const std::function<void(int)>& job = *job_;
        lock.unlock();
        job(index);
        lock.lock();
        if (--running_ == 0)
            done_.notify_one();
    }
}
