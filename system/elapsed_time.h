// Elapsed seconds as the commands show them: hours, minutes and seconds, and
// the minute and second texts with at least two digits.
#pragma once

inline constexpr int TimeTextSize = 128;

struct ElapsedSplit {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// hours = e / 3600, minutes = (e % 3600) / 60, seconds = (e % 3600) % 60,
// truncating toward zero.
constexpr ElapsedSplit SplitElapsed(int e)
{
    return { e / 3600, (e % 3600) / 60, (e % 3600) % 60 };
}

// `value` in decimal with "0" put in front when it is below 10: 0..9 become
// "00".."09", 10..59 stay as they are. A negative value (which a clock that
// never goes back does not give) becomes "0-5" and the like: still one short,
// NUL-terminated text.
void FormatTimeText(int value, char (&text)[TimeTextSize]);

// The minute and second texts of a split, as the display lines show them.
struct TimeTexts {
    char minutes[TimeTextSize];
    char seconds[TimeTextSize];
};
TimeTexts FormatTimeTexts(const ElapsedSplit& split);
