// Shift-JIS <-> UTF-8 with the system's own code page 932 tables
// (MultiByteToWideChar, WideCharToMultiByte), which every Windows has
// whatever its ANSI code page.
#include "vcl/text_encoding.h"

#include <windows.h>

namespace {

constexpr UINT ShiftJis = 932;

bool IsLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// 0x80, 0xA0 and 0xFD to 0xFF are no characters of code page 932, although
// Windows maps them to U+0080 and to private-use characters.
bool IsUndefinedSingleByte(unsigned char byte)
{
    return byte == 0x80 || byte == 0xA0 || byte >= 0xFD;
}

// One character of code page 932 (one or two bytes) as UTF-16; false when
// the bytes are not one.
bool DecodeShiftJis(const char* bytes, int length, std::wstring& out)
{
    wchar_t wide[2];
    const int count = MultiByteToWideChar(ShiftJis, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (count <= 0)
        return false;
    out.append(wide, static_cast<size_t>(count));
    return true;
}

std::string ToUtf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length
        = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// The UTF-8 character at the start of `rest`: its length, and its code point
// or -1 when the bytes are not a whole, well-formed character (the length
// then covers the bytes to skip).
std::pair<size_t, long> NextUtf8(std::string_view rest)
{
    const unsigned char lead = static_cast<unsigned char>(rest[0]);
    if (lead < 0x80)
        return { 1, lead };
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1)
        return { 1, -1 };
    if (length > rest.size())
        return { rest.size(), -1 };
    long code = lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(rest[i]);
        if ((next & 0xC0) != 0x80)
            return { i, -1 };
        code = code << 6 | (next & 0x3F);
    }
    return { length, code };
}

} // namespace

std::string ShiftJisToUtf8(std::string_view sjis)
{
    std::wstring wide;
    wide.reserve(sjis.size());
    for (size_t i = 0; i < sjis.size();) {
        const unsigned char byte = static_cast<unsigned char>(sjis[i]);
        const int length = IsLeadByte(byte) && i + 1 < sjis.size() ? 2 : 1;
        // A byte that starts no character is replaced alone; the next one is
        // read afresh, so a bad trail byte that is ASCII stays.
        const bool undefined = IsUndefinedSingleByte(byte) || (IsLeadByte(byte) && length == 1);
        if (!undefined && (byte == 0 || DecodeShiftJis(sjis.data() + i, length, wide))) {
            if (byte == 0)
                wide.push_back(L'\0');
            i += static_cast<size_t>(length);
        } else {
            wide.push_back(L'\uFFFD');
            i += 1;
        }
    }
    return ToUtf8(wide);
}

std::string Utf8ToShiftJis(std::string_view utf8)
{
    std::string sjis;
    sjis.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto [length, code] = NextUtf8(utf8.substr(i));
        i += length;
        if (code < 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            // Outside the basic plane code page 932 has nothing.
            sjis += '?';
            continue;
        }
        const wchar_t wide = static_cast<wchar_t>(code);
        char bytes[2];
        BOOL lossy = FALSE;
        const int count = WideCharToMultiByte(
            ShiftJis, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 2, nullptr, &lossy);
        if (count <= 0 || lossy)
            sjis += '?';
        else
            sjis.append(bytes, static_cast<size_t>(count));
    }
    return sjis;
}
