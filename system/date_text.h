// The date text of a time value: the ctime form in local time with a
// zero-padded day of the month and English names whatever the locale,
// "Mon Mar 01 09:05:07 1999\n" (25 characters and the NUL).
#pragma once

#include <ctime>

inline constexpr int DateTextSize = 26;

// Writes the text into `text` (at least DateTextSize bytes). A time value that
// the system cannot convert gives "??? ??? 00 00:00:00    0\n".
void FormatDateText(std::time_t value, char (&text)[DateTextSize]);

// Cuts the line feed off the end of a date text, for a date inside a line.
void StripLineFeed(char (&text)[DateTextSize]);
