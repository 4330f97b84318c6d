#include "file_test_support.h"
#include "files/result_files.h"
#include "pi/gauss_series.h"
#include "support/run_process.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#endif
#include <vector>

namespace {

bool IsDigitLine(const std::string& line)
{
    if (line.size() != 109)
        return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const bool separator = i % 11 == 10;
        if (separator ? line[i] != ' ' : (line[i] < '0' || line[i] > '9'))
            return false;
    }
    return true;
}

std::string WithoutSpaces(const std::string& line)
{
    std::string digits;
    for (const char c : line) {
        if (c != ' ')
            digits.push_back(c);
    }
    return digits;
}

// pi to 10,000 decimals from the real series, and the same digits from
// Debian's pi program.
class TenThousandDigits : public FileDirectoryTest {
protected:
    static void SetUpTestSuite()
    {
        SeriesArrays arrays;
        ASSERT_TRUE(AllocateSeriesArrays(10000, arrays));
        for (const GaussRow& row : GaussSeries)
            EvaluateArctanSeries(arrays.n, row, arrays.power, arrays.term, arrays.sum);
        sum_.assign(arrays.sum, arrays.sum + arrays.n + 1);
        ReleaseSeriesArrays(arrays);
        reference_ = ReferencePi(10000);
    }

    void SetUp() override
    {
        FileDirectoryTest::SetUp();
        ASSERT_EQ(reference_.size(), 10002u) << "Debian's pi program did not run";
        ASSERT_EQ(sum_.size(), static_cast<std::size_t>(LastLimbIndex(10000) + 1));
    }

    int N() const { return static_cast<int>(sum_.size()) - 1; }
    bool WriteBoth() const
    {
        return WriteRawResult(sum_.data(), N(), Dir()) && WriteDigitLayout(Dir());
    }

    static inline std::vector<Limb> sum_;
    static inline std::string reference_;
};

TEST_F(TenThousandDigits, RawResultIsTheTextAndALineEnd)
{
    ASSERT_TRUE(WriteRawResult(sum_.data(), N(), Dir()));
    const auto raw = Read("pai.dat");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size(), 10006u);
    EXPECT_EQ(*raw, reference_ + "e0\r\n");
}

TEST_F(TenThousandDigits, LayoutIsTenDigitBlocksInParagraphsOfTenLines)
{
    ASSERT_TRUE(WriteBoth());
    EXPECT_EQ(Names(), NameList { "pi.dat" }) << "pai.dat or a temporary file left";

    const auto layout = Read("pi.dat");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->size(), 11128u);
    const auto lines = SplitCrLfLines(*layout);
    ASSERT_EQ(lines.size(), 113u);

    EXPECT_EQ(lines[0], "3.");
    EXPECT_EQ(lines[1], "");
    std::string digits;
    for (int paragraph = 0; paragraph < 10; ++paragraph) {
        const int first = 2 + 11 * paragraph;
        for (int k = 0; k < 10; ++k) {
            const std::string& line = lines[static_cast<std::size_t>(first + k)];
            EXPECT_TRUE(IsDigitLine(line)) << "line " << first + k + 1 << ": '" << line << "'";
            digits += WithoutSpaces(line);
        }
        EXPECT_EQ(lines[static_cast<std::size_t>(first + 10)], "") << "line " << first + 11;
    }
    EXPECT_EQ(lines[112], "");
    EXPECT_EQ(digits, reference_.substr(2));

    EXPECT_EQ(lines[2],
        "1415926535 8979323846 2643383279 5028841971 6939937510 5820974944 5923078164 "
        "0628620899 8628034825 3421170679");
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13].substr(0, 10), "3809525720");
    EXPECT_EQ(lines[110],
        "2645600162 3742880210 9276457931 0657922955 2498872758 4610126483 6999892256 "
        "9596881592 0560010165 5256375678");
}

TEST_F(TenThousandDigits, LongerEarlierFilesAreReplaced)
{
    Write("pi.dat", std::string(111208, '7'));
    Write("pai.dat", "3." + std::string(100000, '7') + "e0\r\n");
    ASSERT_TRUE(WriteBoth());
    EXPECT_EQ(Names(), NameList { "pi.dat" });
    const auto layout = Read("pi.dat");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->size(), 11128u);
    EXPECT_EQ(layout->find('7' + std::string(20, '7')), std::string::npos);
}

TEST_F(TenThousandDigits, CutShortRawResultIsCopiedUpToItsEndAndReported)
{
    ASSERT_TRUE(WriteBoth());
    const std::string full = *Read("pi.dat");

    ASSERT_TRUE(WriteRawResult(sum_.data(), N(), Dir()));
    const std::string raw = *Read("pai.dat");
    // "3." and 4,998 decimals: the cut falls inside a block.
    Write("pai.dat", raw.substr(0, 5000));
    EXPECT_FALSE(WriteDigitLayout(Dir())) << "an incomplete copy must not pass for a result";
    EXPECT_EQ(Names(), NameList { "pi.dat" });

    std::size_t end = 0;
    for (int seen = 0; seen < 4999; ++end) {
        if (full[end] >= '0' && full[end] <= '9')
            ++seen;
    }
    EXPECT_EQ(Read("pi.dat"), full.substr(0, end));
}

TEST_F(FileDirectoryTest, LayoutOfHandWrittenRawResults)
{
    struct Case {
        const char* what;
        std::string raw;
        std::string layout;
        bool complete;
    };
    const Case cases[] = {
        { "separators follow the digit that completes a block", "3.14159265358979323846e0\r\n",
            "3.\r\n\r\n1415926535 8979323846 \r\n", true },
        { "integer digits after the point count alike", "1.2345678901e1\r\n",
            "1.\r\n\r\n2345678901 \r\n", true },
        { "LF line end", "3.1415e0\n", "3.\r\n\r\n1415\r\n", true },
        { "nothing after the e is read", "3.14e0\r\n999 9.9", "3.\r\n\r\n14\r\n", true },
        { "e at once", "e0\r\n", "\r\n", true },
        { "no e, cut inside a block", "3.1415926535897", "3.\r\n\r\n1415926535 897", false },
        { "no e, line end taken as one character", "3.14\r\n", "3.\r\n\r\n14\r\n\r\n\r\n", false },
        { "empty", "", "", false },
        { "a CR without LF is a character of its own", "3.1\r4e0", "3.\r\n\r\n1\r\r\n\r\n4\r\n",
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("pai.dat", c.raw);
        EXPECT_EQ(WriteDigitLayout(Dir()), c.complete);
        EXPECT_EQ(Read("pi.dat"), c.layout);
        EXPECT_FALSE(Exists("pai.dat"));
        EXPECT_FALSE(Exists("pi.dat.tmp"));
    }
}

// The copy reads in blocks of 64 KiB: a CR LF whose LF opens the second block
// still reads as the one line end that an LF alone is.
TEST_F(FileDirectoryTest, LineEndAcrossTheCopysBlocksReadsAsOne)
{
    const std::string digits(65533, '7');
    Write("pai.dat", "3." + digits + "\n5e0");
    ASSERT_TRUE(WriteDigitLayout(Dir()));
    const std::optional<std::string> expected = Read("pi.dat");
    ASSERT_TRUE(expected.has_value());
    Write("pai.dat", "3." + digits + "\r\n5e0");
    ASSERT_TRUE(WriteDigitLayout(Dir()));
    EXPECT_EQ(Read("pi.dat"), expected);
}

TEST_F(FileDirectoryTest, LongerIntegerPartStartsTheFirstBlock)
{
    // 12.3456789012345678 with two guard limbs that must not show.
    const Limb number[] = { 12, 3456, 7890, 1234, 5678, 9999, 9999 };
    ASSERT_TRUE(WriteRawResult(number, 6, Dir()));
    EXPECT_EQ(Read("pai.dat"), "1.23456789012345678e1\r\n");
    ASSERT_TRUE(WriteDigitLayout(Dir()));
    EXPECT_EQ(Read("pi.dat"), "1.\r\n\r\n2345678901 2345678\r\n");
}

// A short sum for the failure cases: 3.14159265 and two guard limbs.
const Limb ShortPi[] = { 3, 1415, 9265, 0, 0 };
constexpr int ShortPiN = 4;
const char ShortPiRaw[] = "3.14159265e0\r\n";

TEST_F(FileDirectoryTest, RawResultThatCannotBeCreatedIsReported)
{
    std::filesystem::create_directory(PathOf("pai.dat"));
    EXPECT_FALSE(WriteRawResult(ShortPi, ShortPiN, Dir()));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("pai.dat")));
}

TEST_F(FileDirectoryTest, RawResultOnAFullDiskIsReportedAndRemoved)
{
    FullDisk full;
    EXPECT_FALSE(WriteRawResult(ShortPi, ShortPiN, Dir()));
    EXPECT_EQ(Names(), NameList {});
}

// An earlier run's "pai.dat" is replaced by a file of this run's own; what
// is no file of ours under the name (a link, dangling or not, a file with a
// second name) is refused and left as it is, never written through.
TEST_F(FileDirectoryTest, RawResultIsAFileOfItsOwn)
{
    Write("pai.dat", "an earlier run's");
    EXPECT_TRUE(WriteRawResult(ShortPi, ShortPiN, Dir()));
    EXPECT_EQ(Read("pai.dat"), ShortPiRaw);
    std::filesystem::remove(PathOf("pai.dat"));

    Write("elsewhere", "not ours");
    const char* const planted[] = { "elsewhere", "/dev/full", "nowhere", "hard link" };
    for (const char* target : planted) {
        SCOPED_TRACE(target);
        if (std::string(target) == "hard link")
            std::filesystem::create_hard_link(PathOf("elsewhere"), PathOf("pai.dat"));
        else
            std::filesystem::create_symlink(target, PathOf("pai.dat"));
        EXPECT_FALSE(WriteRawResult(ShortPi, ShortPiN, Dir()));
        EXPECT_FALSE(WriteDigitLayout(Dir()));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(PathOf("pai.dat"))));
        EXPECT_EQ(Read("elsewhere"), "not ours");
        EXPECT_FALSE(Exists("nowhere"));
        EXPECT_FALSE(Exists("pi.dat"));
        std::filesystem::remove(PathOf("pai.dat"));
    }
}

TEST_F(FileDirectoryTest, MissingDirectoryIsReported)
{
    const auto absent = Dir() / "absent";
    EXPECT_FALSE(WriteRawResult(ShortPi, ShortPiN, absent));
    EXPECT_FALSE(WriteDigitLayout(absent));
    EXPECT_EQ(Names(), NameList {});
}

TEST_F(TenThousandDigits, FullDiskDuringTheCopyKeepsTheEarlierResult)
{
    Write("pi.dat", "earlier");
    ASSERT_TRUE(WriteRawResult(sum_.data(), N(), Dir()));
    // Less than the layout, so the copy itself runs into the full disk.
    {
        FullDisk full(5000);
        EXPECT_FALSE(WriteDigitLayout(Dir()));
    }
    EXPECT_EQ(Read("pi.dat"), "earlier");
    EXPECT_EQ(Names(), NameList { "pi.dat" });
}

TEST_F(FileDirectoryTest, UnreadableRawResultKeepsTheEarlierResult)
{
    Write("pi.dat", "earlier");
    std::filesystem::create_directory(PathOf("pai.dat"));
    EXPECT_FALSE(WriteDigitLayout(Dir()));
    EXPECT_EQ(Read("pi.dat"), "earlier");
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("pai.dat")));
    EXPECT_EQ(Names(), (NameList { "pai.dat", "pi.dat" }));
}

#if !defined(_WIN32)
// A FIFO under the intermediate file's name is refused at once, never waited
// for (in a child with an alarm, so that a wait fails the test).
TEST_F(FileDirectoryTest, RawResultThatIsAFifoIsRefusedAtOnce)
{
    Write("pi.dat", "earlier");
    ASSERT_EQ(mkfifo(PathOf("pai.dat").c_str(), 0600), 0);
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        _exit(WriteDigitLayout(Dir()) ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "still waiting after 10 s";
    EXPECT_EQ(Read("pi.dat"), "earlier");
    EXPECT_EQ(Names(), (NameList { "pai.dat", "pi.dat" }));
}

// A FIFO or a link under the result's name is refused, as under every other
// name: left as it is, nothing written through it, the intermediate file gone.
TEST_F(FileDirectoryTest, LayoutOverAFifoOrALinkIsRefused)
{
    Write("elsewhere", "not ours");
    for (const bool fifo : { true, false }) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a link");
        std::filesystem::remove(PathOf("pi.dat"));
        if (fifo)
            ASSERT_EQ(mkfifo(PathOf("pi.dat").c_str(), 0600), 0);
        else
            std::filesystem::create_symlink("elsewhere", PathOf("pi.dat"));
        Write("pai.dat", ShortPiRaw);
        EXPECT_FALSE(WriteDigitLayout(Dir()));
        const auto status = std::filesystem::symlink_status(PathOf("pi.dat"));
        EXPECT_EQ(status.type(),
            fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
        EXPECT_EQ(Read("elsewhere"), "not ours");
        EXPECT_EQ(Names(), (NameList { "elsewhere", "pi.dat" }));
    }
}
#endif

TEST_F(FileDirectoryTest, LayoutWithoutRawResultKeepsTheEarlierResult)
{
    Write("pi.dat", "earlier");
    EXPECT_FALSE(WriteDigitLayout(Dir()));
    EXPECT_EQ(Read("pi.dat"), "earlier");
}

TEST_F(FileDirectoryTest, LayoutOnAFullDiskKeepsTheEarlierResult)
{
    Write("pi.dat", "earlier");
    Write("pai.dat", ShortPiRaw);
    {
        FullDisk full;
        EXPECT_FALSE(WriteDigitLayout(Dir()));
    }
    EXPECT_EQ(Read("pi.dat"), "earlier");
    EXPECT_EQ(Names(), NameList { "pi.dat" }) << "pai.dat or the temporary file left";
}

TEST_F(FileDirectoryTest, LayoutOverADirectoryIsReported)
{
    std::filesystem::create_directory(PathOf("pi.dat"));
    Write("pai.dat", ShortPiRaw);
    EXPECT_FALSE(WriteDigitLayout(Dir()));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("pi.dat")));
    EXPECT_EQ(Names(), NameList { "pi.dat" });
}

// A "pi.dat" with a second name is another's file too: it is not replaced,
// so the other name keeps its bytes and "pi.dat" stays that file.
TEST_F(FileDirectoryTest, LayoutOverAFileWithASecondNameIsRefused)
{
    Write("elsewhere", "not ours");
    std::filesystem::create_hard_link(PathOf("elsewhere"), PathOf("pi.dat"));
    Write("pai.dat", ShortPiRaw);
    EXPECT_FALSE(WriteDigitLayout(Dir()));
    EXPECT_EQ(Read("pi.dat"), "not ours");
    // Still the other name's file: what goes into that one shows under this.
    std::ofstream(PathOf("elsewhere"), std::ios::app) << "+";
    EXPECT_EQ(Read("pi.dat"), "not ours+");
    EXPECT_EQ(Names(), (NameList { "elsewhere", "pi.dat" }));
}

// Taking the lock removes the temporary files of runs that were killed while
// they wrote pi.dat, and only those; a planted link is never written through.
TEST_F(FileDirectoryTest, TemporaryFilesOfKilledRunsGoWithTheLock)
{
    const std::string ended = "pi.dat." + std::to_string(EndedProcessId()) + ".Ab12Cd.tmp";
    const std::string running = "pi.dat." + std::to_string(getpid()) + ".Ab12Cd.tmp";
    Write(ended, std::string(5000, 'x'));
    Write(running, "another writer's");
    Write("pi.dat.tmp", "left by an earlier version");
    Write("elsewhere", "not ours");
    std::filesystem::create_symlink("elsewhere", PathOf("pi.dat.tmp.link"));

    ResultFilesLock lock(Dir());
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(Exists(ended));
    EXPECT_FALSE(Exists("pi.dat.tmp"));
    Write("pai.dat", ShortPiRaw);
    EXPECT_TRUE(WriteDigitLayout(Dir()));
    lock.Release();
    EXPECT_EQ(Read("pi.dat"), "3.\r\n\r\n14159265\r\n");
    EXPECT_EQ(Read(running), "another writer's");
    EXPECT_EQ(Read("elsewhere"), "not ours");
    EXPECT_EQ(Names(), (NameList { "elsewhere", "pi.dat", running, "pi.dat.tmp.link" }));
}

// Whoever is told of the writing hears its share rise from 0 to 1, the 1
// only at its end, and several times in between for a sum of megabytes; the
// files are the same bytes as when nobody is told. The sums are any digits:
// a short one, 10,000 decimals and 4,500,236.
TEST_F(FileDirectoryTest, WritingTellsItsShareAndWritesTheSameBytes)
{
    const struct {
        int limbs; // n, the guard limbs included
        std::size_t sharesAtLeast;
    } cases[] = { { ShortPiN, 4 }, { 2502, 4 }, { 1125061, 6 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limbs);
        std::vector<Limb> sum(static_cast<std::size_t>(c.limbs) + 1);
        sum[0] = 3;
        for (std::size_t i = 1; i < sum.size(); ++i)
            sum[i] = static_cast<Limb>(i * 7919 % 10000);

        ASSERT_TRUE(WriteRawResult(sum.data(), c.limbs, Dir()));
        const auto raw = Read("pai.dat");
        ASSERT_TRUE(WriteDigitLayout(Dir()));
        const auto layout = Read("pi.dat");

        std::vector<double> shares;
        const ResultWriteProgress progress = [&](double share) { shares.push_back(share); };
        ASSERT_TRUE(WriteRawResult(sum.data(), c.limbs, Dir(), 2, progress));
        EXPECT_EQ(Read("pai.dat"), raw);
        const std::size_t rawShares = shares.size();
        ASSERT_TRUE(WriteDigitLayout(Dir(), progress));
        EXPECT_EQ(Read("pi.dat"), layout);
        EXPECT_EQ(Names(), NameList { "pi.dat" });

        ASSERT_GE(shares.size(), c.sharesAtLeast);
        EXPECT_EQ(shares.front(), 0);
        EXPECT_LT(shares[rawShares - 1], 1) << "the raw text ended the writing";
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        EXPECT_EQ(shares.back(), 1);
        EXPECT_EQ(std::count(shares.begin(), shares.end(), 1.0), 1);
    }
}

// A writing that fails ends with 1 all the same: nothing more comes.
TEST_F(FileDirectoryTest, FailedWritingEndsItsShares)
{
    const auto absent = Dir() / "absent";
    std::vector<double> shares;
    const ResultWriteProgress progress = [&](double share) { shares.push_back(share); };
    EXPECT_FALSE(WriteRawResult(ShortPi, ShortPiN, absent, 2, progress));
    ASSERT_GE(shares.size(), 2u);
    EXPECT_EQ(shares.front(), 0);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 1);
    shares.clear();
    EXPECT_FALSE(WriteDigitLayout(absent, progress));
    EXPECT_EQ(shares, std::vector<double> { 1 });
}

} // namespace
