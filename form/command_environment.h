// What the commands take from outside the form: the clock, the directory of
// their files and the series evaluation with its memory. The program runs with
// the defaults (the system's clocks, the current working directory, the real
// allocation and evaluation); tests put their own in place for a while with
// ScopedCommandEnvironment.
//
// Also the outcome of the last command, which the form itself does not keep:
// nobelune-cli turns it into its exit status and tests read it.
#pragma once

#include "files/file_directory.h"
#include "pi/fast_series.h"
#include "pi/gauss_series.h"
#include "system/clock.h"

#include <functional>

struct CommandEnvironment {
    // The date value and the elapsed seconds; SystemClock() when null.
    Clock* clock = nullptr;
    // Where "kiroku.dat", "pai.dat", "pi.dat" and "pi.log" live; empty means
    // the current working directory.
    FileDirectory directory;
    // Allocation of the series arrays; AllocateFastSeriesArrays (the sum only,
    // all that EvaluateGaussSeries uses) when empty.
    std::function<bool(int digits, SeriesArrays& arrays)> allocateArrays;
    // The three rows into the sum; EvaluateGaussSeries when empty.
    std::function<bool(SeriesArrays& arrays, const RowDoneCallback& rowDone)> evaluateSeries;
};

// The environment the commands use now.
const CommandEnvironment& CurrentCommandEnvironment();

// The pieces of the current environment with their defaults filled in.
Clock& CommandClock();
const FileDirectory& CommandDirectory();
bool AllocateCommandArrays(int digits, SeriesArrays& arrays);
bool EvaluateCommandSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone);

// Puts `environment` in place until the scope ends, then restores the one
// before.
class ScopedCommandEnvironment {
public:
    explicit ScopedCommandEnvironment(CommandEnvironment environment);
    ~ScopedCommandEnvironment();
    ScopedCommandEnvironment(const ScopedCommandEnvironment&) = delete;
    ScopedCommandEnvironment& operator=(const ScopedCommandEnvironment&) = delete;

private:
    CommandEnvironment previous_;
};

// How the last click of 計算 ended.
enum class CalculationOutcome {
    NotRun, // no calculation since start (or since ResetCommandReports)
    Interrupted, // left before its end: a platform operation raised an exception
    NoSelection, // no valid length: the warning box, nothing computed
    OutOfMemory, // the arrays could not be had: the error box, nothing written
    Finished, // a finished run with every file written
    FilesFailed, // a finished run, but pi.dat, pi.log or kiroku.dat was not written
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
    bool recordsFileReady = false; // "kiroku.dat" could be read or created
};

const CalculationReport& LastCalculationReport();
const RecordsReport& LastRecordsReport();
void ResetCommandReports();

// Used by the command handlers to leave their outcome.
void SetLastCalculationReport(const CalculationReport& report);
void SetLastRecordsReport(const RecordsReport& report);
