// The 計算 command on the console widgetset: its lines, boxes and files.
#include "command_test_support.h"

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string StartLine1999 = "計算開始日時：Mon Mar 01 09:05:07 1999 ";
const std::string Completed = "計算結果をpi.datに出力しました。";
const std::string NotWritten = "計算結果をpi.datに出力できませんでした。";
const std::string LogNotWritten = "計算の記録をpi.logに書き込めませんでした。";
const std::string RecordsNotWritten = "記録をkiroku.datに保存できませんでした。";
const std::string OutOfMemory = "メモリが足りないため、計算できませんでした。";

// The three stage lines for the time text `time` ("   0時間 00分 31秒").
Lines Stages(const std::string& t1, const std::string& t2, const std::string& t3)
{
    return { t1 + "     １８の除算を終了。", t2 + "     ５７の除算を終了。",
        t3 + "   ２３９の除算を終了。" };
}

Lines Concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void ExpectBox(const ShownBox& box, const std::string& text, int flags)
{
    EXPECT_EQ(box.Text.Bytes(), text);
    EXPECT_EQ(box.Caption.Bytes(), "円周率");
    EXPECT_EQ(box.Flags, flags);
}

void ExpectCompletionBox(const std::vector<ShownBox>& boxes)
{
    ASSERT_EQ(boxes.size(), 1u);
    ExpectBox(boxes[0], "計算が終了しました。", MB_OK);
}

using CalculateTest = CommandTest;

// The display of a 100-second run that started on 1 March 1999 at
// 9:05:07, with its run-log line and record.
TEST_F(CalculateTest, ShowsTheFiveLinesOfARunAndLogsAndRecordsIt)
{
    clock.Run(5000, 31, 77, 100);
    ClickCalculate(0);

    EXPECT_EQ(Display(),
        Concat(Concat({ StartLine1999 },
                   Stages("   0時間 00分 31秒", "   0時間 01分 17秒", "   0時間 01分 40秒")),
            { Completed }));
    EXPECT_EQ(Read("pi.log"),
        "   10000桁を 0時間 01分 40秒で計算しました。日時 Mon Mar 01 09:05:07 1999\r\n");
    EXPECT_EQ(Read("kiroku.dat"), RecordsText({ 100, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
    ExpectCompletionBox(Boxes());
    EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::Finished);
    EXPECT_EQ(Form().LastCalculation().elapsedSeconds, 100);
    // The date value is read once, before the clock start.
    EXPECT_EQ(clock.wallCalls, 1);
    EXPECT_EQ(clock.monotonicCalls, 4);
}

// The window's toolkit switches to the user's (UTF-8) locale; the lines must
// stay the same Shift-JIS bytes.
TEST_F(CalculateTest, LinesAreTheSameBytesUnderAUtf8Locale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    clock.Run(5000, 31, 77, 100);
    ClickCalculate(0);
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(Display(),
        Concat(Concat({ StartLine1999 },
                   Stages("   0時間 00分 31秒", "   0時間 01分 17秒", "   0時間 01分 40秒")),
            { Completed }));
}

TEST_F(CalculateTest, SplitsTheElapsedTimeIntoHoursMinutesAndSeconds)
{
    struct Case {
        int e;
        const char* time; // hours in four columns, minute and second texts
        const char* logTime;
    };
    const Case cases[] = {
        { 0, "   0時間 00分 00秒", " 0時間 00分 00秒" },
        { 600, "   0時間 10分 00秒", " 0時間 10分 00秒" },
        { 3725, "   1時間 02分 05秒", " 1時間 02分 05秒" },
        { 45296, "  12時間 34分 56秒", "12時間 34分 56秒" },
        { 360000, " 100時間 00分 00秒", "100時間 00分 00秒" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        std::filesystem::remove(Dir() / "pi.log");
        std::filesystem::remove(Dir() / "kiroku.dat");
        Console().ClearBoxes();
        clock.Run(86400, c.e, c.e, c.e);

        ClickCalculate(0);

        EXPECT_EQ(Display(),
            Concat(Concat({ StartLine1999 }, Stages(c.time, c.time, c.time)), { Completed }));
        EXPECT_EQ(Read("pi.log"),
            std::string("   10000桁を") + c.logTime
                + "で計算しました。日時 Mon Mar 01 09:05:07 1999\r\n");
        EXPECT_EQ(Read("kiroku.dat"), RecordsText({ c.e, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
        ExpectCompletionBox(Boxes());
    }
}

// The start line shows the local date with a zero-padded day and ends in one
// space instead of the line feed. The start line comes before the arrays, so
// an allocation that fails keeps these runs short.
TEST_F(CalculateTest, StartLineHasTheZeroPaddedLocalDateAndEndsInASpace)
{
    struct Case {
        const char* tz;
        std::time_t date;
        const char* line;
    };
    const Case cases[] = {
        { "UTC0", 920279107, "計算開始日時：Mon Mar 01 09:05:07 1999 " },
        { "UTC0", 947945007, "計算開始日時：Sat Jan 15 14:03:27 2000 " },
        // 23:30 on 4 February UTC is 08:30 on 5 February in Japan.
        { "JST-9", 1707089400, "計算開始日時：Mon Feb 05 08:30:00 2024 " },
    };
    CommandContext failing = TestContext();
    failing.allocateArrays = [](int, SeriesArrays&) { return false; };
    MakeForm(failing);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetTimeZone(c.tz);
        clock.wallTimes = { c.date };
        clock.wallCalls = 0;

        ClickCalculate(0);

        ASSERT_FALSE(Display().empty());
        const std::string line = Display()[0];
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.size(), 39u);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

// Index i computes 10,000 x (i + 1) digits.
TEST_F(CalculateTest, SelectionIndexChoosesTheNumberOfDigits)
{
    int asked = 0;
    CommandContext recording = TestContext();
    recording.allocateArrays = [&asked](int digits, SeriesArrays&) {
        asked = digits;
        return false;
    };
    MakeForm(recording);
    const std::pair<int, int> cases[] = { { 0, 10000 }, { 1, 20000 }, { 4, 50000 }, { 9, 100000 } };
    for (const auto& [index, digits] : cases) {
        asked = 0;
        ClickCalculate(index);
        EXPECT_EQ(asked, digits) << "index " << index;
    }
}

TEST_F(CalculateTest, WithoutSelectionWarnsAndKeepsTheDisplay)
{
    Form().Memo1->Lines->Add("前の行");
    const std::string oldResult = "3.\r\n\r\n1415926535\r\n";
    Write("pi.dat", oldResult);

    ClickCalculate(-1);

    ASSERT_EQ(Boxes().size(), 1u);
    ExpectBox(Boxes()[0], "桁数を設定してください。", MB_ICONWARNING);
    EXPECT_EQ(Display(), Lines { "前の行" });
    // The records are loaded first, so a missing file is created.
    EXPECT_EQ(Read("kiroku.dat"), NewRecordsFile);
    EXPECT_EQ(Read("pi.dat"), oldResult);
    EXPECT_EQ(Names(), (Lines { "kiroku.dat", "pi.dat" }));
    EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::NoSelection);
    EXPECT_EQ(clock.wallCalls + clock.monotonicCalls, 0);
}

TEST_F(CalculateTest, SecondRunReplacesTheFirstRunsLines)
{
    clock.wallTimes = { 920279107, 947945007 };
    clock.monotonicSeconds = { 100, 101, 103, 107, 200, 201, 202, 203 };

    ClickCalculate(0);
    ClickCalculate(0);

    EXPECT_EQ(Display(),
        Concat(Concat({ "計算開始日時：Sat Jan 15 14:03:27 2000 " },
                   Stages("   0時間 00分 01秒", "   0時間 00分 02秒", "   0時間 00分 03秒")),
            { Completed }));
    EXPECT_EQ(Read("pi.log"),
        "   10000桁を 0時間 00分 07秒で計算しました。日時 Mon Mar 01 09:05:07 1999\r\n"
        "   10000桁を 0時間 00分 03秒で計算しました。日時 Sat Jan 15 14:03:27 2000\r\n");
    EXPECT_EQ(Read("kiroku.dat"), RecordsText({ 3, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
    EXPECT_EQ(Boxes().size(), 2u);
}

// When the completion box appears, every file of the run is complete and
// closed, and "pai.dat" is gone.
TEST_F(CalculateTest, EveryFileIsCompleteWhenTheCompletionBoxShows)
{
    clock.Run(0, 0, 1, 2);
    bool checked = false;
    Console().onBox = [&](const AnsiString&, int flags) {
        if (flags != MB_OK)
            return;
        checked = true;
        const auto layout = Read("pi.dat");
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->size(), 11128u);
        EXPECT_EQ(layout->substr(0, 4), "3.\r\n");
        EXPECT_EQ(DecimalsOfLayout(*layout), PiDecimals(10000));
        EXPECT_EQ(Read("pi.log"),
            "   10000桁を 0時間 00分 02秒で計算しました。日時 Mon Mar 01 09:05:07 1999\r\n");
        EXPECT_EQ(Read("kiroku.dat"), RecordsText({ 2, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
        EXPECT_EQ(Names(), (Lines { "kiroku.dat", "pi.dat", "pi.log" }));
        // No stream of the process is left open on a file of the directory.
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            const auto target = std::filesystem::read_symlink(fd.path(), error);
            if (!error) {
                EXPECT_NE(target.parent_path(), Dir()) << target << " is still open";
            }
        }
    };

    ClickCalculate(0);

    EXPECT_TRUE(checked);
    ExpectCompletionBox(Boxes());
}

// The elapsed time comes from the monotonic clock: a wall clock set back by
// two hours during the run changes neither the shown time nor the stored
// record, and the date stays that of the start.
TEST_F(CalculateTest, WallClockSetBackDuringTheRunDoesNotChangeTheTime)
{
    Write("kiroku.dat", RecordsText({ 40, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
    clock.wallTimes = { 920279107, 920279107 - 7200 };
    clock.Run(700, 10, 20, 30);

    ClickCalculate(0);

    EXPECT_EQ(Display(),
        Concat(Concat({ StartLine1999 },
                   Stages("   0時間 00分 10秒", "   0時間 00分 20秒", "   0時間 00分 30秒")),
            { Completed }));
    EXPECT_EQ(Read("pi.log"),
        "   10000桁を 0時間 00分 30秒で計算しました。日時 Mon Mar 01 09:05:07 1999\r\n");
    EXPECT_EQ(Read("kiroku.dat"), RecordsText({ 30, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
}

// Memory that runs out, for the arrays or inside the evaluation, ends the
// command with an error box; no file is written or changed.
TEST_F(CalculateTest, OutOfMemoryShowsAnErrorBoxAndWritesNothing)
{
    struct Case {
        const char* what;
        bool allocationFails;
        Lines display;
    };
    const Case cases[] = {
        { "the arrays", true, { StartLine1999 } },
        { "working memory after the first row", false,
            { StartLine1999, "   0時間 00分 00秒     １８の除算を終了。" } },
    };
    const std::string oldResult = "3.\r\n\r\n1415926535\r\n";
    const std::string oldLog
        = "   10000桁を 0時間 00分 05秒で計算しました。日時 Sat Jan 15 14:03:27 2000\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("pi.dat", oldResult);
        Write("pi.log", oldLog);
        std::filesystem::remove(Dir() / "kiroku.dat");
        clock.Run(0, 0, 0, 0);

        CommandContext failing = TestContext();
        if (c.allocationFails)
            failing.allocateArrays = [](int, SeriesArrays&) { return false; };
        else
            failing.evaluateSeries = [](SeriesArrays&, const RowDoneCallback& rowDone) {
                rowDone(0);
                return SeriesOutcome::OutOfMemory;
            };
        MakeForm(failing);

        ClickCalculate(0);

        ASSERT_EQ(Boxes().size(), 1u);
        ExpectBox(Boxes()[0], OutOfMemory, MB_ICONERROR);
        EXPECT_EQ(Display(), c.display);
        EXPECT_EQ(Read("pi.dat"), oldResult);
        EXPECT_EQ(Read("pi.log"), oldLog);
        EXPECT_EQ(Read("kiroku.dat"), NewRecordsFile);
        EXPECT_EQ(Names(), (Lines { "kiroku.dat", "pi.dat", "pi.log" }));
        EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::OutOfMemory);
    }
}

// When "pi.dat" cannot be written the display says so instead of the
// completion line; the run log, the records and the completion box follow as
// usual, and no "pai.dat" is left.
TEST_F(CalculateTest, UnwritableResultIsReportedAndTheRunStillLogged)
{
    struct Case {
        const char* what;
        void (*prepare)(const std::filesystem::path& dir);
        Lines namesAfter;
    };
    const Case cases[] = {
        { "a directory named pi.dat",
            [](const std::filesystem::path& dir) {
                std::filesystem::create_directory(dir / "pi.dat");
            },
            { "kiroku.dat", "pi.dat", "pi.log" } },
        { "the lock of pi.dat cannot be taken",
            [](const std::filesystem::path& dir) {
                std::filesystem::create_directory(dir / "pi.dat.lock");
            },
            { "kiroku.dat", "pi.dat.lock", "pi.log" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Dir());
        std::filesystem::create_directory(Dir());
        Console().ClearBoxes();
        c.prepare(Dir());
        clock.Run(0, 1, 2, 3);

        ClickCalculate(0);

        EXPECT_EQ(Display(),
            Concat(Concat({ StartLine1999 },
                       Stages("   0時間 00分 01秒", "   0時間 00分 02秒", "   0時間 00分 03秒")),
                { NotWritten }));
        EXPECT_EQ(Read("pi.log"),
            "   10000桁を 0時間 00分 03秒で計算しました。日時 Mon Mar 01 09:05:07 1999\r\n");
        EXPECT_EQ(Read("kiroku.dat"), RecordsText({ 3, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
        EXPECT_EQ(Names(), c.namesAfter);
        ExpectCompletionBox(Boxes());
        EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::FilesFailed);
        EXPECT_FALSE(Form().LastCalculation().resultWritten);
    }
}

// A run log or records file that cannot be written gets a line of its own;
// the result and the completion box are not affected.
TEST_F(CalculateTest, UnwritableLogOrRecordsAreReported)
{
    struct Case {
        const char* blocked;
        Lines extra;
    };
    const Case cases[] = {
        { "pi.log", { LogNotWritten } },
        { "kiroku.dat", { RecordsNotWritten } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        std::filesystem::remove_all(Dir());
        std::filesystem::create_directory(Dir());
        std::filesystem::create_directory(Dir() / c.blocked);
        Console().ClearBoxes();
        clock.Run(0, 1, 2, 3);

        ClickCalculate(0);

        EXPECT_EQ(Display(),
            Concat(Concat(Concat({ StartLine1999 },
                              Stages("   0時間 00分 01秒", "   0時間 00分 02秒",
                                  "   0時間 00分 03秒")),
                       { Completed }),
                c.extra));
        EXPECT_EQ(DecimalsOfLayout(Read("pi.dat").value_or("")).size(), 10000u);
        EXPECT_FALSE(Exists("pai.dat"));
        ExpectCompletionBox(Boxes());
        EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::FilesFailed);
        EXPECT_TRUE(Form().LastCalculation().resultWritten);
    }
}

TEST_F(CalculateTest, FormStartsWithAnEmptyDisplayAndNoSelection)
{
    EXPECT_EQ(Display(), Lines {});
    EXPECT_EQ(int(Form().ComboBox1->ItemIndex), -1);
}

TEST_F(CalculateTest, ExitButtonEndsTheProcessWithStatusOne)
{
    EXPECT_EXIT(Form().Button3->Click(), ::testing::ExitedWithCode(1), "");
}

} // namespace

namespace {

// A long length from the console: the same run into pi.dat and pi.log, the
// line that it has no record slot, and kiroku.dat neither read nor written
// (here: not made); a number that is no long length is refused as an empty
// selection is.
TEST_F(CalculateTest, LongLengthRunsWithoutTheRecords)
{
    int asked = 0;
    CommandContext context = TestContext();
    context.allocateArrays = [&asked](int digits, SeriesArrays& arrays) {
        asked = digits;
        return AllocateFastSeriesArrays(digits, arrays);
    };
    // The sum is left at zero: the layout of "0." and its zeros is enough here.
    context.evaluateSeries = [](SeriesArrays&, const RowDoneCallback& rowDone) {
        for (int row = 0; row < 3; ++row)
            rowDone(row);
        return SeriesOutcome::Done;
    };
    MakeForm(context);
    clock.Run(0, 1, 2, 3);

    Form().CalculateLongLength(200000);

    EXPECT_EQ(asked, 200000);
    EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::Finished);
    const Lines display = Display();
    ASSERT_EQ(display.size(), 6u);
    EXPECT_EQ(display[5], "この桁数には記録の欄がないため、kiroku.datは変えていません。");
    EXPECT_EQ(Names(), (Lines { "pi.dat", "pi.log" }));
    EXPECT_EQ(Read("pi.dat").value_or("").size(), 222'408u);
    EXPECT_EQ(Read("pi.log").value_or("").rfind("  200000桁を 0時間 00分 03秒", 0), 0u);

    for (const int digits : { 10000, 300000, 0, -1 }) {
        Form().CalculateLongLength(digits);
        EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::NoSelection) << digits;
    }
    EXPECT_EQ(Names(), (Lines { "pi.dat", "pi.log" }));
}

// The context's listener is told of the writing of the files, from 0 to 1,
// and all of it before the completion line.
TEST_F(CalculateTest, ContextIsToldOfTheWritingOfTheResult)
{
    std::vector<double> shares;
    std::size_t linesAtTheEnd = 0;
    CommandContext context = TestContext();
    context.resultWriteProgress = [&](double share) {
        shares.push_back(share);
        linesAtTheEnd = Display().size();
    };
    MakeForm(context);
    clock.Run(0, 1, 2, 3);

    ClickCalculate(0);

    EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::Finished);
    ASSERT_GE(shares.size(), 2u);
    EXPECT_EQ(shares.front(), 0);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 1);
    EXPECT_EQ(linesAtTheEnd, 4u) << "the start line and the three stage lines only";
}

// An evaluation its caller stopped (Ctrl-C in the console): a line that says
// so, no box, and every file as it was, the records included.
TEST_F(CalculateTest, StoppedRunWritesNothing)
{
    const std::string oldResult = "3.\r\n\r\n1415926535\r\n";
    Write("pi.dat", oldResult);
    CommandContext context = TestContext();
    context.evaluateSeries
        = [](SeriesArrays&, const RowDoneCallback&) { return SeriesOutcome::Stopped; };
    MakeForm(context);

    ClickCalculate(9);

    EXPECT_EQ(Form().LastCalculation().outcome, CalculationOutcome::Stopped);
    EXPECT_TRUE(Boxes().empty());
    const Lines display = Display();
    ASSERT_EQ(display.size(), 2u);
    EXPECT_EQ(display[1], "計算を中断しました。ファイルは書いていません。");
    EXPECT_EQ(Read("pi.dat"), oldResult);
    EXPECT_EQ(Read("kiroku.dat"), NewRecordsFile);
    EXPECT_EQ(Names(), (Lines { "kiroku.dat", "pi.dat" }));
}

} // namespace
