// Shift-JIS <-> UTF-16 and UTF-8 with the system's own code page 932 tables
// (MultiByteToWideChar, WideCharToMultiByte), which every Windows has
// whatever its ANSI code page; UTF-8 goes through UTF-16.
#include "vcl/text_encoding.h"

#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide functions take UTF-16");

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
bool DecodeShiftJis(const char* bytes, int length, std::u16string& out)
{
    wchar_t wide[2];
    const int count = MultiByteToWideChar(ShiftJis, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (count <= 0)
        return false;
    out.append(wide, wide + count);
    return true;
}

// Appends the code page 932 bytes of one Unicode character, or "?" for a
// character that code page 932 cannot hold (-1: none that is well-formed).
void AppendShiftJis(std::string& sjis, long code)
{
    if (code < 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        // Outside the basic plane code page 932 has nothing.
        sjis += '?';
        return;
    }
    const wchar_t wide = static_cast<wchar_t>(code);
    char bytes[2];
    BOOL lossy = FALSE;
    const int count
        = WideCharToMultiByte(ShiftJis, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 2, nullptr, &lossy);
    if (count <= 0 || lossy)
        sjis += '?';
    else
        sjis.append(bytes, static_cast<size_t>(count));
}

std::string ToUtf8(std::u16string_view utf16)
{
    if (utf16.empty())
        return {};
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(utf16.data());
    const int size = static_cast<int>(utf16.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// The character at `utf16[i]`: its code point, and how many units it takes;
// -1 for a lone surrogate.
std::pair<size_t, long> NextUtf16(std::u16string_view utf16, size_t i)
{
    const long c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00
        && utf16[i + 1] <= 0xDFFF)
        return { 2, 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00) };
    if (c >= 0xD800 && c <= 0xDFFF)
        return { 1, -1 };
    return { 1, c };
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

std::u16string ShiftJisToUtf16(std::string_view sjis)
{
    std::u16string wide;
    wide.reserve(sjis.size());
    for (size_t i = 0; i < sjis.size();) {
        const unsigned char byte = static_cast<unsigned char>(sjis[i]);
        const int length = IsLeadByte(byte) && i + 1 < sjis.size() ? 2 : 1;
        // A byte that starts no character is replaced alone; the next one is
        // read afresh, so a bad trail byte that is ASCII stays.
        const bool undefined = IsUndefinedSingleByte(byte) || (IsLeadByte(byte) && length == 1);
        if (!undefined && (byte == 0 || DecodeShiftJis(sjis.data() + i, length, wide))) {
            if (byte == 0)
                wide.push_back(u'\0');
            i += static_cast<size_t>(length);
        } else {
            wide.push_back(u'\uFFFD');
            i += 1;
        }
    }
    return wide;
}

std::string ShiftJisToUtf8(std::string_view sjis)
{
    return ToUtf8(ShiftJisToUtf16(sjis));
}

std::string Utf8ToShiftJis(std::string_view utf8)
{
    std::string sjis;
    sjis.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto [length, code] = NextUtf8(utf8.substr(i));
        i += length;
        AppendShiftJis(sjis, code);
    }
    return sjis;
}

std::string Utf16ToShiftJis(std::u16string_view utf16)
{
    std::string sjis;
    sjis.reserve(utf16.size() * 2);
    for (size_t i = 0; i < utf16.size();) {
        const auto [length, code] = NextUtf16(utf16, i);
        i += length;
        AppendShiftJis(sjis, code);
    }
    return sjis;
}
