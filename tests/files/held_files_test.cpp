// Windows: a file that another program holds open cannot be replaced. The
// write then fails like any other, and the file keeps what it held.
#include "files/best_times.h"
#include "files/result_files.h"
#include "support/records_text.h"
#include "support/records_writer.h"
#include "support/scratch_directory.h"

#include <functional>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The file `path` open in another program's way: for reading, others may
// read and write it, but not delete or rename it (as editors and viewers
// open files).
class HeldOpen {
public:
    explicit HeldOpen(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
    }
    ~HeldOpen()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    HANDLE handle_;
};

// The file `path` as a rename leaves it for a moment: MoveFileExW opens the
// file it moves for deletion and, when it has put it under the target's name,
// still holds it until it returns. Another run that loads the records just
// then meets it so.
class HeldByRename {
public:
    explicit HeldByRename(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), DELETE | SYNCHRONIZE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
    }
    ~HeldByRename()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    HeldByRename(const HeldByRename&) = delete;
    HeldByRename& operator=(const HeldByRename&) = delete;

private:
    HANDLE handle_;
};

class HeldFileTest : public ScratchDirectoryTest {
protected:
    HeldFileTest()
        : ScratchDirectoryTest("nobelune-held")
    {
    }

    // No temporary file of the failed replacement is left.
    void ExpectNoTemporaryFile() const
    {
        for (const std::string& name : Names())
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
};

TEST_F(HeldFileTest, HeldRecordsAreNotReplaced)
{
    const std::string records = RecordsText({ 5, 17, 127, -1, -1, -1, -1, -1, -1, -1 });
    Write("kiroku.dat", records);
    BestTimeTable table {};
    ASSERT_TRUE(LoadBestTimes(table, Dir()));
    {
        HeldOpen held(PathOf("kiroku.dat"));
        EXPECT_FALSE(UpdateBestTime(table, 0, 1, Dir()));
        EXPECT_FALSE(WriteBestTimes(table, Dir()));
    }
    EXPECT_EQ(Read("kiroku.dat"), records);
    ExpectNoTemporaryFile();
    // Once let go of, it is replaced again (the table kept the new time).
    EXPECT_TRUE(WriteBestTimes(table, Dir()));
    EXPECT_EQ(Read("kiroku.dat"), RecordsText({ 1, 17, 127, -1, -1, -1, -1, -1, -1, -1 }));
}

TEST_F(HeldFileTest, RecordsJustPutInPlaceAreRead)
{
    const BestTimeTable stored { 5, 17, 127, -1, -1, -1, -1, -1, -1, -1 };
    const std::string records = RecordsText(stored);
    Write("kiroku.dat", records);
    HeldByRename held(PathOf("kiroku.dat"));
    BestTimeTable table {};
    EXPECT_TRUE(LoadBestTimes(table, Dir()));
    EXPECT_EQ(table, stored);
}

TEST_F(HeldFileTest, HeldResultKeepsTheEarlierDigits)
{
    const std::string earlier = "3.\r\n1415926535\r\n";
    Write("pi.dat", earlier);
    Write("pai.dat", "3.14159265358979323846e0\r\n");
    {
        HeldOpen held(PathOf("pi.dat"));
        EXPECT_FALSE(WriteDigitLayout(Dir()));
    }
    EXPECT_EQ(Read("pi.dat"), earlier);
    ExpectNoTemporaryFile();
}

} // namespace
