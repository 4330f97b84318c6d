// The 記録 command: one line per length from "kiroku.dat".
#include "command_test_support.h"
#include "pi/lengths.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const char* const Labels[LengthCount] = { "    1万桁", "    2万桁", "    3万桁", "    4万桁",
    "    5万桁", "    6万桁", "    7万桁", "    8万桁", "    9万桁", "   10万桁" };

// Ten lines; `shown[i]` is the time part of slot i, or empty for "not computed".
Lines Listing(const std::vector<std::string>& shown)
{
    Lines lines;
    for (std::size_t i = 0; i < LengthCount; ++i)
        lines.push_back(
            std::string(Labels[i]) + (shown[i].empty() ? "  -- まだ未計算です。" : shown[i]));
    return lines;
}

using RecordsTest = CommandTest;

TEST_F(RecordsTest, ListsTheBestTimeOfEachLength)
{
    struct Case {
        const char* what;
        std::optional<std::string> file; // nullopt: no "kiroku.dat"
        Lines listing;
    };
    const Case cases[] = {
        { "five, 127 and the largest time",
            RecordsText({ 5, -1, 127, -1, -1, -1, -1, -1, -1, 35999999 }),
            Listing({ "   0時間 00分 05秒", "", "   0時間 02分 07秒", "", "", "", "", "", "",
                "9999時間 59分 59秒" }) },
        { "edge values", RecordsText({ 0, 59, 3600, 35999999, 60, 61, 3599, 86399, 86400, 1 }),
            Listing({ "   0時間 00分 00秒", "   0時間 00分 59秒", "   1時間 00分 00秒",
                "9999時間 59分 59秒", "   0時間 01分 00秒", "   0時間 01分 01秒",
                "   0時間 59分 59秒", "  23時間 59分 59秒", "  24時間 00分 00秒",
                "   0時間 00分 01秒" }) },
        { "values out of range",
            RecordsText({ -5, 36000000, -1, 7, -2147483647, 99999999, 0, -1, -1, 35999999 }),
            Listing({ "", "", "", "   0時間 00分 07秒", "", "", "   0時間 00分 00秒", "", "",
                "9999時間 59分 59秒" }) },
        // The list only shows: a missing file stays missing, a short one short.
        { "no file", std::nullopt, Listing({ "", "", "", "", "", "", "", "", "", "" }) },
        { "an empty file", "", Listing({ "", "", "", "", "", "", "", "", "", "" }) },
        { "eight numbers", RecordsText({ 5, 17, 127, 3600, 0, 59, 35999999, 86399 }),
            Listing({ "   0時間 00分 05秒", "   0時間 00分 17秒", "   0時間 02分 07秒",
                "   1時間 00分 00秒", "   0時間 00分 00秒", "   0時間 00分 59秒",
                "9999時間 59分 59秒", "  23時間 59分 59秒", "", "" }) },
        // A damaged line costs its own length only.
        { "a damaged second line", "5\r\n--1\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n",
            Listing({ "   0時間 00分 05秒", "", "   0時間 00分 07秒", "   0時間 00分 08秒",
                "   0時間 00分 09秒", "   0時間 00分 10秒", "   0時間 00分 11秒",
                "   0時間 00分 12秒", "   0時間 00分 13秒", "   0時間 00分 14秒" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Dir() / "kiroku.dat");
        if (c.file)
            Write("kiroku.dat", *c.file);
        // What was on the display goes, whatever is selected.
        Form().Memo1->Lines->Add("前の計算の行");
        Form().ComboBox1->ItemIndex = 3;

        ClickRecords();

        EXPECT_EQ(Display(), c.listing);
        EXPECT_EQ(Read("kiroku.dat"), c.file);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(Form().LastRecords().recordsFileReady);
    }
}

TEST_F(RecordsTest, SameListWithAndWithoutSelection)
{
    Write("kiroku.dat", RecordsText({ 5, -1, 127, -1, -1, -1, -1, -1, -1, 35999999 }));
    ClickRecords();
    const Lines unselected = Display();
    Form().ComboBox1->ItemIndex = 9;
    ClickRecords();
    EXPECT_EQ(Display(), unselected);
    EXPECT_EQ(Display().size(), 10u);
}

// A run's time shows up in the list of the next 記録.
TEST_F(RecordsTest, ListsTheTimeOfAFinishedRun)
{
    clock.Run(0, 20, 50, 75);
    ClickCalculate(0);
    ClickRecords();
    EXPECT_EQ(Display(), Listing({ "   0時間 01分 15秒", "", "", "", "", "", "", "", "", "" }));
}

// A records file that cannot be read: the list shows every
// length as not computed and one line more says so.
TEST_F(RecordsTest, UnusableRecordsFileIsReported)
{
    std::filesystem::create_directory(Dir() / "kiroku.dat");

    ClickRecords();

    Lines expected = Listing({ "", "", "", "", "", "", "", "", "", "" });
    expected.push_back("記録をkiroku.datから読めませんでした。");
    EXPECT_EQ(Display(), expected);
    EXPECT_FALSE(Form().LastRecords().recordsFileReady);
}

} // namespace
