// Ctrl-C, Ctrl-Break and the closing of the console, taken by the console's
// handler, which the system runs on a thread of its own.
#include "system/interrupt_removal.h"
#include "system/interrupt_watch.h"

#include <atomic>
#include <windows.h>

namespace {

// The handler can only reach process-wide state.
std::atomic<bool> handled { false };
std::atomic<bool> watching { false };
std::atomic<bool> interrupted { false };
HANDLE finished = nullptr; // set when the watch goes, so a closing console may end the process

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // A watch takes the first one; otherwise the files being made go and
        // the default handling ends the process.
        if (watching.load() && !interrupted.exchange(true))
            return TRUE;
        RemoveWatchedFilesForGood();
        return FALSE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns; Windows allows about five
        // seconds, which a watched run has to finish what it writes.
        if (watching.load()) {
            interrupted.store(true);
            if (finished != nullptr)
                WaitForSingleObject(finished, 4000);
        }
        RemoveWatchedFilesForGood();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void HandleInterrupts()
{
    if (handled.exchange(true))
        return;
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::InterruptWatch()
{
    HandleInterrupts();
    interrupted.store(false);
    if (finished != nullptr)
        ResetEvent(finished);
    watching.store(true);
}

InterruptWatch::~InterruptWatch()
{
    watching.store(false);
    if (finished != nullptr)
        SetEvent(finished);
}

bool InterruptWatch::Requested() const
{
    return interrupted.load();
}
