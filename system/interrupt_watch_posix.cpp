// SIGINT and SIGTERM as a request to stop.
#include "system/interrupt_watch.h"

#include <atomic>
#include <csignal>

namespace {

// A signal handler can only reach a process-wide flag.
std::atomic<bool> interrupted { false };
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previousInterrupt;
struct sigaction previousTerminate;

extern "C" void OnSignal(int)
{
    interrupted.store(true);
}

} // namespace

InterruptWatch::InterruptWatch()
{
    interrupted.store(false);
    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The handler goes after the first signal: a second Ctrl-C ends the
    // process.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

InterruptWatch::~InterruptWatch()
{
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
}

bool InterruptWatch::Requested() const
{
    return interrupted.load();
}
