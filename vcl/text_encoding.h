// Shift-JIS (code page 932) <-> UTF-8. The program's texts are Shift-JIS
// bytes; the window system and the terminal want Unicode.
#pragma once

#include <string>
#include <string_view>

// Bytes that are not valid code page 932 become U+FFFD, one per byte.
std::string ShiftJisToUtf8(std::string_view sjis);

// Characters that code page 932 cannot hold (and bytes that are not UTF-8)
// become "?".
std::string Utf8ToShiftJis(std::string_view utf8);
