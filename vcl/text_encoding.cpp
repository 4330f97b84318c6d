#include "vcl/text_encoding.h"

#include "vcl/shift_jis_table.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace {

// Converts with iconv from `from` to `to`; an input sequence that cannot be
// converted is skipped by `badLength(remaining)` bytes and `replacement` is
// written in its place.
template <class BadLength>
std::string Convert(const char* to, const char* from, std::string_view input,
    std::string_view replacement, BadLength badLength)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter on this system: keep what is ASCII in both encodings.
        std::string ascii;
        for (char c : input) {
            if (static_cast<unsigned char>(c) < 0x80)
                ascii += c;
            else
                ascii += replacement;
        }
        return ascii;
    }

    std::string output;
    output.reserve(input.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<size_t>(out - buffer));
        if (done != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): replace and go on.
        size_t skip = badLength(std::string_view(in, inLeft));
        output += replacement;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return output;
}

void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Calls `emit` with each character of `sjis` as its UTF-16 unit (code page
// 932 has nothing beyond the basic plane), through the tables iconv's code
// page 932 was made into when the program was built (loading the converter
// itself took half a millisecond of every run). A byte that starts no
// character, or a lead byte without its second byte, gives U+FFFD and the
// next byte starts afresh, as with iconv.
template <class Emit> void EachShiftJisCharacter(std::string_view sjis, Emit emit)
{
    using namespace shift_jis_table;
    for (std::size_t i = 0; i < sjis.size();) {
        const auto byte = static_cast<unsigned char>(sjis[i]);
        std::uint16_t c = Single[byte];
        std::size_t length = 1;
        if (c == LeadByte) {
            c = i + 1 < sjis.size()
                ? Double[LeadRow[byte] - 1][static_cast<unsigned char>(sjis[i + 1])]
                : NotMapped;
            length = c == NotMapped ? 1 : 2;
        }
        emit(static_cast<char16_t>(c == NotMapped ? 0xFFFD : c));
        i += length;
    }
}

} // namespace

std::string ShiftJisToUtf8(std::string_view sjis)
{
    std::string out;
    out.reserve(sjis.size() * 3 / 2 + 4);
    EachShiftJisCharacter(sjis, [&out](char16_t c) { AppendUtf8(out, c); });
    return out;
}

std::u16string ShiftJisToUtf16(std::string_view sjis)
{
    std::u16string out;
    out.reserve(sjis.size());
    EachShiftJisCharacter(sjis, [&out](char16_t c) { out.push_back(c); });
    return out;
}

std::string Utf8ToShiftJis(std::string_view utf8)
{
    // Skip one whole UTF-8 character (or one stray byte).
    auto characterLength = [](std::string_view rest) -> size_t {
        unsigned char lead = static_cast<unsigned char>(rest[0]);
        size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length > rest.size())
            return rest.size();
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80)
                return i;
        return length;
    };
    return Convert("CP932", "UTF-8", utf8, "?", characterLength);
}

std::string Utf16ToShiftJis(std::u16string_view utf16)
{
    // Through UTF-8; a lone surrogate becomes U+FFFD there, which code page
    // 932 cannot hold either.
    std::string utf8;
    utf8.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00
            && utf16[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        AppendUtf8(utf8, c);
    }
    return Utf8ToShiftJis(utf8);
}
