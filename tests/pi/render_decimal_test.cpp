#include "pi/render_decimal.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Renders into a buffer of exactly RenderedTextCapacity bytes followed by guard
// bytes, and checks that nothing beyond the text's NUL was written.
std::string Render(int limbCount, const std::vector<Limb>& number)
{
    const int capacity = RenderedTextCapacity(limbCount, DigitsPerLimb);
    std::vector<char> buffer(capacity + 16, '#');
    RenderDecimal(limbCount, DigitsPerLimb, number.data(), buffer.data());
    const std::string text(buffer.data());
    EXPECT_LT(static_cast<int>(text.size()), capacity);
    for (int i = capacity; i < capacity + 16; ++i)
        EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    return text;
}

struct RenderCase {
    Limb integerPart;
    const char* text;
};

class RenderDecimalExamples : public ::testing::TestWithParam<RenderCase> { };

TEST_P(RenderDecimalExamples, MovesThePointBehindTheFirstDigit)
{
    const RenderCase& c = GetParam();
    EXPECT_EQ(Render(4, { c.integerPart, 1415, 9265, 3589 }), c.text);
}

INSTANTIATE_TEST_SUITE_P(IntegerParts, RenderDecimalExamples,
    ::testing::Values(RenderCase { 0, "0.141592653589e0" }, RenderCase { 3, "3.141592653589e0" },
        RenderCase { 12, "1.2141592653589e1" }, RenderCase { 314, "3.14141592653589e2" },
        RenderCase { 1234, "1.234141592653589e3" }, RenderCase { 9999, "9.999141592653589e3" },
        RenderCase { 1000, "1.000141592653589e3" }, RenderCase { 10, "1.0141592653589e1" }));

TEST(RenderDecimal, EdgeCases)
{
    // No fractional elements at all.
    EXPECT_EQ(Render(1, { 3 }), "3.e0");
    EXPECT_EQ(Render(1, { 0 }), "0.e0");
    // An integer part of 0 is written as one 0, whatever follows.
    EXPECT_EQ(Render(2, { 0, 123 }), "0.0123e0");
    // Fractional elements are never shortened.
    EXPECT_EQ(Render(4, { 3, 7, 0, 9999 }), "3.000700009999e0");
}

TEST(RenderDecimal, IgnoresElementsFromLimbCountOn)
{
    const std::string text = Render(3, { 3, 1415, 9265, 7777, 8888 });
    EXPECT_EQ(text, Render(3, { 3, 1415, 9265, 0, 0 }));
    EXPECT_EQ(text, "3.14159265e0");
}

} // namespace
