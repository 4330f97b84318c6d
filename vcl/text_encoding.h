// Shift-JIS (code page 932) <-> Unicode. The program's texts are Shift-JIS
// bytes; the terminal and the Qt window want UTF-8, the wide functions of
// Windows UTF-16. The same rules hold on every system and both ways:
// - a byte that starts no character of code page 932, or a lead byte without
//   its second byte, becomes U+FFFD, and the next byte is read afresh (so a
//   bad trail byte that is ASCII stays);
// - a character that code page 932 cannot hold, and what is not well-formed
//   UTF-8 or UTF-16 (a stray byte, a lone surrogate), becomes "?".
#pragma once

#include <string>
#include <string_view>

std::string ShiftJisToUtf8(std::string_view sjis);
std::u16string ShiftJisToUtf16(std::string_view sjis);

std::string Utf8ToShiftJis(std::string_view utf8);
std::string Utf16ToShiftJis(std::u16string_view utf16);
