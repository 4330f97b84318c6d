// The line that shows a long evaluation's progress on a terminal: the series
// under way (then the writing of "pi.dat"), the share of the work done, the time elapsed and an
// estimate of the time left, rewritten in place. It appears once a run has taken
// ProgressLineDelaySeconds, and only on a terminal; elsewhere nothing is
// written.
#pragma once

#include "pi/fast_series.h"
#include "pi/split_series.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

inline constexpr double ProgressLineDelaySeconds = 2.0;

// The columns UTF-8 `text` takes on a terminal: two for each wide character
// (kana, kanji, full-width forms), one for any other.
int TextColumns(std::string_view text);

// `text` cut after whole characters to at most `columns` columns; as it is
// when `columns` is 0 or less (a width nobody knows).
std::string FitToColumns(std::string_view text, int columns);

// The line that goes in place of a status line on a terminal `columns` wide
// (0: unknown): `full`, or where that does not fit, `compact`, cut to fit.
// The last column stays free, so that no terminal wraps the line and a
// rewrite in place never leaves a stale line behind.
std::string StatusLineForWidth(const std::string& full, const std::string& compact, int columns);

// The text of the line (UTF-8, no line end): for example
// "級数 1/18 1/57  42%  経過 (elapsed) 0:00:12  残り (left) 約 0:00:17", 73
// columns at most; `compact`, for a narrow terminal, only the series under
// way and no English: "1/57  42%  経過 0:00:12  残り 0:00:17", 37 columns.
std::string ProgressLineText(
    const SeriesProgress& progress, double elapsedSeconds, bool compact = false);

// The same for the binary splitting, its phase named: "級数 (series)",
// "除算 (division)" or "桁 (digits)", for example
// "除算 (division)  71%  経過 (elapsed) 0:00:12  残り (left) 約 0:00:05".
std::string ProgressLineText(
    const SplitProgress& progress, double elapsedSeconds, bool compact = false);

// The line of the writing of the result files, `shareDone` of it done,
// `elapsedSeconds` into the run and `writingSeconds` into the writing, whose
// pace gives the time left: for example
// "pi.dat を書いています  45%  経過 (elapsed) 0:00:12  残り (left) 約 0:00:03";
// `compact`: "pi.dat  45%  経過 0:00:12  残り 0:00:03".
std::string WritingLineText(
    double shareDone, double elapsedSeconds, double writingSeconds, bool compact = false);

class ProgressLine {
public:
    // Writes to `out`, and only when `terminal`; `columns` tells the
    // terminal's width as it is at each rewrite (none: unknown), which the
    // line is fitted to.
    ProgressLine(std::ostream& out, bool terminal, std::function<int()> columns = {});
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { Clear(); }

    // The line for `progress` after `elapsedSeconds`, in place of the one
    // before; nothing before the delay.
    void Show(const SeriesProgress& progress, double elapsedSeconds);
    void Show(const SplitProgress& progress, double elapsedSeconds);
    void ShowWriting(double shareDone, double elapsedSeconds, double writingSeconds);
    // Removes the line, so that the next output starts at the beginning of
    // an empty line.
    void Clear();

private:
    void ShowText(const std::string& full, const std::string& compact);

    std::ostream& out_;
    bool terminal_;
    std::function<int()> columns_;
    bool shown_ = false;
};
