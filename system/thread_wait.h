// Blocking on a 32-bit word until another thread changes it: a futex on
// Linux, WaitOnAddress on Windows. The callers keep their own count of the
// threads asleep, so that a change that nobody waits for costs no system call.
#pragma once

#include <atomic>

// Blocks while `word` holds `expected`. May return without a change (a
// signal, a spurious wake-up): callers test their condition again.
void WaitWhileEqual(const std::atomic<int>& word, int expected);

// Wakes every thread blocked in WaitWhileEqual on `word`.
void WakeAllWaiting(std::atomic<int>& word);

// A hint to the processor inside a spin loop.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
