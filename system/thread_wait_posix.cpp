#include "system/thread_wait.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// std::atomic<int> is a plain int in memory, as the futex calls need it.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

void WaitWhileEqual(const std::atomic<int>& word, int expected)
{
    syscall(SYS_futex, reinterpret_cast<const int*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
        nullptr, 0);
}

void WakeAllWaiting(std::atomic<int>& word)
{
    syscall(
        SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
