// Ctrl-C (and on Windows the closing of the console) as a request to stop,
// which a long run reads between its steps and answers with its summary.
#pragma once

// While an InterruptWatch exists, Ctrl-C and SIGTERM on POSIX, Ctrl-C,
// Ctrl-Break and the closing of the console on Windows no longer end the
// process at once: they make Requested() true. A second Ctrl-C ends the
// process as usual, for a run that does not stop. On Windows the system ends
// the process a few seconds after its console closed; until then the watch
// holds the end back, so that a run can finish what it writes, until the
// watch is destroyed.
//
// The signal is process-wide, so there is one watch at a time.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool Requested() const;
};
