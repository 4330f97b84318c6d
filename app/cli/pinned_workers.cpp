/*
 * Runs one callable on several pinned threads that begin together. The constructor and its workers
 * meet at a one-shot countdown, whose last arrival sets the shared start time. A refused thread
 * shortens the countdown, so workers already started get through it and leave without working.
 */
#include "app/cli/pinned_workers.h"

#include <new>
#include <system_error>

PinnedWorkers::PinnedWorkers(
    const ProcessorPlacement& placement, int count, std::function<void(const PinnedWorker&)> work)
    : placement_(placement)
    , work_(std::move(work))
    , arriving_(count + 1)
{
    for (int index = 0; index < count; ++index) {
        try {
            threads_.emplace_back([this, index] { Run(index); });
        } catch (const std::system_error&) {
            refused_ = true;
        } catch (const std::bad_alloc&) {
            refused_ = true;
        }
        if (refused_) {
            // The workers that started leave at once; the others will not
            // arrive.
            const std::lock_guard lock(mutex_);
            // With count 4 and index 2 refused, 5 - 2 leaves 3: two workers and this thread, whose
            // own pending arrival keeps the count above 0 here.
            arriving_ -= count - index;
            break;
        }
    }
    Arrive();
}

void PinnedWorkers::Arrive()
{
    std::unique_lock lock(mutex_);
    if (--arriving_ == 0) {
        start_ = std::chrono::steady_clock::now();
        started_.notify_all();
        return;
    }
    started_.wait(lock, [this] { return arriving_ == 0; });
}

PinnedWorkers::~PinnedWorkers()
{
    Join();
}

void PinnedWorkers::Join()
{
    for (std::thread& thread : threads_) {
        // Lets the destructor follow an explicit Join: threads already joined are skipped.
        if (thread.joinable())
            thread.join();
    }
}

void PinnedWorkers::Run(int index)
{
    const int processor = placement_.ProcessorOf(index);
    const bool pinned = placement_.Pin(processor);
    pinned_ += pinned;
    Arrive();
    // Read without the lock: the constructor sets it before arriving, and the mutex in Arrive
    // makes it visible here.
    if (!refused_)
        work_({ index, processor, pinned, start_ });
}
