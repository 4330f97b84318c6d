// Ctrl-C, Ctrl-Break and the closing of the console as a request to stop.
#include "system/interrupt_watch.h"

#include <atomic>
#include <windows.h>

namespace {

// The console's handler runs on a thread of its own and can only reach
// process-wide state.
std::atomic<bool> interrupted { false };
HANDLE finished = nullptr; // set when the watch goes, so a closing console may end the process

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The second one takes the default way: the process ends.
        return interrupted.exchange(true) ? FALSE : TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns; Windows allows about five
        // seconds.
        interrupted.store(true);
        if (finished != nullptr)
            WaitForSingleObject(finished, 4000);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

InterruptWatch::InterruptWatch()
{
    interrupted.store(false);
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    if (finished != nullptr)
        SetEvent(finished);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

bool InterruptWatch::Requested() const
{
    return interrupted.load();
}
