// The helpers of the command-line programs (nobelune-cli and nobelune-bench):
// a whole number from an argument, the line that names an invalid one, and
// the median of timed runs.
#pragma once

#include "pi/lengths.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// `text` as a whole number in low..high, written in plain ASCII digits (no
// sign, space or other character); nothing otherwise, also when it does not
// fit in an int.
inline std::optional<int> ParseWholeNumber(std::string_view text, int low, int high)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// A length as the command line writes it: plain ASCII digits ("1000000"), or
// digits followed by k or m for thousands or millions ("200k", "1m", "10M");
// nothing otherwise, or above `high`.
inline std::optional<int> ParseLength(std::string_view text, int high)
{
    int scale = 1;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K'))
        scale = 1000;
    else if (!text.empty() && (text.back() == 'm' || text.back() == 'M'))
        scale = 1000000;
    if (scale != 1)
        text.remove_suffix(1);
    const std::optional<int> value = ParseWholeNumber(text, 0, high / scale);
    if (!value)
        return std::nullopt;
    return *value * scale;
}

// A length as a user writes it: "10000", "200k", "1m".
inline std::string LengthName(int digits)
{
    if (digits >= 1000000 && digits % 1000000 == 0)
        return std::to_string(digits / 1000000) + "m";
    if (digits > LongestLength && digits % 1000 == 0)
        return std::to_string(digits / 1000) + "k";
    return std::to_string(digits);
}

// Every length the console computes, in order: "10000, 20000, … 100000, 200k,
// … 10m", each written out.
inline std::string ConsoleLengthsText()
{
    std::string text = LengthName(LengthDigits(0));
    for (int index = 1; index < LengthCount; ++index)
        text.append(", ").append(LengthName(LengthDigits(index)));
    for (const int digits : LongLengths)
        text.append(", ").append(LengthName(digits));
    return text;
}

// The line that names the argument of `mode` ("--bench") that is invalid,
// or whose value is, and what is wrong with it when `note` says so:
// "nobelune-cli --bench: 正しくない引数です (invalid argument): "--repeat 0"".
inline std::string InvalidArgumentLine(
    std::string_view mode, std::string_view argument, std::string_view note = {})
{
    std::string line = "nobelune-cli ";
    line.append(mode).append(": 正しくない引数です (invalid argument): \"").append(argument);
    line.append("\"");
    if (!note.empty())
        line.append(" ").append(note);
    return line.append("\n");
}

// The median of `values` (at least one): the middle one, or the mean of the
// two middle ones.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}
