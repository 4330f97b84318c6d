// What the commands take from outside the form, handed to the form by the
// code that makes it: the clock, the directory of their files, the series
// evaluation with its memory and who is told of the writing of the result. A CommandContext made
// with no changes is the program's own: the system's clocks, the current working directory, the
// real allocation and evaluation; tests put their own pieces in its place.
//
// Also what the commands leave for that code: how the last click of 計算 and
// of 記録 ended (TForm1::LastCalculation, TForm1::LastRecords). nobelune-cli
// turns it into its exit status and tests read it.
#pragma once

#include "files/file_directory.h"
#include "files/result_files.h"
#include "pi/fast_series.h"
#include "pi/gauss_series.h"
#include "system/clock.h"
#include "system/worker_threads.h"

#include <functional>
#include <memory>

struct CommandContext {
    // The date value and the elapsed seconds; never null.
    Clock* clock = &SystemClock();
    // Where "kiroku.dat", "pai.dat", "pi.dat" and "pi.log" live; empty means
    // the current working directory.
    FileDirectory directory;
    // Allocation of the series arrays: the sum only, all that
    // EvaluateGaussSeries uses.
    std::function<bool(int digits, SeriesArrays& arrays)> allocateArrays = AllocateFastSeriesArrays;
    // The three rows into the sum, on the fastest path the processor has,
    // on threads that one calculation keeps for the next. How it ended:
    // Stopped when its caller asked it to stop (Ctrl-C in the console); the
    // sum is untouched unless it is Done.
    std::function<SeriesOutcome(SeriesArrays& arrays, const RowDoneCallback& rowDone)>
        evaluateSeries = [workers = std::make_shared<WorkerThreads>()](
                             SeriesArrays& arrays, const RowDoneCallback& rowDone) {
            FastSeriesOptions options;
            options.workers = workers.get();
            return RunGaussSeries(arrays, rowDone, options);
        };
    // Told how far the writing of "pai.dat" and "pi.dat" has come (see
    // ResultWriteProgress); empty: nobody is told. The console shows it on
    // its progress line.
    ResultWriteProgress resultWriteProgress;
};

// How the last click of 計算 ended.
enum class CalculationOutcome {
    NotRun, // no calculation since the form was made
    Interrupted, // left before its end: a platform operation raised an exception
    NoSelection, // no valid length: the warning box, nothing computed
    OutOfMemory, // the arrays could not be had: the error box, nothing written
    Finished, // a finished run with every file written
    FilesFailed, // a finished run, but pi.dat, pi.log or kiroku.dat was not written
    Stopped, // the evaluation was stopped at the caller's request: nothing written
};

struct CalculationReport {
    CalculationOutcome outcome = CalculationOutcome::NotRun;
    int digits = 0; // N of the run, 0 when none ran
    int elapsedSeconds = 0; // e of the third measurement
    bool resultWritten = false; // "pi.dat" complete and "pai.dat" gone
    bool logWritten = false; // the line appended to "pi.log"
    bool recordsWritten = false; // "kiroku.dat" holds the table (written or left as loaded)
};

// How the last click of 記録 ended.
struct RecordsReport {
    bool ran = false;
    bool recordsFileReady = false; // "kiroku.dat" could be read, or is missing
};
