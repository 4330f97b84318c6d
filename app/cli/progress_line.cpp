#include "app/cli/progress_line.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

constexpr const char* RowNames[3] = { "1/18", "1/57", "1/239" };

// Whole seconds as "12秒", "3分 05秒" or "1時間 02分 03秒" and the same in
// English ("12 s", "3 min 05 s", "1 h 02 min 03 s").
void AppendDuration(std::string& japanese, std::string& english, double seconds)
{
    const long long whole = std::llround(std::max(seconds, 0.0));
    const long long h = whole / 3600;
    const long long m = whole / 60 % 60;
    const long long s = whole % 60;
    char ja[64];
    char en[64];
    if (h > 0) {
        std::snprintf(ja, sizeof ja, "%lld時間 %02lld分 %02lld秒", h, m, s);
        std::snprintf(en, sizeof en, "%lld h %02lld min %02lld s", h, m, s);
    } else if (m > 0) {
        std::snprintf(ja, sizeof ja, "%lld分 %02lld秒", m, s);
        std::snprintf(en, sizeof en, "%lld min %02lld s", m, s);
    } else {
        std::snprintf(ja, sizeof ja, "%lld秒", s);
        std::snprintf(en, sizeof en, "%lld s", s);
    }
    japanese += ja;
    english += en;
}

} // namespace

std::string ProgressLineText(const SeriesProgress& progress, double elapsedSeconds)
{
    std::string rows;
    for (int r = 0; r < 3; ++r) {
        if (progress.rowShares[static_cast<std::size_t>(r)] < 1) {
            rows += " ";
            rows += RowNames[r];
        }
    }
    const double share = std::clamp(progress.shareDone, 0.0, 1.0);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(share * 100));
    std::string japanese = "級数" + rows + ": " + percent + " 経過 ";
    std::string english = "series" + rows + ": " + percent + ", ";
    AppendDuration(japanese, english, elapsedSeconds);
    english += " elapsed";
    // The rest at the pace so far, once there is a pace to go by.
    if (share >= 0.01) {
        japanese += " 残り約 ";
        english += ", about ";
        AppendDuration(japanese, english, elapsedSeconds * (1 - share) / share);
        english += " left";
    }
    return japanese + " (" + english + ")";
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
