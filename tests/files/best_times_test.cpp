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

// Slot j takes the j-th word of the file; a word that is no number in range
// costs its own slot only. A load creates a missing file and leaves one that
// exists as it is, whatever it holds; ReadBestTimes gives the same table and
// never writes.
TEST_F(BestTimesTest, LoadReadsWordByWordAndLeavesTheFile)
{
    struct Case {
        const char* what;
        std::optional<std::string> content; // nullopt: no file
        BestTimeTable table;
    };
    const Case cases[] = {
        { "missing", std::nullopt, { X, X, X, X, X, X, X, X, X, X } },
        { "empty", "", { X, X, X, X, X, X, X, X, X, X } },
        { "only line ends", "\r\n\r\n\n\r\n", { X, X, X, X, X, X, X, X, X, X } },
        { "ten numbers", Lines(Ten), TenTable },
        { "ten numbers, LF line ends", Lines(Ten, "\n"), TenTable },
        { "ten numbers, no line end after the tenth", Lines(First(9)) + "42", TenTable },
        { "twelve numbers", Lines(Ten) + "7\r\nabc\r\n", TenTable },
        { "nine numbers", Lines(First(9)), { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X } },
        { "nine numbers, no line end after the ninth", Lines(First(8)) + "1",
            { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X } },
        { "one number", "127\r\n", { 127, X, X, X, X, X, X, X, X, X } },
        { "a letter first", "x\r\n" + Lines(First(9)),
            { X, 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1 } },
        { "three numbers, then a letter, then more lines",
            Lines(First(3)) + "z\r\n" + Lines({ "8", "9", "10", "11", "12", "13" }),
            { 5, 17, 127, X, 8, 9, 10, 11, 12, 13 } },
        { "a number run into a letter", "5x\r\n" + Lines(First(9)),
            { X, 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1 } },
        { "fourth -5", Lines(TenWithFourth("-5")), TenTableWithFourth(X) },
        { "fourth -1", Lines(TenWithFourth("-1")), TenTableWithFourth(X) },
        { "fourth 36000000", Lines(TenWithFourth("36000000")), TenTableWithFourth(X) },
        { "fourth 35999999", Lines(TenWithFourth("35999999")), TenTableWithFourth(35999999) },
        // Too large for an int: out of range, never wrapped into one.
        { "fourth 2147483648", Lines(TenWithFourth("2147483648")), TenTableWithFourth(X) },
        { "fourth 4294967301 (5 when wrapped)", Lines(TenWithFourth("4294967301")),
            TenTableWithFourth(X) },
        { "fourth -4294967291 (5 when wrapped)", Lines(TenWithFourth("-4294967291")),
            TenTableWithFourth(X) },
        { "fourth 99999999999999999999", Lines(TenWithFourth("99999999999999999999")),
            TenTableWithFourth(X) },
        { "fourth 18446744073709551621 (5 when wrapped in 64 bits)",
            Lines(TenWithFourth("18446744073709551621")), TenTableWithFourth(X) },
        { "white space, signs and leading zeros",
            " +5\t017 \v127\f\f3600  -0\r\r59\n\n+35999999 086399 0001 \t 42 ", TenTable },
        { "a sign at the very end", Lines(First(9)) + "-",
            { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X } },
        { "signs without numbers", " +5\t-1 \v17\f\r\n--3 +-4 0005 \r\r\n",
            { 5, X, 17, X, X, 5, X, X, X, X } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf("kiroku.dat"));
        if (c.content)
            Write("kiroku.dat", *c.content);
        const std::string before = Identity("kiroku.dat");

        BestTimeTable table;
        table.fill(12345);
        EXPECT_TRUE(ReadBestTimes(table, Dir()));
        EXPECT_EQ(table, c.table);
        EXPECT_EQ(Exists("kiroku.dat"), c.content.has_value()) << "a read creates nothing";

        table.fill(12345);
        EXPECT_TRUE(LoadBestTimes(table, Dir()));
        EXPECT_EQ(table, c.table);
        if (c.content) {
            EXPECT_EQ(Read("kiroku.dat"), c.content);
            EXPECT_EQ(Identity("kiroku.dat"), before) << "the file was replaced";
        } else {
            EXPECT_EQ(Read("kiroku.dat"), TenMinusOnes);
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
        if (c.changes) {
            EXPECT_EQ(Read("kiroku.dat.bak"), content);
            std::filesystem::remove(PathOf("kiroku.dat.bak"));
        }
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

// A file whose bytes are not what the program writes for the table read
// from it may hold what the table lacks: its bytes are kept in a copy before
// the first rewrite, and the table is what the reading rules give. Each word
// stays on its own slot, so no record moves to another length. A file in the
// program's own form keeps no copy.
TEST_F(BestTimesTest, DamagedRecordsAreKeptBeforeTheyAreReplaced)
{
    struct Case {
        const char* what;
        std::string content;
        BestTimeTable table; // as loaded
        bool kept;
    };
    const std::vector<std::string> eight
        = { "127", "3600", "0", "59", "35999999", "86399", "1", "42" };
    const BestTimeTable damagedSecond = { 5, X, 127, 3600, 0, 59, 35999999, 86399, 1, 42 };
    const Case cases[] = {
        { "a letter on the second line", Lines({ "5", "x" }) + Lines(eight), damagedSecond, true },
        { "a point after a digit", Lines({ "5", "9.5" }) + Lines(eight), damagedSecond, true },
        { "a hexadecimal number", Lines({ "5", "0x10" }) + Lines(eight), damagedSecond, true },
        { "a NUL after a digit", Lines({ "5", std::string("17\0", 3) }) + Lines(eight),
            damagedSecond, true },
        { "a letter after a sign", Lines({ "5", "-x" }) + Lines(eight), damagedSecond, true },
        // Lines made only of what can begin a number.
        { "two minus signs", Lines({ "5", "--1" }) + Lines(eight), damagedSecond, true },
        { "a minus inside", Lines({ "5", "1-2" }) + Lines(eight), damagedSecond, true },
        { "a minus after", Lines({ "5", "5-" }) + Lines(eight), damagedSecond, true },
        { "two signs", Lines({ "5", "+-1" }) + Lines(eight), damagedSecond, true },
        { "two minus signs after", Lines({ "5", "1--" }) + Lines(eight), damagedSecond, true },
        { "a doubled sign", Lines({ "5", "-+17" }) + Lines(eight), damagedSecond, true },
        { "a UTF-8 byte-order mark", "\xEF\xBB\xBF" + Lines(Ten),
            { X, 17, 127, 3600, 0, 59, 35999999, 86399, 1, 42 }, true },
        { "a letter in place of the tenth", Lines(First(9)) + "x\r\n",
            { 5, 17, 127, 3600, 0, 59, 35999999, 86399, 1, X }, true },
        { "a letter after the tenth", Lines(Ten) + "x\r\n", TenTable, true },
        { "LF line ends", Lines(Ten, "\n"), TenTable, true },
        { "eight numbers", Lines(First(8)), { 5, 17, 127, 3600, 0, 59, 35999999, 86399, X, X },
            true },
        { "a leading zero", "05\r\n" + Lines(Ten).substr(3), TenTable, true },
        { "the program's own form", Lines(Ten), TenTable, false },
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
        // Rewritten in the program's form, the file needs no second copy.
        ASSERT_TRUE(UpdateBestTime(table, 9, -5, Dir()));
        EXPECT_EQ(Names().size(), c.kept ? 2U : 1U);
    }
}

// Every damaged file gets a copy of its own: an earlier copy, or anything
// else under a copy's name, is never touched. A file that cannot be kept
// (larger than any table) is not replaced.
TEST_F(BestTimesTest, CopiesOfDamagedRecordsAreNumbered)
{
    const std::string first = "A5\r\n";
    const std::string second = "9\r\n8\r\nB7\r\n";
    Write("kiroku.dat", first);
    BestTimeTable table;
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    ASSERT_TRUE(UpdateBestTime(table, 0, 3, Dir()));
    Write("kiroku.dat", second);
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, (BestTimeTable { 9, 8, X, X, X, X, X, X, X, X }));
    ASSERT_TRUE(UpdateBestTime(table, 1, 2, Dir()));
    // A directory takes the third name: the copy goes to the fourth.
    std::filesystem::create_directory(PathOf("kiroku.dat.3.bak"));
    const std::string third = "1\r\n1\r\n1\r\n";
    Write("kiroku.dat", third);
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    ASSERT_TRUE(UpdateBestTime(table, 0, 0, Dir()));
    EXPECT_EQ(Read("kiroku.dat.bak"), first);
    EXPECT_EQ(Read("kiroku.dat.2.bak"), second);
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("kiroku.dat.3.bak")));
    EXPECT_EQ(Read("kiroku.dat.4.bak"), third);
    EXPECT_EQ(Read("kiroku.dat"), RecordsText({ 0, 1, 1, X, X, X, X, X, X, X }));

    const std::string large = first + std::string(LargestKeptRecords, ' ');
    Write("kiroku.dat", large);
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    EXPECT_FALSE(UpdateBestTime(table, 1, 1, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), large);
    EXPECT_EQ(Names(),
        (NameList { "kiroku.dat", "kiroku.dat.2.bak", "kiroku.dat.3.bak", "kiroku.dat.4.bak",
            "kiroku.dat.bak" }));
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

// Neither the copy of a short file nor its rewrite fits: both are gone, the
// file stays.
TEST_F(BestTimesTest, FullDiskDuringACopyKeepsTheRecords)
{
    Write("kiroku.dat", Lines(First(3)));
    FullDisk full;
    BestTimeTable table;
    EXPECT_TRUE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, (BestTimeTable { 5, 17, 127, X, X, X, X, X, X, X }));
    EXPECT_FALSE(UpdateBestTime(table, 5, 1, Dir()));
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
    EXPECT_TRUE(ReadBestTimes(table, Dir())) << "a read needs no write";
    EXPECT_TRUE(LoadBestTimes(table, Dir())) << "a load writes nothing where the file exists";
    EXPECT_EQ(table, (BestTimeTable { 5, 17, 127, X, X, X, X, X, X, X }));
    EXPECT_FALSE(UpdateBestTime(table, 5, 1, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), records);
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

} // namespace
