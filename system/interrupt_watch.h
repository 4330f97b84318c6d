// Ctrl-C and SIGTERM (and on Windows the closing of the console): the files a
// run is making are removed before the process ends, and a long run may take
// the request as one to stop, which it reads between its steps.
//
// One mechanism serves both. Once HandleInterrupts has been called, such a
// request on POSIX (SIGINT, SIGTERM, SIGHUP) is taken by a thread of its own,
// on Windows by the console's handler thread:
//
//  - While an InterruptWatch exists, the first request only makes
//    Requested() true: the run stops at its next step and removes what it
//    made itself (its temporary files go with their owners).
//  - Otherwise, and for a second request, every file watched by a
//    RemovedOnInterrupt is removed and the process ends as the request would
//    have ended it (status 130 for Ctrl-C, 143 for SIGTERM on POSIX).
//
// A file is watched from the moment it is made: creating it and watching it
// happen under an InterruptPause, so that a request in between waits for
// both and never finds a file that is not yet watched.
//
// The request is process-wide, so there is one watch at a time.
#pragma once

#include <cstdint>
#include <filesystem>

// Takes over the requests to end the process as above. Call it at the start
// of main, before any other thread is started (on POSIX the threads started
// afterwards leave the requests to the thread that takes them). A request the
// process was started to ignore stays ignored. Where the system refuses the
// thread that takes them (a memory limit), a request ends the process at once
// as before, and only an InterruptWatch still sees it. Calling it again does
// nothing.
void HandleInterrupts();

// While an InterruptWatch exists, the first SIGINT (Ctrl-C), SIGTERM or SIGHUP
// on POSIX, Ctrl-C, Ctrl-Break and the closing of the console on Windows no
// longer end the process: they make Requested() true. A second one ends the
// process as usual (with the removal above), for a run that does not stop.
// On Windows the system ends the process a few seconds after its console
// closed; until then the watch holds the end back, so that a run can finish
// what it writes, until the watch is destroyed. An InterruptWatch calls
// HandleInterrupts itself.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool Requested() const;
};

// A file that a request to end the process removes, from Watch() until
// Forget() or the object's end; nothing is removed at its end otherwise.
class RemovedOnInterrupt {
public:
    RemovedOnInterrupt() = default;
    ~RemovedOnInterrupt() { Forget(); }
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

    // Watches `path` (an earlier one is forgotten).
    void Watch(const std::filesystem::path& path);
    void Forget();

private:
    std::uint64_t key_ = 0; // 0: nothing watched
};

// While one exists in a thread, the removal that a request starts waits: a
// file made and watched under it is removed by the request, or was not made
// yet when the request came. Pauses nest; keep them short.
class InterruptPause {
public:
    InterruptPause();
    ~InterruptPause();
    InterruptPause(const InterruptPause&) = delete;
    InterruptPause& operator=(const InterruptPause&) = delete;
};
