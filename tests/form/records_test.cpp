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
        std::optional<std::string> fileAfter; // nullopt: left as it was
    };
    const Case cases[] = {
        { "five, 127 and the largest time",
            RecordsText({ 5, -1, 127, -1, -1, -1, -1, -1, -1, 35999999 }),
            Listing({ "   0時間 00分 05秒", "", "   0時間 02分 07秒", "", "", "", "", "", "",
                "9999時間 59分 59秒" }),
            std::nullopt },
        { "edge values", RecordsText({ 0, 59, 3600, 35999999, 60, 61, 3599, 86399, 86400, 1 }),
            Listing({ "   0時間 00分 00秒", "   0時間 00分 59秒", "   1時間 00分 00秒",
                "9999時間 59分 59秒", "   0時間 01分 00秒", "   0時間 01分 01秒",
                "   0時間 59分 59秒", "  23時間 59分 59秒", "  24時間 00分 00秒",
                "   0時間 00分 01秒" }),
            std::nullopt },
        { "values out of range",
            RecordsText({ -5, 36000000, -1, 7, -2147483647, 99999999, 0, -1, -1, 35999999 }),
            Listing({ "", "", "", "   0時間 00分 07秒", "", "", "   0時間 00分 00秒", "", "",
                "9999時間 59分 59秒" }),
            std::nullopt },
        { "no file", std::nullopt, Listing({ "", "", "", "", "", "", "", "", "", "" }),
            NewRecordsFile },
        { "an empty file", "", Listing({ "", "", "", "", "", "", "", "", "", "" }),
            NewRecordsFile },
        // Fewer than nine numbers: the file is put back in its ten-line form,
        // keeping the times it held.
        { "eight numbers", RecordsText({ 5, 17, 127, 3600, 0, 59, 35999999, 86399 }),
            Listing({ "   0時間 00分 05秒", "   0時間 00分 17秒", "   0時間 02分 07秒",
                "   1時間 00分 00秒", "   0時間 00分 00秒", "   0時間 00分 59秒",
                "9999時間 59分 59秒", "  23時間 59分 59秒", "", "" }),
            RecordsText({ 5, 17, 127, 3600, 0, 59, 35999999, 86399, -1, -1 }) },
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
        EXPECT_EQ(Read("kiroku.dat"), c.fileAfter ? c.fileAfter : c.file);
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

// A records file that can be neither read nor created: the list shows every
// length as not computed and one line more says the records are not kept.
TEST_F(RecordsTest, UnusableRecordsFileIsReported)
{
    std::filesystem::create_directory(Dir() / "kiroku.dat");

    ClickRecords();

    Lines expected = Listing({ "", "", "", "", "", "", "", "", "", "" });
    expected.push_back("記録をkiroku.datに保存できませんでした。");
    EXPECT_EQ(Display(), expected);
    EXPECT_FALSE(Form().LastRecords().recordsFileReady);
}

} // namespace
