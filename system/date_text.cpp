/*
 * Builds a date line of fixed width from a time value, with names from its own tables, and cuts
 * off the closing line feed on request.
 */
#include "system/date_text.h"

#include <cstdio>
#include <cstring>

namespace {

bool ToLocalTime(std::time_t value, std::tm& out)
{
#if defined(_WIN32)
    return localtime_s(&out, &value) == 0;
#else
    return localtime_r(&value, &out) != nullptr;
#endif
}

} // namespace

void FormatDateText(std::time_t value, char (&text)[DateTextSize])
{
    static const char* const days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::tm t {};
    // The weekday and the month index the tables, so both are checked first; the fallback text has
    // the same 25 characters.
    if (!ToLocalTime(value, t) || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) {
        std::snprintf(text, DateTextSize, "??? ??? 00 00:00:00    0\n");
        return;
    }
    // Years past 9999 would not fit the four columns; clamp them to keep the
    // text at its fixed length.
    int year = t.tm_year + 1900;
    if (year > 9999)
        year = 9999;
    if (year < 0)
        year = 0;
    std::snprintf(text, DateTextSize, "%s %s %02d %02d:%02d:%02d %4d\n", days[t.tm_wday],
        months[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, year);
}

void StripLineFeed(char (&text)[DateTextSize])
{
    // The search stops at the end of the array even without a NUL. A second call finds no line
    // feed and changes nothing.
    const std::size_t length = strnlen(text, DateTextSize);
    if (length > 0 && text[length - 1] == '\n')
        text[length - 1] = '\0';
}
