// Shift-JIS (code page 932) to UTF-8 and UTF-16, and back.
#include "vcl/text_encoding.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

#if !defined(_WIN32)
#include <cerrno>
#include <iconv.h>
#endif

namespace {

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

struct Conversion {
    const char* name;
    std::string sjis;
    std::string utf8;
    std::u16string utf16;
};

class ShiftJisToUnicodeTest : public testing::TestWithParam<Conversion> { };

TEST_P(ShiftJisToUnicodeTest, ConvertsEveryByteAlikeToUtf8AndUtf16)
{
    EXPECT_EQ(ShiftJisToUtf8(GetParam().sjis), GetParam().utf8);
    EXPECT_EQ(ShiftJisToUtf16(GetParam().sjis), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(Texts, ShiftJisToUnicodeTest,
    testing::Values(Conversion { "Empty", "", "", u"" },
        Conversion { "Ascii", "   10000", "   10000", u"   10000" },
        Conversion { "Kanji", "\x8C\x76\x8E\x5A", Utf8(u8"計算"), u"計算" },
        // The second byte of ソ is 0x5C, the ASCII backslash.
        Conversion { "TrailByteBackslash", "\x83\x5C", Utf8(u8"ソ"), u"ソ" },
        Conversion { "GreekPi", "\x83\xCE\x81\x81", Utf8(u8"π＝"), u"π＝" },
        Conversion { "FullWidthDigits", "\x82\x50\x82\x57", Utf8(u8"１８"), u"１８" },
        Conversion { "HalfWidthKatakana", "\xB1\xDD", Utf8(u8"ｱﾝ"), u"ｱﾝ" },
        // Code page 932's own mappings, not those of JIS X 0208 Shift_JIS.
        Conversion { "WaveDash", "\x81\x60", Utf8(u8"～"), u"～" },
        Conversion { "NecCircledDigit", "\x87\x40", Utf8(u8"①"), u"①" },
        Conversion { "Yen", "\x5C", "\\", u"\\" },
        Conversion {
            "NulKept", std::string("a\0b", 3), std::string("a\0b", 3), std::u16string(u"a\0b", 3) },
        // The bytes that code page 932 leaves undefined, which Windows' own
        // conversion maps to U+0080 and to private-use characters.
        Conversion { "UndefinedByte", "a\x80z", Utf8(u8"a\uFFFDz"), u"a\uFFFDz" },
        Conversion { "UndefinedBytesA0AndFD", "\xA0\xFD\xFF", Utf8(u8"\uFFFD\uFFFD\uFFFD"),
            u"\uFFFD\uFFFD\uFFFD" },
        Conversion { "LeadByteCutOff", "ab\x82", Utf8(u8"ab\uFFFD"), u"ab\uFFFD" },
        Conversion { "BadTrailByte", "\x82\x20x", Utf8(u8"\uFFFD x"), u"\uFFFD x" }),
    [](const testing::TestParamInfo<Conversion>& info) { return info.param.name; });

#if !defined(_WIN32)
// The system's iconv, converting as the program did before it had tables:
// U+FFFD for a byte iconv cannot take, then on from the next byte.
std::string IconvShiftJisToUtf8(std::string_view sjis)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out;
    char* in = const_cast<char*>(sjis.data());
    std::size_t inLeft = sjis.size();
    while (inLeft > 0) {
        char buffer[64];
        char* outPointer = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &outPointer, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPointer - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// Every byte and every pair of bytes, then random runs of bytes around the
// lead bytes, against iconv itself.
TEST(ShiftJisTablesTest, ConvertLikeIconvForEveryByteAndPair)
{
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        ASSERT_EQ(ShiftJisToUtf8(one), IconvShiftJisToUtf8(one)) << "byte " << a;
        for (int b = 0; b < 256; ++b) {
            const std::string two { static_cast<char>(a), static_cast<char>(b) };
            ASSERT_EQ(ShiftJisToUtf8(two), IconvShiftJisToUtf8(two)) << "bytes " << a << " " << b;
        }
    }
    std::mt19937 random(932);
    const unsigned char picks[] = { 0x00, 0x41, 0x5C, 0x7F, 0x80, 0x81, 0x82, 0x9F, 0xA0, 0xA1,
        0xDF, 0xE0, 0xEF, 0xF0, 0xFC, 0xFD, 0xFF, 0x40, 0x7E, 0x9E };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(picks) - 1);
    std::uniform_int_distribution<int> length(1, 9);
    for (int i = 0; i < 20000; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : text)
            c = static_cast<char>(picks[pick(random)]);
        ASSERT_EQ(ShiftJisToUtf8(text), IconvShiftJisToUtf8(text)) << testing::PrintToString(text);
    }
}
#endif

TEST(UnicodeToShiftJisTest, GivesTheProgramsBytesBack)
{
    // Compiled with -fexec-charset=CP932: these literals are Shift-JIS.
    const char* texts[]
        = { "計算開始日時：", "   0時間 00分 05秒     １８の除算を終了。", "π=", "ｱｲｳ", "～①" };
    for (const char* text : texts) {
        EXPECT_EQ(Utf8ToShiftJis(ShiftJisToUtf8(text)), text) << text;
        EXPECT_EQ(Utf16ToShiftJis(ShiftJisToUtf16(text)), text) << text;
    }
}

TEST(UnicodeToShiftJisTest, ReplacesWhatCodePage932CannotHoldInUtf16)
{
    EXPECT_EQ(Utf16ToShiftJis(u"a\u20ACb" /* a€b */), "a?b");
    EXPECT_EQ(Utf16ToShiftJis(u"\U0001F600" /* an emoji, a surrogate pair */), "?");
    // Lone surrogates, the high one at the end.
    EXPECT_EQ(
        Utf16ToShiftJis(std::u16string { u'a', char16_t(0xDC00), u'z', char16_t(0xD800) }), "a?z?");
}

TEST(UnicodeToShiftJisTest, ReplacesWhatCodePage932CannotHoldInUtf8)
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
