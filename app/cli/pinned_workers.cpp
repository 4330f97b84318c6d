#include "app/cli/pinned_workers.h"

#include <new>
#include <system_error>

PinnedWorkers::PinnedWorkers(
    const ProcessorPlacement& placement, int count, std::function<void(const PinnedWorker&)> work)
    : placement_(placement)
    , work_(std::move(work))
    , begin_(static_cast<std::ptrdiff_t>(count) + 1, StartClock { &start_ })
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
            for (int missing = index; missing < count; ++missing)
                begin_.arrive_and_drop();
            break;
        }
    }
    begin_.arrive_and_wait();
}

PinnedWorkers::~PinnedWorkers()
{
    Join();
}

void PinnedWorkers::Join()
{
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
}

void PinnedWorkers::Run(int index)
{
    const int processor = placement_.ProcessorOf(index);
    const bool pinned = placement_.Pin(processor);
    pinned_ += pinned;
    begin_.arrive_and_wait();
    if (!refused_)
        work_({ index, processor, pinned, start_ });
}
