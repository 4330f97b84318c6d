// SIGINT, SIGTERM and SIGHUP, taken by a thread of their own.
#include "system/interrupt_removal.h"
#include "system/interrupt_watch.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int EndSignals[] = { SIGINT, SIGTERM, SIGHUP };

// The stack of the thread that takes them: it only waits and removes files.
constexpr std::size_t TakerStack = 256 * 1024;

std::atomic<bool> handled { false };
// Whether an InterruptWatch exists, and whether it has been told.
std::atomic<bool> watching { false };
std::atomic<bool> interrupted { false };
static_assert(std::atomic<bool>::is_always_lock_free);

// The signals taken over: those the process was not started to ignore.
sigset_t taken;

// A watch takes the first request; every other one ends the process.
bool TakenByTheWatch()
{
    return watching.load() && !interrupted.exchange(true);
}

// Ends the process by `signal` with its default action, as if it had never
// been taken over.
[[noreturn]] void EndBy(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);
}

extern "C" void* TakeSignals(void*)
{
    for (;;) {
        int signal = 0;
        if (sigwait(&taken, &signal) != 0)
            continue;
        if (TakenByTheWatch())
            continue;
        RemoveWatchedFilesForGood();
        EndBy(signal);
    }
}

// Where the thread cannot be had: a handler that serves the watch only.
extern "C" void OnSignal(int signal)
{
    if (TakenByTheWatch())
        return;
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void HandleInterrupts()
{
    if (handled.exchange(true))
        return;
    sigemptyset(&taken);
    for (const int signal : EndSignals) {
        struct sigaction current { };
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&taken, signal);
    }
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &taken, &previous);
    pthread_attr_t attributes;
    pthread_t taker;
    bool started = pthread_attr_init(&attributes) == 0;
    if (started) {
        pthread_attr_setstacksize(&attributes, TakerStack);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        started = pthread_create(&taker, &attributes, TakeSignals, nullptr) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (started)
        return;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : EndSignals) {
        if (sigismember(&taken, signal) == 1)
            sigaction(signal, &action, nullptr);
    }
}

InterruptWatch::InterruptWatch()
{
    HandleInterrupts();
    interrupted.store(false);
    watching.store(true);
}

InterruptWatch::~InterruptWatch()
{
    watching.store(false);
}

bool InterruptWatch::Requested() const
{
    return interrupted.load();
}
