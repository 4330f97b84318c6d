#include "files/run_log.h"

#include "files/file_io.h"
#include "files/run_log_texts.h"
#include "system/date_text.h"
#include "system/elapsed_time.h"

#include <cstdio>

namespace {

constexpr char RunLogName[] = "pi.log";

// Appends `format` with one int argument to `line` at `length`; false when the
// buffer would overflow.
bool AppendNumber(
    char* line, std::size_t capacity, std::size_t& length, const char* format, int value)
{
    const int written = std::snprintf(line + length, capacity - length, format, value);
    if (written < 0 || static_cast<std::size_t>(written) >= capacity - length)
        return false;
    length += static_cast<std::size_t>(written);
    return true;
}

} // namespace

bool AppendRunLog(
    int digits, int hours, int minutes, int seconds, std::time_t date, const FileDirectory& dir)
{
    char dateText[DateTextSize];
    FormatDateText(date, dateText);
    // The date text ends with its line feed, which ends the log line; on disk
    // it is CR LF.
    StripLineFeed(dateText);
    const TimeTexts texts = FormatTimeTexts({ hours, minutes, seconds });

    // Built whole before the file is touched, so the line goes out in one write.
    char line[256];
    std::size_t length = 0;
    const bool formatted = AppendNumber(line, sizeof line, length, RunLogDigitsFormat, digits)
        && AppendNumber(line, sizeof line, length, RunLogHoursFormat, hours);
    if (!formatted)
        return false;
    const int tail = std::snprintf(line + length, sizeof line - length, RunLogTailFormat,
        texts.minutes, texts.seconds, dateText);
    if (tail < 0 || static_cast<std::size_t>(tail) >= sizeof line - length)
        return false;
    length += static_cast<std::size_t>(tail);

    // One append at the end of the file: the lines of runs that finish at the
    // same time follow each other whole. A last line left without its line
    // end (an editor's, a cut-short copy's) gets one first.
    return AppendToFile(FileIn(dir, RunLogName), line, length, "\r\n");
}
