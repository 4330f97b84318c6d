// What the caller hands --bench and --stress: the machine's facts, where
// their workers run, the terminals, the evaluation and Ctrl-C; and the exit
// status both modes end with.
#pragma once

#include "app/cli/evaluation_choice.h"
#include "app/cli/machine_header.h"

#include <functional>
#include <vector>

// Where the workers of --bench and --stress run, one per logical processor:
// the processors by the system's numbers and the pinning of a thread to one
// of them. The program hands in the system's; a placement without `pin`
// leaves every thread where the system puts it.
struct ProcessorPlacement {
    // The system's numbers of the processors; worker i takes processor
    // i modulo their count.
    std::vector<int> processors;
    // Binds the calling thread to a processor alone; false when the system
    // refuses, which is not an error.
    std::function<bool(int processor)> pin;
    // The processor the calling thread runs on now; -1 when unknown.
    std::function<int()> current;

    // The processor of worker `worker` (0-based); -1 when there is none.
    int ProcessorOf(int worker) const;
    // Pins the calling thread to `processor`: false when refused, or when
    // there is no pin or no processor.
    bool Pin(int processor) const;
    // The calling thread's processor now, -1 when unknown.
    int Current() const;
};

// What the caller hands a benchmark or a stress run.
struct BenchSurroundings {
    MachineReport machine;
    ProcessorPlacement placement;
    // Standard output is a terminal: progress is shown in place there.
    bool terminal = false;
    // That terminal's width in columns as it is now (0 or empty: unknown),
    // asked before each rewrite of a status line, which is fitted to it.
    std::function<int()> terminalColumns;
    // Standard error is a terminal: --bench shows its progress there when
    // standard output is not one or takes CSV or JSON.
    bool errorTerminal = false;
    // The chosen engine's evaluation when empty (tests put a faulty one
    // here).
    SeriesEvaluation evaluate;
    // Polled by --stress about ten times a second: Ctrl-C.
    std::function<bool()> stopRequested;
};

// What --bench and --stress say on standard error when the system refuses
// a worker's thread. The system gives the same answer whether it is short
// of memory for the thread's stack (ulimit -v) or allows the user no more
// processes (ulimit -u), so the text names both.
inline constexpr const char* ThreadRefusedMessage
    = "スレッドを始められません (a thread could not be started: out of memory, or the "
      "system allows no more processes, ulimit -v / ulimit -u)。\n";

enum BenchStatus {
    BenchRight = 0, // every run gave the right digits
    BenchWrong = 1, // some run gave wrong digits, memory ran out, a thread could not
                    // be started, or (--stress) no evaluation finished
    BenchInvalidArguments = 2,
};
