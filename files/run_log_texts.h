// The texts of a "pi.log" line, as Shift-JIS bytes. They are defined in
// run_log_texts.cpp, the one source of the files compiled for code page 932.
#pragma once

// The line's parts: the digits, the hours, then the minute text, the second
// text and the date text with the line end.
extern const char RunLogDigitsFormat[];
extern const char RunLogHoursFormat[];
extern const char RunLogTailFormat[];
