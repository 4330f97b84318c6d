#include "file_test_support.h"
#include "files/run_log.h"
#include "support/time_zone.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Sat Jan 15 14:03:27 2000 in Japan (UTC+9).
constexpr std::time_t Jan15At140327Japan = 947912607;
// Mon Mar 01 08:05:07 1999 in Japan, still Sunday 28 February in UTC.
constexpr std::time_t Mar01At080507Japan = 920243107;

// Runs each test in a fixed time zone, and puts the old one back afterwards.
class RunLogTest : public FileDirectoryTest {
protected:
    void SetUp() override
    {
        FileDirectoryTest::SetUp();
        zone_.emplace("JST-9");
    }

    void TearDown() override
    {
        zone_.reset();
        FileDirectoryTest::TearDown();
    }

    static void UseZone(const char* zone) { ScopedTimeZone::Use(zone); }

private:
    std::optional<ScopedTimeZone> zone_;
};

TEST_F(RunLogTest, ExampleLineIsTheseShiftJisBytes)
{
    ASSERT_TRUE(AppendRunLog(30000, 0, 2, 7, Jan15At140327Japan, Dir()));
    // "   30000桁を 0時間 02分 07秒で計算しました。日時 Sat Jan 15 14:03:27 2000"
    // and CR LF, spelt out in code page 932 so that the check does not rest on
    // the compiler's conversion of the literals.
    EXPECT_EQ(Read("pi.log"),
        "\x20\x20\x20\x33\x30\x30\x30\x30\x8C\x85\x82\xF0\x20\x30\x8E\x9E\x8A\xD4\x20\x30\x32\x95"
        "\xAA\x20\x30\x37\x95\x62\x82\xC5\x8C\x76\x8E\x5A\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"
        "\x93\xFA\x8E\x9E\x20\x53\x61\x74\x20\x4A\x61\x6E\x20\x31\x35\x20\x31\x34\x3A\x30\x33\x3A"
        "\x32\x37\x20\x32\x30\x30\x30\x0D\x0A");
}

TEST_F(RunLogTest, FieldsOfTheLine)
{
    struct Case {
        int digits, hours, minutes, seconds;
        const char* head; // everything before "で計算しました。"
    };
    const Case cases[] = {
        { 30000, 0, 2, 7, "   30000桁を 0時間 02分 07秒" },
        { 10000, 0, 0, 0, "   10000桁を 0時間 00分 00秒" },
        { 100000, 123, 9, 10, "  100000桁を123時間 09分 10秒" },
        { 50000, 1, 10, 59, "   50000桁を 1時間 10分 59秒" },
        { 90000, 12, 59, 9, "   90000桁を12時間 59分 09秒" },
        // A clock set back during the run: below 10, so "0" goes in front.
        { 20000, 0, -5, -1, "   20000桁を 0時間 0-5分 0-1秒" },
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_TRUE(
            AppendRunLog(c.digits, c.hours, c.minutes, c.seconds, Jan15At140327Japan, Dir()));
        expected += std::string(c.head) + "で計算しました。日時 Sat Jan 15 14:03:27 2000\r\n";
        EXPECT_EQ(Read("pi.log"), expected);
    }
}

TEST_F(RunLogTest, DateIsTheGivenValueInLocalTimeWithAZeroPaddedDay)
{
    ASSERT_TRUE(AppendRunLog(10000, 0, 0, 5, Mar01At080507Japan, Dir()));
    UseZone("UTC0");
    ASSERT_TRUE(AppendRunLog(10000, 0, 0, 5, Mar01At080507Japan, Dir()));
    EXPECT_EQ(Read("pi.log"),
        "   10000桁を 0時間 00分 05秒で計算しました。日時 Mon Mar 01 08:05:07 1999\r\n"
        "   10000桁を 0時間 00分 05秒で計算しました。日時 Sun Feb 28 23:05:07 1999\r\n");
}

TEST_F(RunLogTest, ExistingLogOnlyGrows)
{
    Write("pi.log", "earlier line\r\n");
    ASSERT_TRUE(AppendRunLog(10000, 0, 0, 5, Jan15At140327Japan, Dir()));
    EXPECT_EQ(Read("pi.log"),
        "earlier line\r\n"
        "   10000桁を 0時間 00分 05秒で計算しました。日時 Sat Jan 15 14:03:27 2000\r\n");
}

// A last line left without its line end gets one, so the run's line stands
// on a line of its own; a log that ends with one gets none more.
TEST_F(RunLogTest, LineStartsOnALineOfItsOwn)
{
    const std::string line
        = "   10000桁を 0時間 00分 05秒で計算しました。日時 Sat Jan 15 14:03:27 2000\r\n";
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        { "", "" },
        { "earlier line", "earlier line\r\n" },
        { "earlier line\r", "earlier line\r\r\n" },
        { "earlier line\n", "earlier line\n" },
        { "earlier line\r\n", "earlier line\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Write("pi.log", c.before);
        ASSERT_TRUE(AppendRunLog(10000, 0, 0, 5, Jan15At140327Japan, Dir()));
        EXPECT_EQ(Read("pi.log"), c.after + line);
    }
}

// A log with a second name is another's file too: nothing is appended.
TEST_F(RunLogTest, LogWithASecondNameIsNotWritten)
{
    Write("elsewhere", "not ours");
    std::filesystem::create_hard_link(PathOf("elsewhere"), PathOf("pi.log"));
    EXPECT_FALSE(AppendRunLog(10000, 0, 0, 5, Jan15At140327Japan, Dir()));
    EXPECT_EQ(Read("elsewhere"), "not ours");
}

TEST_F(RunLogTest, FailedAppendIsReported)
{
    {
        SCOPED_TRACE("full disk");
        LinkToFullDevice("pi.log");
        EXPECT_FALSE(AppendRunLog(10000, 0, 0, 5, Jan15At140327Japan, Dir()));
        std::filesystem::remove(PathOf("pi.log"));
    }
    {
        SCOPED_TRACE("a directory in its place");
        std::filesystem::create_directory(PathOf("pi.log"));
        EXPECT_FALSE(AppendRunLog(10000, 0, 0, 5, Jan15At140327Japan, Dir()));
        std::filesystem::remove(PathOf("pi.log"));
    }
    {
        SCOPED_TRACE("missing directory");
        EXPECT_FALSE(AppendRunLog(10000, 0, 0, 5, Jan15At140327Japan, Dir() / "absent"));
    }
    EXPECT_EQ(Names(), std::vector<std::string> {});
    {
        // The line would pass the file-size limit: no part of it goes in.
        SCOPED_TRACE("file-size limit");
        Write("pi.log", "earlier line\r\n");
        const FullDisk limit(40);
        EXPECT_FALSE(AppendRunLog(10000, 0, 0, 5, Jan15At140327Japan, Dir()));
        EXPECT_EQ(Read("pi.log"), "earlier line\r\n");
    }
}

} // namespace
