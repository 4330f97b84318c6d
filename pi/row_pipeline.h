// The passes of one row on any number of threads, as a pipeline over the
// power's words.
//
// A pass sweeps the power from its first word to the last and leaves the
// power of its last term in place, word by word, behind it. The next pass
// needs only two things of it: where it begins (the start index and the odd
// divisor that its zero-limb tests leave, known after the first words: the
// pass's head) and the power's words, each once the pass before has finished
// it. So pass p + 1 runs on another thread a block of words behind pass p, and
// T threads keep T passes in flight.
//
// Who owns what, and when:
//  - The power of a row is one buffer that the passes share. A word belongs to
//    the pass that has read it and not yet released it; pass p releases the
//    words below a mark (Release), and pass p + 1 reads no word at or above
//    the mark of pass p (WaitForUpstream). Each pass writes only words it has
//    read, so a word has one writer at any time.
//  - Each thread sums its own terms into a sum of its own: the sums are exact
//    integers, so which thread adds a term does not change the result.
//  - The state of the row after a pass (the stats, the next start index and
//    odd divisor, whether the row has ended) is written by that pass's thread
//    once its zero-limb tests are made, before it publishes the pass as
//    tested; the thread of the next pass reads it only after it sees that,
//    and so do the start indices that the tests append. The tests of the
//    passes thus run one after the other, in order, as on one thread.
//  - A slot holds the state and the mark of one pass in flight; pass p uses
//    slot p mod S. A thread holds at most m passes at a time (it takes m
//    consecutive ones), and a pass ends only after the one before it has
//    released all its words; so when a thread takes passes p .. p + m - 1,
//    every pass up to p - m T has ended, and with S = m (T + 1) + 1 no pass
//    still reads a slot it takes over.
//
// Waiting spins briefly and then blocks (an atomic wait: a futex on Linux, the
// system's address wait on Windows), so that more threads than processors, or
// a processor busy with other work, costs little.
#pragma once

#include "pi/gauss_series.h"

#include <atomic>
#include <memory>
#include <vector>

namespace row_pipeline {

// Where a row stands after a pass: the stats so far, the start index and odd
// divisor of the next term, and whether the row has ended.
struct RowState {
    SeriesStats stats;
    int k = 0;
    int e = 1;
    bool ended = false;
};

// Spins, then blocks, until `value` is at least `target`; returns the value
// it then has (acquire). `sleepers` counts the threads blocked on `value`;
// `blocked`, when given, is set when this wait blocked. `wanted`, when
// given, is for a value that one thread at most waits on at a time: it
// receives `target` before the thread blocks, so that the writer wakes it
// only once the value has reached it.
int WaitAtLeast(const std::atomic<int>& value, int target, std::atomic<int>& sleepers,
    bool* blocked = nullptr, std::atomic<int>* wanted = nullptr);

// Sets `value` to `v` and wakes the threads blocked on it, if any (with
// `wanted`, as WaitAtLeast sets it: only once `v` reaches it).
void StoreAndWake(std::atomic<int>& value, int v, const std::atomic<int>& sleepers,
    const std::atomic<int>* wanted = nullptr);

// The shared part of one row: its passes' slots and the next pass to take.
class RowPipeline {
public:
    // For up to `threads` threads at once, each with up to `passesAtOnce`
    // passes under way; `starts`, when given, receives
    // the start index of every term, in order. False, with nothing
    // allocated, when memory runs out.
    bool Allocate(int threads, int passesAtOnce, std::vector<int>* starts);

    // The first of the next `count` passes that no thread has taken yet.
    int TakePasses(int count);

    // The state before pass p: the row's start for p = 0, else what pass
    // p - 1 published, waiting for it.
    RowState StateBefore(int pass);

    // The state after pass p, once its zero-limb tests are made; the
    // thread of pass p + 1 may then begin. Pass p's mark starts at 0.
    void Publish(int pass, const RowState& after);

    // Pass p has finished the power's words below `mark` (which only grows).
    void Release(int pass, int mark);

    // Waits until the pass before pass p has released the words below
    // `mark`; pass 0 has nothing to wait for. Returns the mark then
    // released, at least `mark`.
    int WaitForUpstream(int pass, int mark);

    // WaitForUpstream for a wait that the pass chose (row_scheduler::FollowAtLead): when it
    // blocks, that says nothing of the thread before, and Blocked stays as
    // it was.
    int WaitForLead(int pass, int mark);

    // The mark that the pass before pass p has released so far, without
    // waiting.
    int Upstream(int pass) const;

    // Whether a wait of pass p (for the state before it, or for the words of
    // the pass before) blocked: the thread of the pass before had no
    // processor for longer than a wait spins.
    bool Blocked(int pass) const { return SlotOf(pass).blocked.load(std::memory_order_relaxed); }

    // The row's last pass has released all its words.
    void MarkDone();
    bool Done() const;
    void WaitUntilDone() const;

    std::vector<int>* starts() const { return starts_; }

    // The start index that the last pass published leaves (0 before the
    // first): where the row's power begins, for the threads choosing a row.
    int Front() const { return front_.load(std::memory_order_relaxed); }

private:
    // A waitable value and the count of the threads blocked on it.
    struct Waitable {
        std::atomic<int> value { 0 };
        mutable std::atomic<int> sleepers { 0 };
    };
    // A pass's mark: only the thread of the next pass waits on it, often for
    // many releases (the lead of row_scheduler::FollowAtLead, or a pass ahead that has lost
    // its processor), and the pass releases its words every block, a few
    // microseconds apart; it wakes that thread only once the mark reaches
    // what the thread waits for, not at every release.
    struct Mark : Waitable {
        mutable std::atomic<int> wanted { 0 };
    };
    struct alignas(64) Slot {
        Waitable tested;
        Mark mark;
        RowState after;
        // Set by the waits of the slot's pass, read by its thread after the
        // pass. The thread that takes the slot's next pass may clear it before
        // that read, which only makes that thread miss one blocked pass.
        std::atomic<bool> blocked { false };
    };
    // Waits until the pass before pass p has released the words below
    // `mark`; `blocked` as WaitAtLeast sets it.
    int WaitForMark(int pass, int mark, bool* blocked) const;
    const Slot& SlotOf(int pass) const;
    Slot& SlotOf(int pass);

    std::unique_ptr<Slot[]> slots_;
    int slotCount_ = 0;
    std::vector<int>* starts_ = nullptr;
    alignas(64) std::atomic<int> next_ { 0 };
    alignas(64) std::atomic<int> front_ { 0 };
    alignas(64) Waitable done_;
};

} // namespace row_pipeline
