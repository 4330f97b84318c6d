/*
 * Passes one row's state and released words from thread to thread through a ring of slots. A
 * thread takes pass numbers, waits in StateBefore for the pass before, publishes its own state,
 * then raises its mark as words are finished, which lets the next pass go on. Publish must precede
 * a pass's first Release, because it sets the slot's mark back to 0. The waits all go through
 * WaitAtLeast and the waking stores through StoreAndWake; their memory orders work only as a pair.
 */
#include "pi/row_pipeline.h"

#include "pi/series_tuning.h"
#include "system/thread_wait.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace row_pipeline {

int WaitAtLeast(const std::atomic<int>& value, int target, std::atomic<int>& sleepers,
    bool* blocked, std::atomic<int>* wanted)
{
    int v = value.load(std::memory_order_acquire);
    if (v >= target)
        return v;
    const auto until = std::chrono::steady_clock::now()
        + std::chrono::microseconds(series_tuning::SpinMicroseconds);
    for (int i = 1; v < target; ++i) {
        SpinPause();
        v = value.load(std::memory_order_acquire);
        // The clock is read only at every 64th spin, so the loop mostly just polls the value.
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
            break;
    }
    while (v < target) {
        // Counted (and its target told) before the value is read again, and
        // the writer reads the count and the target after it stores (all
        // sequentially consistent), so either this thread sees the new value
        // or the writer sees the sleeper and what it waits for.
        if (wanted != nullptr)
            wanted->store(target, std::memory_order_seq_cst);
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        v = value.load(std::memory_order_seq_cst);
        if (v < target) {
            if (blocked != nullptr)
                *blocked = true;
            // Sleeps on the value just read, not on the target, so the loop must test again: a
            // wake can come while the value is still short.
            WaitWhileEqual(value, v);
        }
        sleepers.fetch_sub(1, std::memory_order_relaxed);
        v = value.load(std::memory_order_acquire);
    }
    return v;
}

void StoreAndWake(std::atomic<int>& value, int v, const std::atomic<int>& sleepers,
    const std::atomic<int>* wanted)
{
    value.store(v, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) > 0
        && (wanted == nullptr || v >= wanted->load(std::memory_order_seq_cst)))
        WakeAllWaiting(value);
}

bool RowPipeline::Allocate(int threads, int passesAtOnce, std::vector<int>* starts)
{
    // With 4 threads taking 2 passes each this gives 2 * 5 + 1 = 11 slots, so pass 13 reuses the
    // slot of pass 2.
    const int count = passesAtOnce * (threads + 1) + 1;
    slots_.reset(new (std::nothrow) Slot[static_cast<std::size_t>(count)]);
    // Pass numbers start at 0, so a slot left at 0 would make pass 0 look published before it ran.
    for (int i = 0; slots_ && i < count; ++i)
        slots_[static_cast<std::size_t>(i)].tested.value.store(-1);
    if (!slots_)
        return false;
    slotCount_ = count;
    starts_ = starts;
    next_.store(0);
    front_.store(0);
    done_.value.store(0);
    return true;
}

const RowPipeline::Slot& RowPipeline::SlotOf(int pass) const
{
    return slots_[static_cast<std::size_t>(pass % slotCount_)];
}

RowPipeline::Slot& RowPipeline::SlotOf(int pass)
{
    return slots_[static_cast<std::size_t>(pass % slotCount_)];
}

int RowPipeline::TakePasses(int count)
{
    // Relaxed is enough: the addition alone keeps the ranges distinct, and the row's state travels
    // through the tested value.
    return next_.fetch_add(count, std::memory_order_relaxed);
}

RowState RowPipeline::StateBefore(int pass)
{
    SlotOf(pass).blocked.store(false, std::memory_order_relaxed);
    if (pass == 0)
        return RowState {};
    const Slot& before = SlotOf(pass - 1);
    bool blocked = false;
    // A reused slot still holds the number of its older pass, which is smaller than the one
    // awaited, so it cannot be taken for the new one.
    WaitAtLeast(before.tested.value, pass - 1, before.tested.sleepers, &blocked);
    if (blocked)
        SlotOf(pass).blocked.store(true, std::memory_order_relaxed);
    return before.after;
}

void RowPipeline::Publish(int pass, const RowState& after)
{
    Slot& slot = SlotOf(pass);
    slot.after = after;
    front_.store(after.k, std::memory_order_relaxed);
    // Must come before the store to tested, which makes it visible: the next thread would
    // otherwise read the mark of the slot's older pass and take unfinished words as released.
    slot.mark.value.store(0, std::memory_order_relaxed);
    StoreAndWake(slot.tested.value, pass, slot.tested.sleepers);
}

void RowPipeline::Release(int pass, int mark)
{
    Mark& own = SlotOf(pass).mark;
    StoreAndWake(own.value, mark, own.sleepers, &own.wanted);
}

int RowPipeline::WaitForMark(int pass, int mark, bool* blocked) const
{
    if (pass == 0)
        return mark;
    const Mark& upstream = SlotOf(pass - 1).mark;
    return WaitAtLeast(upstream.value, mark, upstream.sleepers, blocked, &upstream.wanted);
}

int RowPipeline::WaitForUpstream(int pass, int mark)
{
    bool blocked = false;
    const int released = WaitForMark(pass, mark, &blocked);
    if (blocked)
        SlotOf(pass).blocked.store(true, std::memory_order_relaxed);
    return released;
}

int RowPipeline::WaitForLead(int pass, int mark)
{
    return WaitForMark(pass, mark, nullptr);
}

void RowPipeline::MarkDone()
{
    // No wanted target is given here, so the store wakes every thread asleep on the flag.
    StoreAndWake(done_.value, 1, done_.sleepers);
}

int RowPipeline::Upstream(int pass) const
{
    // Pass 0 begins with the row's power whole.
    return pass == 0 ? std::numeric_limits<int>::max()
                     : SlotOf(pass - 1).mark.value.load(std::memory_order_acquire);
}

bool RowPipeline::Done() const
{
    return done_.value.load(std::memory_order_acquire) != 0;
}

void RowPipeline::WaitUntilDone() const
{
    WaitAtLeast(done_.value, 1, done_.sleepers);
}

} // namespace row_pipeline
