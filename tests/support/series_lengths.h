// Every length the user can pick, with the terms each row of the Gauss series
// takes for it: the cases both the reference and the fast evaluation are
// tested with.
#pragma once

#include "pi/lengths.h"

#include <array>
#include <cstddef>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

struct LengthCase {
    int decimals;
    std::array<int, 3> terms;
};

inline void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.decimals << " decimals";
}

// The terms of the rows of 1/18, 1/57 and 1/239 for each length, in the
// lengths' order (10,000 decimals first).
inline constexpr std::array<std::array<int, 3>, LengthCount> TermsOfLength { {
    { 3986, 2850, 2104 },
    { 7970, 5698, 4208 },
    { 11954, 8546, 6310 },
    { 15936, 11394, 8412 },
    { 19920, 14240, 10514 },
    { 23902, 17088, 12616 },
    { 27886, 19936, 14718 },
    { 31870, 22784, 16820 },
    { 35852, 25632, 18922 },
    { 39836, 28478, 21026 },
} };

inline constexpr std::array<LengthCase, LengthCount> AllLengthCases = [] {
    std::array<LengthCase, LengthCount> cases {};
    for (int index = 0; index < LengthCount; ++index)
        cases[static_cast<std::size_t>(index)]
            = { LengthDigits(index), TermsOfLength[static_cast<std::size_t>(index)] };
    return cases;
}();

// Names the instantiated tests by their length: "10000" ... "100000".
inline std::string LengthCaseName(const ::testing::TestParamInfo<LengthCase>& info)
{
    return std::to_string(info.param.decimals);
}
