// The minute and second texts: at least two digits, and well-formed for any
// int, even one that a clock never going back cannot give.
#include "system/elapsed_time.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ElapsedTimeTest, TimeTextHasTwoDigitsAndStaysWellFormed)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "00" },
        { 9, "09" },
        { 10, "10" },
        { 59, "59" },
        { 123, "123" },
        { -5, "0-5" },
        { INT_MIN, "0-2147483648" },
        { INT_MAX, "2147483647" },
    };
    for (const auto& [value, text] : cases) {
        char buffer[TimeTextSize];
        std::memset(buffer, 'x', sizeof buffer);
        FormatTimeText(value, buffer);
        EXPECT_EQ(std::string(buffer), text) << value;
    }
}

TEST(ElapsedTimeTest, NegativeTimeSplitsTowardZero)
{
    const ElapsedSplit split = SplitElapsed(-3725);
    EXPECT_EQ(split.hours, -1);
    EXPECT_EQ(split.minutes, -2);
    EXPECT_EQ(split.seconds, -5);
}

} // namespace
