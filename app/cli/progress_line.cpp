#include "app/cli/progress_line.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

constexpr const char* RowNames[3] = { "1/18", "1/57", "1/239" };

// Whole seconds as h:mm:ss, as the status line of --stress writes them.
std::string Duration(double seconds)
{
    const long long whole = std::llround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(
        text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

} // namespace

std::string ProgressLineText(const SeriesProgress& progress, double elapsedSeconds)
{
    std::string line = "級数";
    for (int r = 0; r < 3; ++r) {
        if (progress.rowShares[static_cast<std::size_t>(r)] < 1) {
            line += " ";
            line += RowNames[r];
        }
    }
    const double share = std::clamp(progress.shareDone, 0.0, 1.0);
    char percent[16];
    std::snprintf(percent, sizeof percent, "  %d%%", static_cast<int>(share * 100));
    line += percent;
    line += "  経過 (elapsed) " + Duration(elapsedSeconds);
    // The rest at the pace so far, once there is a pace to go by.
    if (share >= 0.01)
        line += "  残り (left) 約 " + Duration(elapsedSeconds * (1 - share) / share);
    return line;
}

ProgressLine::ProgressLine(std::ostream& out, bool terminal)
    : out_(out)
    , terminal_(terminal)
{
}

void ProgressLine::Show(const SeriesProgress& progress, double elapsedSeconds)
{
    if (!terminal_ || elapsedSeconds < ProgressLineDelaySeconds)
        return;
    // Back to the line's start, the text, the rest of the line erased.
    out_ << "\r" << ProgressLineText(progress, elapsedSeconds) << "\x1b[K" << std::flush;
    shown_ = true;
}

void ProgressLine::Clear()
{
    if (!shown_)
        return;
    out_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}
