/*
 * Blocks and wakes threads on the word's address.
 */
#include "system/thread_wait.h"

#include <windows.h>

// WaitOnAddress compares raw bytes, so the atomic must be a bare int.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

void WaitWhileEqual(const std::atomic<int>& word, int expected)
{
    WaitOnAddress(const_cast<std::atomic<int>*>(&word), &expected, sizeof(int), INFINITE);
}

void WakeAllWaiting(std::atomic<int>& word)
{
    WakeByAddressAll(&word);
}
