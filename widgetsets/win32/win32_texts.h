// The texts of the Win32 widgetset: the class library's Shift-JIS strings as
// the UTF-16 of the wide functions and back, through the class library's one
// conversion (vcl/text_encoding.h), and the text of a window. The rooms of
// this widgetset include the Windows headers through this one.
#pragma once

#include "vcl/text_encoding.h"
#include "vcl/widgetset.h"

#include <string>

// After the class library: windows.h defines its message box flags as macros
// of the same values, and MessageBox as a macro that would rename ours.
#include <windows.h>
#undef MessageBox

inline std::wstring Wide(const AnsiString& text)
{
    const std::u16string utf16 = ShiftJisToUtf16(text.Bytes());
    return std::wstring(utf16.begin(), utf16.end());
}

inline AnsiString FromWide(const std::wstring& wide)
{
    return AnsiString(Utf16ToShiftJis(std::u16string(wide.begin(), wide.end())));
}

inline std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}
