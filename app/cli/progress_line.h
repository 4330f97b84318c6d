// The line that shows a long evaluation's progress on a terminal: the series
// under way, the share of the work done, the time elapsed and an estimate of
// the time left, rewritten in place. It appears once a run has taken
// ProgressLineDelaySeconds, and only on a terminal; elsewhere nothing is
// written.
#pragma once

#include "pi/fast_series.h"

#include <iosfwd>
#include <string>

inline constexpr double ProgressLineDelaySeconds = 2.0;

// The text of the line (UTF-8, no line end), at most 73 columns so that an
// 80-column terminal rewrites it in place: for example
// "級数 1/18 1/57  42%  経過 (elapsed) 0:00:12  残り (left) 約 0:00:17".
std::string ProgressLineText(const SeriesProgress& progress, double elapsedSeconds);

class ProgressLine {
public:
    // Writes to `out`, and only when `terminal`.
    ProgressLine(std::ostream& out, bool terminal);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { Clear(); }

    // The line for `progress` after `elapsedSeconds`, in place of the one
    // before; nothing before the delay.
    void Show(const SeriesProgress& progress, double elapsedSeconds);
    // Removes the line, so that the next output starts at the beginning of
    // an empty line.
    void Clear();

private:
    std::ostream& out_;
    bool terminal_;
    bool shown_ = false;
};
