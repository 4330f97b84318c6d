/*
 * Turns values into text for reports. JSON strings and CSV fields first pass through
 * WellFormedUtf8 and are then escaped or quoted, so the escaping works on valid UTF-8. Numbers and
 * clock times are formatted without any shared state, and FactLine pads its label by terminal
 * columns to line the values up.
 */
#include "app/cli/report_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

std::string WellFormedUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length of the sequence that the lead byte starts and the range of
        // its second byte (which excludes overlong forms and surrogates).
        std::size_t length = 0;
        // The second byte's range is narrowed for four lead bytes: E0 and F0 would otherwise allow
        // overlong forms, ED surrogates, and F4 code points above 10FFFF. Leads 80 to C1 and F5 to
        // FF keep length 0 and are refused.
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // The length is checked first, so the loop below never reads past the end.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
        }
        if (valid) {
            result.append(text.substr(i, length));
            i += length;
        } else {
            result += '?';
            ++i;
        }
    }
    return result;
}

std::string FixedPoint(double value, int decimals)
{
    char text[64];
    const auto [end, error]
        = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A value whose digits do not fit the buffer, such as 1e80, comes out as "0".
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

std::string JsonString(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string result = "\"";
    for (const char c : WellFormedUtf8(text)) {
        // Where char is signed, the bytes of a multi-byte character are negative and would pass
        // for control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (byte < 0x20) {
            result += "\\u00";
            result += Hex[byte >> 4];
            result += Hex[byte & 0xF];
        } else {
            result += c;
        }
    }
    return result + "\"";
}

std::string CsvField(std::string_view text)
{
    const std::string field = WellFormedUtf8(text);
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string ClockTime(long long seconds)
{
    char text[32];
    // Hours are not wrapped at 24: 360000 seconds give 100:00:00.
    const auto minutes = seconds / 60;
    std::snprintf(
        text, sizeof text, "%lld:%02lld:%02lld", minutes / 60, minutes % 60, seconds % 60);
    return text;
}

namespace {

// Columns of UTF-8 text on a terminal: two for a character of the CJK
// and full-width blocks, one for any other.
int Columns(std::string_view text)
{
    int columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = lead < 0x80 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t j = 1; j < length && i + j < text.size(); ++j)
            code = (code << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        columns += (code >= 0x3000 && code <= 0x9FFF) || (code >= 0xFF00 && code <= 0xFF60) ? 2 : 1;
        i += length;
    }
    return columns;
}

// The widest label, "論理プロセッサ (logical processors):", and a space.
constexpr int ValueColumn = 2 + 36 + 1;

} // namespace

std::string FactLine(std::string_view label, std::string_view value)
{
    std::string line = "  ";
    line += label;
    // The label's share of the line is 37 columns after the indent: "経過 (elapsed):" takes 15 and
    // gets 22 spaces. A label that is too wide still gets one, so it never runs into its value.
    line.append(static_cast<std::size_t>(std::max(1, ValueColumn - 2 - Columns(label))), ' ');
    line += value;
    line += '\n';
    return line;
}
