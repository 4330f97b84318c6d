// Shift-JIS (code page 932) to UTF-8 and back.
#include "vcl/text_encoding.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

struct Conversion {
    const char* name;
    std::string sjis;
    std::string utf8;
};

class ShiftJisToUtf8Test : public testing::TestWithParam<Conversion> { };

TEST_P(ShiftJisToUtf8Test, ConvertsEveryByte)
{
    EXPECT_EQ(ShiftJisToUtf8(GetParam().sjis), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, ShiftJisToUtf8Test,
    testing::Values(Conversion { "Empty", "", "" }, Conversion { "Ascii", "   10000", "   10000" },
        Conversion { "Kanji", "\x8C\x76\x8E\x5A", Utf8(u8"計算") },
        // The second byte of ソ is 0x5C, the ASCII backslash.
        Conversion { "TrailByteBackslash", "\x83\x5C", Utf8(u8"ソ") },
        Conversion { "GreekPi", "\x83\xCE\x81\x81", Utf8(u8"π＝") },
        Conversion { "FullWidthDigits", "\x82\x50\x82\x57", Utf8(u8"１８") },
        Conversion { "HalfWidthKatakana", "\xB1\xDD", Utf8(u8"ｱﾝ") },
        // Code page 932's own mappings, not those of JIS X 0208 Shift_JIS.
        Conversion { "WaveDash", "\x81\x60", Utf8(u8"～") },
        Conversion { "NecCircledDigit", "\x87\x40", Utf8(u8"①") },
        Conversion { "Yen", "\x5C", "\\" },
        Conversion { "NulKept", std::string("a\0b", 3), std::string("a\0b", 3) },
        Conversion { "UndefinedByte", "a\x80z", Utf8(u8"a\uFFFDz") },
        Conversion { "LeadByteCutOff", "ab\x82", Utf8(u8"ab\uFFFD") },
        Conversion { "BadTrailByte", "\x82\x20x", Utf8(u8"\uFFFD x") }),
    [](const testing::TestParamInfo<Conversion>& info) { return info.param.name; });

TEST(Utf8ToShiftJisTest, GivesTheProgramsBytesBack)
{
    // Compiled with -fexec-charset=CP932: these literals are Shift-JIS.
    const char* texts[]
        = { "計算開始日時：", "   0時間 00分 05秒     １８の除算を終了。", "π=", "ｱｲｳ", "～①" };
    for (const char* text : texts)
        EXPECT_EQ(Utf8ToShiftJis(ShiftJisToUtf8(text)), text) << text;
}

TEST(Utf8ToShiftJisTest, ReplacesWhatCodePage932CannotHold)
{
    EXPECT_EQ(Utf8ToShiftJis("a\xE2\x82\xAC"
                             "b" /* a€b */),
        "a?b");
    EXPECT_EQ(Utf8ToShiftJis("\xF0\x9F\x98\x80" /* an emoji */), "?");
    // A stray continuation byte and a cut-off sequence.
    EXPECT_EQ(Utf8ToShiftJis("a\x80z"), "a?z");
    EXPECT_EQ(Utf8ToShiftJis("a\xE8\xA8"), "a?");
}

} // namespace
