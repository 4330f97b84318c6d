// Every length the user can pick, with the terms each row of the Gauss series
// takes for it: the cases both the reference and the fast evaluation are
// tested with.
#pragma once

#include <array>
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

inline constexpr std::array<LengthCase, 10> AllLengthCases { {
    { 10000, { 3986, 2850, 2104 } },
    { 20000, { 7970, 5698, 4208 } },
    { 30000, { 11954, 8546, 6310 } },
    { 40000, { 15936, 11394, 8412 } },
    { 50000, { 19920, 14240, 10514 } },
    { 60000, { 23902, 17088, 12616 } },
    { 70000, { 27886, 19936, 14718 } },
    { 80000, { 31870, 22784, 16820 } },
    { 90000, { 35852, 25632, 18922 } },
    { 100000, { 39836, 28478, 21026 } },
} };

// Names the instantiated tests by their length: "10000" ... "100000".
inline std::string LengthCaseName(const ::testing::TestParamInfo<LengthCase>& info)
{
    return std::to_string(info.param.decimals);
}
