/*
 * Builds the texts of an in-place progress line and writes them to a terminal. The measuring
 * functions walk UTF-8 one character at a time, so a line is fitted by the columns it takes and
 * not by its bytes. Each Show method has both a full and a compact text made and hands them to
 * ShowText, which asks for the width, picks one and rewrites the line. The flag shown_ links
 * ShowText to Clear, which erases only what was written.
 */
#include "app/cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>

namespace {

// In the order of SeriesProgress::rowShares, since one index reads both.
constexpr const char* RowNames[3] = { "1/18", "1/57", "1/239" };

// Whole seconds as h:mm:ss, as the status line of --stress writes them.
std::string Duration(double seconds)
{
    // Rounded to the nearest second, so 59.6 gives 0:01:00; a negative time shows as 0:00:00.
    const long long whole = std::llround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(
        text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// The length in bytes of the UTF-8 character at `at` of `text`, and
// its code point in `code`.
std::size_t Character(std::string_view text, std::size_t at, char32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text counts as a single byte, so nothing past the end
    // is read and the callers' loops still move on.
    if (at + length > text.size()) {
        code = lead;
        return 1;
    }
    // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E7 B4 9A starts from 7 and becomes 0x7D1A, a wide character.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return length;
}

int CharacterColumns(char32_t code)
{
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF)
        || (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF)
        || (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60)
        || (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x1F300;
    return wide ? 2 : 1;
}

} // namespace

int TextColumns(std::string_view text)
{
    int columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        at += Character(text, at, code);
        columns += CharacterColumns(code);
    }
    return columns;
}

std::string FitToColumns(std::string_view text, int columns)
{
    if (columns <= 0)
        return std::string(text);
    int used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        const std::size_t length = Character(text, at, code);
        // Counted before `at` moves, so a wide character that would straddle the limit is left out
        // whole: "級数" in 3 columns gives "級".
        used += CharacterColumns(code);
        if (used > columns)
            break;
        at += length;
    }
    return std::string(text.substr(0, at));
}

std::string StatusLineForWidth(const std::string& full, const std::string& compact, int columns)
{
    // Strictly less keeps the last column free: at width 80 a full text of 79 columns is used, one
    // of 80 gives way to the compact text.
    if (columns <= 0 || TextColumns(full) < columns)
        return full;
    return FitToColumns(compact, columns - 1);
}

namespace {

// The share done, the time elapsed and the estimate of the time left at the
// pace of the `paceSeconds` that the share took.
std::string ShareAndTimes(double share, double elapsedSeconds, double paceSeconds, bool compact)
{
    // The clamp keeps the percentage within 0 to 100. With a share of 0.42 and a pace of 12
    // seconds, the time left is 12 * 0.58 / 0.42 = 16.6, shown as 0:00:17.
    share = std::clamp(share, 0.0, 1.0);
    char percent[16];
    // The cast cuts the fraction off, so 0.999 shows 99% and 100% waits for a share of 1.
    std::snprintf(percent, sizeof percent, "  %d%%", static_cast<int>(share * 100));
    std::string line = percent;
    line += (compact ? "  経過 " : "  経過 (elapsed) ") + Duration(elapsedSeconds);
    // The rest at the pace so far, once there is a pace to go by.
    if (share >= 0.01)
        line += (compact ? "  残り " : "  残り (left) 約 ")
            + Duration(paceSeconds * (1 - share) / share);
    return line;
}

} // namespace

std::string ProgressLineText(const SplitProgress& progress, double elapsedSeconds, bool compact)
{
    const bool series = progress.phase == SplitPhase::Series;
    const bool division = progress.phase == SplitPhase::Division;
    const char* phase = compact ? (series  ? "級数"
                                : division ? "除算"
                                           : "桁")
                                : (series          ? "級数 (series)"
                                        : division ? "除算 (division)"
                                                   : "桁 (digits)");
    // The splitting is timed from the start of the run, so the elapsed time is also the pace.
    return phase + ShareAndTimes(progress.shareDone, elapsedSeconds, elapsedSeconds, compact);
}

std::string ProgressLineText(const SeriesProgress& progress, double elapsedSeconds, bool compact)
{
    std::string line = compact ? "" : "級数";
    // A row is named until its share reaches 1. Once all three have, the compact line holds only
    // the share and the times.
    for (int r = 0; r < 3; ++r) {
        if (progress.rowShares[static_cast<std::size_t>(r)] < 1) {
            if (!line.empty())
                line += " ";
            line += RowNames[r];
            // Only the series under way, when the line must be short.
            if (compact)
                break;
        }
    }
    return line + ShareAndTimes(progress.shareDone, elapsedSeconds, elapsedSeconds, compact);
}

std::string WritingLineText(
    double shareDone, double elapsedSeconds, double writingSeconds, bool compact)
{
    // The time left follows the writing alone. A quarter written in 2 seconds leaves 6, even 60
    // seconds into the run, where the run's own pace would give 180.
    return (compact ? "pi.dat" : "pi.dat を書いています")
        + ShareAndTimes(shareDone, elapsedSeconds, writingSeconds, compact);
}

// `out` is kept by reference and must outlive this object, whose destructor may still write to it.
ProgressLine::ProgressLine(std::ostream& out, bool terminal, std::function<int()> columns)
    : out_(out)
    , terminal_(terminal)
    , columns_(std::move(columns))
{
}

void ProgressLine::Show(const SeriesProgress& progress, double elapsedSeconds)
{
    if (terminal_ && elapsedSeconds >= ProgressLineDelaySeconds)
        ShowText(ProgressLineText(progress, elapsedSeconds),
            ProgressLineText(progress, elapsedSeconds, true));
}

void ProgressLine::Show(const SplitProgress& progress, double elapsedSeconds)
{
    if (terminal_ && elapsedSeconds >= ProgressLineDelaySeconds)
        ShowText(ProgressLineText(progress, elapsedSeconds),
            ProgressLineText(progress, elapsedSeconds, true));
}

// The delay is held against the run's time, not the writing's, so writing that begins late in a
// run shows at once.
void ProgressLine::ShowWriting(double shareDone, double elapsedSeconds, double writingSeconds)
{
    if (terminal_ && elapsedSeconds >= ProgressLineDelaySeconds)
        ShowText(WritingLineText(shareDone, elapsedSeconds, writingSeconds),
            WritingLineText(shareDone, elapsedSeconds, writingSeconds, true));
}

void ProgressLine::ShowText(const std::string& full, const std::string& compact)
{
    // Back to the line's start, the text fitted to the terminal's width as
    // it is now, the rest of the line erased.
    const std::string line = StatusLineForWidth(full, compact, columns_ ? columns_() : 0);
    // The erase comes after the text, so it removes just the tail that a longer line before has
    // left.
    out_ << "\r" << line << "\x1b[K" << std::flush;
    shown_ = true;
}

void ProgressLine::Clear()
{
    // ShowText is reached only on a terminal, so no escape sequence gets into a file or a pipe
    // from here.
    if (!shown_)
        return;
    out_ << "\r\x1b[K" << std::flush;
    // A second call, such as the destructor's after an explicit Clear, then writes nothing.
    shown_ = false;
}
