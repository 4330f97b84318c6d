// kiroku.dat after an interrupted write, and a kiroku.dat that cannot be read:
// no record is lost and nothing of the interrupted write stays.
#include "files/best_times.h"
#include "support/records_writer.h"
#include "support/run_process.h"
#include "support/scratch_directory.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr int X = NotComputed;
const BestTimeTable Records { 5, 17, 127, X, 3600, X, X, X, X, 86399 };
const BestTimeTable NoRecords { X, X, X, X, X, X, X, X, X, X };
const std::string RecordsText = "5\r\n17\r\n127\r\n-1\r\n3600\r\n-1\r\n-1\r\n-1\r\n-1\r\n86399\r\n";
const std::string NoRecordsText = "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";

using RecordsFileTest = ScratchDirectoryTest;

// A kill between the creation of a temporary file and its rename leaves it; the next load removes
// it, whether or not it writes the records itself.
TEST_F(RecordsFileTest, LoadRemovesWhatAnInterruptedWriteLeft)
{
    struct Case {
        const char* what;
        std::optional<std::string> records; // nullopt: no kiroku.dat
        std::string temporary;
        BestTimeTable table;
        std::string recordsAfter;
    };
    const Case cases[] = {
        { "records that the load leaves alone", RecordsText, "5\r\n1", Records, RecordsText },
        { "a temporary file that was just created", RecordsText, "", Records, RecordsText },
        { "a complete temporary table that was not renamed", RecordsText,
            "4\r\n17\r\n127\r\n-1\r\n3600\r\n-1\r\n-1\r\n-1\r\n-1\r\n86399\r\n", Records,
            RecordsText },
        { "short records, which the load leaves too", "5\r\n17\r\n", "5\r\n17\r\n-1\r\n",
            { 5, 17, X, X, X, X, X, X, X, X }, "5\r\n17\r\n" },
        { "no records yet", std::nullopt, "-1\r\n-1\r\n", NoRecords, NoRecordsText },
    };
    // Under the fixed name of earlier versions and under a name of its own.
    const std::string ended = "kiroku.dat." + std::to_string(EndedProcessId()) + ".Ab12Cd.tmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf("kiroku.dat"));
        if (c.records)
            Write("kiroku.dat", *c.records);
        Write("kiroku.dat.tmp", c.temporary);
        Write(ended, c.temporary);

        BestTimeTable table;
        EXPECT_TRUE(LoadBestTimes(table, Dir()));
        EXPECT_EQ(table, c.table);
        EXPECT_EQ(Read("kiroku.dat"), c.recordsAfter);
        EXPECT_EQ(Names(), NameList { "kiroku.dat" });
    }
}

TEST_F(RecordsFileTest, TemporaryNameTakenByADirectoryIsLeftAlone)
{
    Write("kiroku.dat", RecordsText);
    std::filesystem::create_directory(PathOf("kiroku.dat.tmp"));
    Write("kiroku.dat.tmp/notes", "not ours");

    BestTimeTable table;
    EXPECT_TRUE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, Records);
    // The records are written through a temporary file of the run's own.
    EXPECT_TRUE(UpdateBestTime(table, 3, 60, Dir()));
    EXPECT_EQ(
        Read("kiroku.dat"), "5\r\n17\r\n127\r\n60\r\n3600\r\n-1\r\n-1\r\n-1\r\n-1\r\n86399\r\n");
    EXPECT_EQ(Read("kiroku.dat.tmp/notes"), "not ours");
    EXPECT_EQ(Names(), (NameList { "kiroku.dat", "kiroku.dat.tmp" }));
}

// A kiroku.dat that cannot be read may hold records that the load could not
// see: a run's time must not replace them with a table that lacks them.
TEST_F(RecordsFileTest, RecordsThatCannotBeReadAreNotReplaced)
{
    // A link to itself never opens, whoever runs the test.
    std::filesystem::create_symlink("kiroku.dat", PathOf("kiroku.dat"));
    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, NoRecords);
    EXPECT_FALSE(UpdateBestTime(table, 0, 5, Dir()));
    EXPECT_FALSE(WriteBestTimes(Records, Dir()));
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("kiroku.dat")));
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

// CTest runs this case without root's capabilities (tests/support/without_privileges.sh).
TEST_F(RecordsFileTest, RecordsWithoutReadPermissionAreNotReplaced)
{
    Write("kiroku.dat", RecordsText);
    std::filesystem::permissions(PathOf("kiroku.dat"), std::filesystem::perms::none);
    if (access(PathOf("kiroku.dat").string().c_str(), R_OK) == 0)
        GTEST_SKIP() << "permission bits do not stop this process: run it through "
                        "tests/support/without_privileges.sh";

    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, Dir()));
    EXPECT_FALSE(UpdateBestTime(table, 0, 5, Dir()));
    std::filesystem::permissions(PathOf("kiroku.dat"), std::filesystem::perms::owner_read);
    EXPECT_EQ(Read("kiroku.dat"), RecordsText);
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
}

// A link under the name is no records file of ours, whether it leads to one
// or to nothing: never read, never replaced, left as it is.
TEST_F(RecordsFileTest, LinkUnderTheNameIsLeftAlone)
{
    for (const char* target : { "elsewhere.dat", "nowhere.dat" }) {
        SCOPED_TRACE(target);
        std::filesystem::remove(PathOf("kiroku.dat"));
        if (std::string(target) == "elsewhere.dat")
            Write("elsewhere.dat", RecordsText);
        std::filesystem::create_symlink(target, PathOf("kiroku.dat"));
        BestTimeTable table;
        EXPECT_FALSE(ReadBestTimes(table, Dir()));
        EXPECT_FALSE(LoadBestTimes(table, Dir()));
        EXPECT_EQ(table, NoRecords);
        EXPECT_FALSE(UpdateBestTime(table, 0, 5, Dir()));
        EXPECT_TRUE(std::filesystem::is_symlink(PathOf("kiroku.dat")));
        EXPECT_FALSE(Exists("nowhere.dat"));
    }
    EXPECT_EQ(Read("elsewhere.dat"), RecordsText);
}

// A second hard link makes the file another's too: never read, and never
// replaced, so the other name keeps seeing what it saw.
TEST_F(RecordsFileTest, RecordsWithASecondNameAreLeftAlone)
{
    Write("elsewhere.dat", RecordsText);
    std::filesystem::create_hard_link(PathOf("elsewhere.dat"), PathOf("kiroku.dat"));
    BestTimeTable table;
    EXPECT_FALSE(LoadBestTimes(table, Dir()));
    EXPECT_FALSE(UpdateBestTime(table, 0, 1, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), RecordsText);
    // Still the other name's file: what goes into that one shows under this.
    std::ofstream(PathOf("elsewhere.dat"), std::ios::app) << "+";
    EXPECT_EQ(Read("kiroku.dat"), std::string(RecordsText) + "+");
    EXPECT_EQ(Names(), (NameList { "elsewhere.dat", "kiroku.dat" }));
}

} // namespace
