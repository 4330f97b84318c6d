// The 計算 command: one whole calculation of pi, from the length selection to
// the completion box, in one synchronous call.
#include "files/best_times.h"
#include "files/result_files.h"
#include "files/run_log.h"
#include "form/Unit1.h"
#include "form/command_texts.h"
#include "pi/lengths.h"
#include "system/date_text.h"
#include "system/elapsed_time.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Releases the series arrays however the command is left (a platform
// operation may throw out of it).
class ArraysHolder {
public:
    SeriesArrays arrays;
    ArraysHolder() = default;
    ArraysHolder(const ArraysHolder&) = delete;
    ArraysHolder& operator=(const ArraysHolder&) = delete;
    ~ArraysHolder() { Release(); }
    void Release() { ReleaseSeriesArrays(arrays); }
};

// Formats the stage line of `row` (0 for 1/18, 1 for 1/57, 2 for 1/239).
void FormatStageLine(int row, const ElapsedSplit& split, char (&line)[256])
{
    const TimeTexts texts = FormatTimeTexts(split);
    // A formatter's failure leaves an empty line rather than undefined bytes.
    if (std::snprintf(
            line, sizeof line, StageLineFormats[row], split.hours, texts.minutes, texts.seconds)
        < 0)
        line[0] = '\0';
}

// The start line for `date`, as the display shows it.
std::array<char, 128> StartLine(std::time_t date)
{
    char dateText[DateTextSize];
    FormatDateText(date, dateText);
    // The date's line feed shows as a blank at the end of the start line.
    StripLineFeed(dateText);
    std::array<char, 128> line {};
    std::snprintf(line.data(), line.size(), StartLineFormat, dateText);
    std::strncat(line.data(), " ", line.size() - std::strlen(line.data()) - 1);
    return line;
}

// Steps 9 to 11: "pai.dat" from the sum, the arrays released, then
// "pi.dat" laid out from it; whether "pi.dat" is complete. A failed raw
// write is not laid out: what is in "pai.dat" then is not this run's.
// Other runs in the folder wait meanwhile, so "pai.dat" stays this run's.
// `progress` is told how far the two files have come.
bool WriteResult(
    ArraysHolder& holder, int digits, const FileDirectory& dir, const ResultWriteProgress& progress)
{
    ResultFilesLock resultLock(dir);
    bool resultWritten = resultLock.Held()
        && WriteRawResult(holder.arrays.sum, holder.arrays.n, dir,
            holder.arrays.n - digits / DigitsPerLimb, progress);
    holder.Release();
    if (resultWritten)
        resultWritten = WriteDigitLayout(dir, progress);
    resultLock.Release();
    return resultWritten;
}

} // namespace

void TForm1::Button1Click(TObject* /*Sender*/)
{
    const FileDirectory& dir = context_.directory;
    // The outcome, filled in as the run goes; a platform operation that
    // raises an exception leaves it Interrupted.
    CalculationReport& report = lastCalculation_;
    report = CalculationReport {};
    report.outcome = CalculationOutcome::Interrupted;

    // 1. The best-time table, read (and the file created or reset) on every click.
    BestTimeTable table {};
    const bool tableLoaded = LoadBestTimes(table, dir);

    // 2. The length selection.
    const int index = ComboBox1->ItemIndex;
    if (index < 0 || index >= LengthCount) {
        report.outcome = CalculationOutcome::NoSelection;
        Application->MessageBox(NoSelectionText, BoxCaption, MB_ICONWARNING);
        return;
    }
    Calculate(LengthDigits(index), index, &table, tableLoaded);
}

void TForm1::CalculateLongLength(int digits)
{
    CalculationReport& report = lastCalculation_;
    report = CalculationReport {};
    report.outcome = CalculationOutcome::Interrupted;
    if (LongLengthIndex(digits) < 0) {
        report.outcome = CalculationOutcome::NoSelection;
        Application->MessageBox(NoSelectionText, BoxCaption, MB_ICONWARNING);
        return;
    }
    Calculate(digits, -1, nullptr, false);
}

void TForm1::Calculate(int digits, int index, BestTimeTable* table, bool tableLoaded)
{
    const FileDirectory& dir = context_.directory;
    CalculationReport& report = lastCalculation_;

    // 3. A fresh display.
    Memo1->Clear();

    // 4. The date value from the wall clock, then the start of the elapsed
    // time from the monotonic one, so that a clock set back during the run
    // cannot shorten it.
    Clock& clock = *context_.clock;
    const std::time_t date = clock.WallTime();
    const long long clockStart = clock.MonotonicSeconds();
    Memo1->Lines->Add(StartLine(date).data());

    // 5. The three arrays for N digits. Memory running out here or in the
    // series ends the run with the error box, the arrays released and
    // nothing written.
    report.digits = digits;
    ArraysHolder holder;
    const auto outOfMemory = [&] {
        holder.Release();
        report.outcome = CalculationOutcome::OutOfMemory;
        Application->MessageBox(OutOfMemoryText, BoxCaption, MB_ICONERROR);
    };
    if (!context_.allocateArrays(digits, holder.arrays)) {
        outOfMemory();
        return;
    }

    // 6 to 8. The three series, a stage line with the cumulative time after
    // each; the third measurement is the run's time.
    int elapsed = 0;
    ElapsedSplit split;
    const auto rowDone = [&](int row) {
        elapsed = static_cast<int>(clock.MonotonicSeconds() - clockStart);
        split = SplitElapsed(elapsed);
        char stageLine[256];
        FormatStageLine(row, split, stageLine);
        Memo1->Lines->Add(stageLine);
    };
    switch (context_.evaluateSeries(holder.arrays, rowDone)) {
    case SeriesOutcome::Done:
        break;
    case SeriesOutcome::Stopped:
        // A run its caller stopped ends with a line, nothing written.
        holder.Release();
        report.outcome = CalculationOutcome::Stopped;
        Memo1->Lines->Add(StoppedLine);
        return;
    default:
        // Short of memory or a thread; a length that no path holds is none
        // of those the form offers, and ends the same way.
        outOfMemory();
        return;
    }
    report.elapsedSeconds = elapsed;

    // 9 to 11. "pai.dat", the arrays released, then "pi.dat".
    report.resultWritten = WriteResult(holder, digits, dir, context_.resultWriteProgress);

    // 12. The completion line only for a complete "pi.dat".
    Memo1->Lines->Add(report.resultWritten ? ResultWrittenLine : ResultNotWrittenLine);

    // 13. The run log; the time was measured correctly either way.
    report.logWritten = AppendRunLog(digits, split.hours, split.minutes, split.seconds, date, dir);
    if (!report.logWritten)
        Memo1->Lines->Add(LogNotWrittenLine);

    // 14. The records, in one locked step that takes in what other runs
    // stored meanwhile. A table that could not be read whole is not written
    // back: it would replace records that are still on disk.
    // A long length has no slot: "kiroku.dat" is left as it is.
    if (index < 0) {
        report.recordsWritten = true;
        Memo1->Lines->Add(NoRecordSlotLine);
    } else {
        report.recordsWritten = tableLoaded && UpdateBestTime(*table, index, elapsed, dir);
        if (!report.recordsWritten)
            Memo1->Lines->Add(RecordsNotWrittenLine);
    }

    // 15. Every file of the run is complete by now.
    report.outcome = report.resultWritten && report.logWritten && report.recordsWritten
        ? CalculationOutcome::Finished
        : CalculationOutcome::FilesFailed;
    Application->MessageBox(FinishedText, BoxCaption, MB_OK);
}
