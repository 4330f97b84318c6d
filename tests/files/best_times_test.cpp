#include "file_test_support.h"
#include "files/best_times.h"
#include "support/records_text.h"
#include "support/records_writer.h"
#include "support/run_process.h"
#include "system/file_primitives.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int X = NotComputed;

const std::string TenMinusOnes = "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";

std::string Lines(const std::vector<std::string>& values, const char* end = "\r\n")
{
    std::string text;
    for (const auto& v : values)
        text += v + end;
    return text;
}

const std::vector<std::string> Ten
    = { "5", "17", "127", "3600", "0", "59", "35999999", "86399", "1", "42" };
const BestTimeTable TenTable = { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, 42 };

std::vector<std::string> TenWithFourth(const std::string& fourth)
{
    auto values = Ten;
    values[3] = fourth;
    return values;
}

BestTimeTable TenTableWithFourth(int fourth)
{
    auto table = TenTable;
    table[3] = fourth;
    return table;
}

std::vector<std::string> First(std::size_t count)
{
    return { Ten.begin(), Ten.begin() + count };
}

using BestTimesTest = FileDirectoryTest;

TEST_F(BestTimesTest, LoadReadsRepairsOrLeavesTheFile)
{
    struct Case {
        const char* what;
        std::optional<std::string> content; // nullopt: no file
        BestTimeTable table;
        std::optional<std::string> after; // nullopt: left untouched
    };
    const Case cases[] = {
        { "missing", std::nullopt, { X, X, X, X, X, X, X, X, X, X }, TenMinusOnes },
        { "empty", "", { X, X, X, X, X, X, X, X, X, X }, TenMinusOnes },
        { "only line ends", "\r\n\r\n\n\r\n", { X, X, X, X, X, X, X, X, X, X }, TenMinusOnes },
        { "ten numbers", Lines(Ten), TenTable, std::nullopt },
        { "ten numbers, LF line ends", Lines(Ten, "\n"), TenTable, std::nullopt },
        { "ten numbers, no line end after the tenth", Lines(First(9)) + "42", TenTable,
            std::nullopt },
        { "twelve numbers", Lines(Ten) + "7\r\nabc\r\n", TenTable, std::nullopt },
        // Slot 9 was never read: -1, not the ninth number again.
        { "nine numbers", Lines(First(9)), { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X },
            std::nullopt },
        // Ran out at the ninth read: the values read are kept and the file is
        // rewritten in the ten-line form, not reset.
        { "nine numbers, no line end after the ninth", Lines(First(8)) + "1",
            { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X },
            RecordsText({ 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X }) },
        { "eight numbers", Lines(First(8)), { 5, 17, 127, 3600, 0, 59, 35999999, 86399, X, X },
            RecordsText({ 5, 17, 127, 3600, 0, 59, 35999999, 86399, X, X }) },
        { "one number", "127\r\n", { 127, X, X, X, X, X, X, X, X, X },
            RecordsText({ 127, X, X, X, X, X, X, X, X, X }) },
        { "a letter first", "x\r\n" + Lines(Ten), { X, X, X, X, X, X, X, X, X, X }, std::nullopt },
        // Reads stop at the letter: the later slots were never read.
        { "three numbers, then a letter, then more lines",
            Lines(First(3)) + "z\r\n" + Lines({ "8", "9", "10", "11", "12", "13", "14" }),
            { 5, 17, 127, X, X, X, X, X, X, X }, std::nullopt },
        { "a number run into a letter", "5x\r\n" + Lines(First(9)),
            { 5, X, X, X, X, X, X, X, X, X }, std::nullopt },
        { "a sign without digits", "5\r\n-x\r\n" + Lines(First(8)),
            { 5, X, X, X, X, X, X, X, X, X }, std::nullopt },
        { "fourth -5", Lines(TenWithFourth("-5")), TenTableWithFourth(X), std::nullopt },
        { "fourth -1", Lines(TenWithFourth("-1")), TenTableWithFourth(X), std::nullopt },
        { "fourth 36000000", Lines(TenWithFourth("36000000")), TenTableWithFourth(X),
            std::nullopt },
        { "fourth 35999999", Lines(TenWithFourth("35999999")), TenTableWithFourth(35999999),
            std::nullopt },
        // Too large for an int: out of range, never wrapped into one.
        { "fourth 2147483648", Lines(TenWithFourth("2147483648")), TenTableWithFourth(X),
            std::nullopt },
        { "fourth 4294967301 (5 when wrapped)", Lines(TenWithFourth("4294967301")),
            TenTableWithFourth(X), std::nullopt },
        { "fourth -4294967291 (5 when wrapped)", Lines(TenWithFourth("-4294967291")),
            TenTableWithFourth(X), std::nullopt },
        { "fourth 99999999999999999999", Lines(TenWithFourth("99999999999999999999")),
            TenTableWithFourth(X), std::nullopt },
        { "fourth 18446744073709551621 (5 when wrapped in 64 bits)",
            Lines(TenWithFourth("18446744073709551621")), TenTableWithFourth(X), std::nullopt },
        { "white space, signs and leading zeros",
            " +5\t017 \v127\f\f3600  -0\r\r59\n\n+35999999 086399 0001 \t 42 ", TenTable,
            std::nullopt },
        { "a sign at the very end", Lines(First(9)) + "-",
            { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X }, std::nullopt },
        // Each read takes one sign and goes on: the numbers run out.
        { "signs before the numbers run out", " +5\t-1 \v17\f\r\n--3 +-4 0005 \r\r\n",
            { 5, X, 17, X, X, X, X, 5, X, X }, RecordsText({ 5, X, 17, X, X, X, X, 5, X, X }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf("kiroku.dat"));
        if (c.content)
            Write("kiroku.dat", *c.content);
        const std::string before = Identity("kiroku.dat");

        BestTimeTable table;
        table.fill(12345);
        EXPECT_TRUE(LoadBestTimes(table, Dir()));
        EXPECT_EQ(table, c.table);
        if (c.after) {
            EXPECT_EQ(Read("kiroku.dat"), c.after);
        } else {
            EXPECT_EQ(Read("kiroku.dat"), c.content);
            EXPECT_EQ(Identity("kiroku.dat"), before) << "the file was replaced";
        }
        EXPECT_EQ(Names(), NameList { "kiroku.dat" });
    }
}

TEST_F(BestTimesTest, UpdateStoresOnlyABetterTime)
{
    struct Case {
        const char* what;
        int stored;
        int seconds;
        bool changes;
    };
    const Case cases[] = {
        { "a -1 slot takes 0", X, 0, true },
        { "a -1 slot takes any time", X, 35999999, true },
        { "a shorter time", 127, 126, true },
        { "an equal time is not better", 127, 127, false },
        { "a stored 0 stays", 0, 0, false },
        { "a longer time", 127, 128, false },
        // The clock was set back during the run.
        { "a negative time is stored as it is", X, -3, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BestTimeTable table = TenTable;
        table[2] = c.stored;
        // An unusual layout shows whether the file was rewritten.
        const std::string content = RecordsText(table) + "99\r\n";
        Write("kiroku.dat", content);

        EXPECT_TRUE(UpdateBestTime(table, 2, c.seconds, Dir()));
        BestTimeTable expected = TenTable;
        expected[2] = c.changes ? c.seconds : c.stored;
        EXPECT_EQ(table, expected);
        EXPECT_EQ(Read("kiroku.dat"), c.changes ? RecordsText(expected) : content);
        EXPECT_EQ(Names(), NameList { "kiroku.dat" });
    }
}

TEST_F(BestTimesTest, RunsFromAMissingFile)
{
    BestTimeTable table;
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    ASSERT_TRUE(UpdateBestTime(table, 0, 5, Dir()));
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    ASSERT_TRUE(UpdateBestTime(table, 2, 127, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), "5\r\n-1\r\n127\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n");
}

TEST_F(BestTimesTest, TwelveNumberFileBecomesTenLines)
{
    Write("kiroku.dat", Lines(TenWithFourth("36000000")) + "7\r\n8\r\n");
    BestTimeTable table;
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    ASSERT_TRUE(UpdateBestTime(table, 0, 4, Dir()));
    auto expected = TenTableWithFourth(X);
    expected[0] = 4;
    EXPECT_EQ(Read("kiroku.dat"), RecordsText(expected));
}

TEST_F(BestTimesTest, NegativeStoredTimeLoadsAsNotComputed)
{
    BestTimeTable table;
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    ASSERT_TRUE(UpdateBestTime(table, 4, -3, Dir()));
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table[4], X);
}

TEST_F(BestTimesTest, IndexOutsideTheTableChangesNothing)
{
    Write("kiroku.dat", Lines(Ten));
    BestTimeTable table = TenTable;
    EXPECT_FALSE(UpdateBestTime(table, -1, 1, Dir()));
    EXPECT_FALSE(UpdateBestTime(table, BestTimeSlots, 1, Dir()));
    EXPECT_EQ(table, TenTable);
    EXPECT_EQ(Read("kiroku.dat"), Lines(Ten));
}

TEST_F(BestTimesTest, StaleTemporaryFileIsReplacedAndGone)
{
    Write("kiroku.dat.tmp", std::string(100, '9'));
    Write("kiroku.dat." + std::to_string(EndedProcessId()) + ".Ab12Cd.tmp", "5\r\n");
    ASSERT_TRUE(WriteBestTimes(TenTable, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), RecordsText(TenTable));
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

// A file whose reading stopped at a character that cannot begin a number may
// hold records after it: its bytes are kept in kiroku.dat.bak before the
// first rewrite, and the table is what the reading rules give. A file read
// whole, or one whose stop falls after the tenth number, keeps no copy.
TEST_F(BestTimesTest, RecordsReadOnlyInPartAreKeptBeforeTheyAreReplaced)
{
    struct Case {
        const char* what;
        std::string content;
        BestTimeTable table; // as loaded
        bool kept;
    };
    const std::vector<std::string> eight
        = { "127", "3600", "0", "59", "35999999", "86399", "1", "42" };
    const Case cases[] = {
        { "a letter on the second line", Lines({ "5", "x" }) + Lines(eight),
            { 5, X, X, X, X, X, X, X, X, X }, true },
        { "a point after a digit", Lines({ "5", "9.5" }) + Lines(eight),
            { 5, 9, X, X, X, X, X, X, X, X }, true },
        { "a hexadecimal number", Lines({ "5", "0x10" }) + Lines(eight),
            { 5, 0, X, X, X, X, X, X, X, X }, true },
        { "a NUL after a digit", Lines({ "5", std::string("17\0", 3) }) + Lines(eight),
            { 5, 17, X, X, X, X, X, X, X, X }, true },
        { "a UTF-8 byte-order mark", "\xEF\xBB\xBF" + Lines(Ten), { X, X, X, X, X, X, X, X, X, X },
            true },
        { "a letter in place of the tenth", Lines(First(9)) + "x\r\n",
            { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X }, true },
        { "a letter after a sign", Lines({ "5", "-x" }) + Lines(eight),
            { 5, X, X, X, X, X, X, X, X, X }, true },
        // Each read takes one sign: the reading goes on after them.
        { "a doubled sign", Lines({ "5", "-+17" }) + Lines(First(9)),
            { 5, X, 17, 5, 17, 127, 3600, 0, 59, 35999999 }, false },
        { "a letter after the tenth", Lines(Ten) + "x\r\n", TenTable, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Names())
            std::filesystem::remove(PathOf(name));
        Write("kiroku.dat", c.content);
        BestTimeTable table;
        ASSERT_TRUE(LoadBestTimes(table, Dir()));
        EXPECT_EQ(table, c.table);
        EXPECT_EQ(Read("kiroku.dat"), c.content) << "a load leaves such a file as it is";

        ASSERT_TRUE(UpdateBestTime(table, 9, 0, Dir()));
        BestTimeTable stored = c.table;
        stored[9] = 0;
        EXPECT_EQ(table, stored);
        EXPECT_EQ(Read("kiroku.dat"), RecordsText(stored));
        if (c.kept) {
            EXPECT_EQ(Read("kiroku.dat.bak"), c.content);
            EXPECT_EQ(Names(), (NameList { "kiroku.dat", "kiroku.dat.bak" }));
        } else {
            EXPECT_EQ(Names(), NameList { "kiroku.dat" });
        }
    }
}

// The copy replaces an earlier one; a file that cannot be kept beside itself
// (no room for a copy, or larger than any table) is not replaced.
TEST_F(BestTimesTest, RecordsThatCannotBeKeptAreNotReplaced)
{
    const std::string damaged = Lines({ "5", "x" }) + Lines(First(8));
    Write("kiroku.dat", damaged);
    Write("kiroku.dat.bak", "an earlier copy");
    BestTimeTable table;
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    ASSERT_TRUE(UpdateBestTime(table, 1, 7, Dir()));
    EXPECT_EQ(Read("kiroku.dat.bak"), damaged);

    for (const bool large : { false, true }) {
        SCOPED_TRACE(large ? "larger than any table" : "a directory under the copy's name");
        for (const std::string& name : Names())
            std::filesystem::remove_all(PathOf(name));
        std::string content = damaged;
        if (large)
            content += std::string(LargestKeptRecords, ' ');
        else
            std::filesystem::create_directory(PathOf("kiroku.dat.bak"));
        Write("kiroku.dat", content);
        ASSERT_TRUE(LoadBestTimes(table, Dir()));
        EXPECT_FALSE(UpdateBestTime(table, 1, 7, Dir()));
        EXPECT_EQ(Read("kiroku.dat"), content);
        EXPECT_EQ(Names(),
            large ? NameList { "kiroku.dat" } : (NameList { "kiroku.dat", "kiroku.dat.bak" }));
    }
}

// Links planted under the temporary names, the one of earlier versions or one
// with the id of an ended process, are left alone and never written through.
TEST_F(BestTimesTest, PlantedLinksAreNotWrittenThrough)
{
    Write("elsewhere", "not ours");
    const std::string ended = "kiroku.dat." + std::to_string(EndedProcessId()) + ".Ab12Cd.tmp";
    for (const std::string& name : { std::string("kiroku.dat.tmp"), ended })
        std::filesystem::create_symlink("elsewhere", PathOf(name));
    Write("kiroku.dat", Lines(Ten));

    BestTimeTable table;
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    ASSERT_TRUE(UpdateBestTime(table, 0, 1, Dir()));
    BestTimeTable expected = TenTable;
    expected[0] = 1;
    EXPECT_EQ(Read("kiroku.dat"), RecordsText(expected));
    EXPECT_EQ(Read("elsewhere"), "not ours");
    EXPECT_EQ(Names(), (NameList { "elsewhere", "kiroku.dat", ended, "kiroku.dat.tmp" }));
}

// Every failure is reported, keeps the records already on disk and leaves no
// temporary file.
TEST_F(BestTimesTest, FullDiskKeepsTheRecords)
{
    const std::string records = Lines(Ten) + "99\r\n";
    Write("kiroku.dat", records);
    FullDisk full;

    BestTimeTable table = TenTable;
    EXPECT_FALSE(UpdateBestTime(table, 0, 1, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), records);
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });

    EXPECT_FALSE(WriteBestTimes(TenTable, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), records);
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

TEST_F(BestTimesTest, FullDiskDuringARepairKeepsTheRecords)
{
    Write("kiroku.dat", Lines(First(3)));
    FullDisk full;
    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, (BestTimeTable { 5, 17, 127, X, X, X, X, X, X, X }));
    EXPECT_EQ(Read("kiroku.dat"), Lines(First(3)));
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

TEST_F(BestTimesTest, FullDiskWhenCreatingLeavesNoFile)
{
    FullDisk full;
    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, (BestTimeTable { X, X, X, X, X, X, X, X, X, X }));
    EXPECT_EQ(Names(), NameList {});
}

// A time stored by another run since this one loaded its table is kept: the
// update reads the file again under the lock, and `table` comes back as stored.
TEST_F(BestTimesTest, UpdateKeepsWhatOtherRunsStoredMeanwhile)
{
    struct Case {
        const char* what;
        int seconds;
        int storedMeanwhile; // slot 2 on disk when the update comes
        int slotAfter;
    };
    const Case cases[] = {
        { "this run's time is still the best", 100, 120, 100 },
        { "the other run's time is better", 100, 90, 90 },
        { "an equal time stays the other run's", 100, 100, 100 },
        { "this run beats an empty slot another run filled", 3, 4, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("kiroku.dat", Lines(Ten));
        BestTimeTable table;
        ASSERT_TRUE(LoadBestTimes(table, Dir()));
        table[2] = X; // as loaded before any run of this length
        BestTimeTable other = TenTable;
        other[2] = c.storedMeanwhile;
        other[7] = 7; // another length, stored meanwhile too
        Write("kiroku.dat", RecordsText(other));

        ASSERT_TRUE(UpdateBestTime(table, 2, c.seconds, Dir()));
        BestTimeTable expected = other;
        expected[2] = c.slotAfter;
        EXPECT_EQ(table, expected);
        EXPECT_EQ(Read("kiroku.dat"), RecordsText(expected));
    }
}

// A frozen process that holds the lock makes the update fail after the wait,
// never hang; the records stay as they were.
TEST_F(BestTimesTest, UpdateGivesUpWhenTheLockIsHeld)
{
    Write("kiroku.dat", Lines(Ten));
    FileLock frozen;
    ASSERT_TRUE(frozen.Acquire(PathOf("kiroku.dat.lock"), 0));
    BestTimeTable table = TenTable;
    EXPECT_FALSE(UpdateBestTime(table, 0, 1, Dir()));
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(Read("kiroku.dat"), Lines(Ten));
    frozen.Release();
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

TEST_F(BestTimesTest, DirectoryInPlaceOfTheFile)
{
    std::filesystem::create_directory(PathOf("kiroku.dat"));
    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, (BestTimeTable { X, X, X, X, X, X, X, X, X, X }));
    EXPECT_FALSE(UpdateBestTime(table, 0, 5, Dir()));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("kiroku.dat")));
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

TEST_F(BestTimesTest, FileThatCannotBeOpenedIsNotReplaced)
{
    // A link to itself exists but never opens, whoever runs the test.
    std::filesystem::create_symlink("kiroku.dat", PathOf("kiroku.dat"));
    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, (BestTimeTable { X, X, X, X, X, X, X, X, X, X }));
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("kiroku.dat")));
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

TEST_F(BestTimesTest, MissingDirectoryIsReported)
{
    const auto absent = Dir() / "absent";
    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, absent));
    EXPECT_EQ(table, (BestTimeTable { X, X, X, X, X, X, X, X, X, X }));
    EXPECT_FALSE(WriteBestTimes(TenTable, absent));
    EXPECT_EQ(Names(), NameList {});
}

// CTest runs this case without root's capabilities (tests/support/without_privileges.sh).
TEST_F(BestTimesTest, ReadOnlyDirectoryKeepsTheRecords)
{
    const std::string records = Lines(First(3));
    Write("kiroku.dat", records);
    ASSERT_EQ(chmod(Dir().string().c_str(), 0555), 0);
    if (access(Dir().string().c_str(), W_OK) == 0)
        GTEST_SKIP() << "permission bits do not stop this process: run it through "
                        "tests/support/without_privileges.sh";

    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, Dir())) << "the repair cannot be written";
    EXPECT_EQ(table, (BestTimeTable { 5, 17, 127, X, X, X, X, X, X, X }));
    EXPECT_FALSE(UpdateBestTime(table, 5, 1, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), records);
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

} // namespace
