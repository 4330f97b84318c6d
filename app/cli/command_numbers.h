// The helpers of the command-line programs (nobelune-cli and nobelune-bench):
// a whole number from an argument, the line that names an invalid one, and
// the median of timed runs.
#pragma once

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

// The line that names the argument of `mode` ("--bench") that is invalid,
// or whose value is: "nobelune-cli --bench: 正しくない引数です (invalid
// argument): "--repeat"".
inline std::string InvalidArgumentLine(std::string_view mode, std::string_view argument)
{
    return "nobelune-cli " + std::string(mode) + ": 正しくない引数です (invalid argument): \""
        + std::string(argument) + "\"\n";
}

// The median of `values` (at least one): the middle one, or the mean of the
// two middle ones.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}
