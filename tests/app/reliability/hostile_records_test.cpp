// kiroku.dat as anything may have written it: 50 MB of one kind of character
// and binary bytes. Each load ends with every slot in -1..35,999,999 and the
// file unchanged or rewritten as a complete table; the ctest timeout guards
// that it ends at all (the time it takes is measured, not asserted).
#include "files/best_times.h"
#include "support/records_text.h"
#include "support/scratch_directory.h"

#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// Short so that the tables below read as rows of ten slots; it stands for the -1 in the text of a
// records file.
constexpr int X = NotComputed;
// Divisible by 4, so the white space case adds up exactly: 25,000,000 spaces, 12,500,000 line
// feeds and 12,500,000 carriage returns.
constexpr std::size_t FiftyMegabytes = 50'000'000;

// Must stay in step with TenRecordsTable, slot by slot. It ends with a line end, so what a case
// appends becomes an eleventh word and leaves the tenth record, 86399, as it is.
const std::string TenRecords = "5\r\n17\r\n127\r\n-1\r\n3600\r\n-1\r\n-1\r\n-1\r\n-1\r\n86399\r\n";
const BestTimeTable TenRecordsTable { 5, 17, 127, X, 3600, X, X, X, X, 86399 };
const BestTimeTable NoRecords { X, X, X, X, X, X, X, X, X, X };
const std::string NoRecordsText = "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";

using HostileRecordsTest = ScratchDirectoryTest;

TEST_F(HostileRecordsTest, FiftyMegabytesOfOneKind)
{
    struct Case {
        const char* what;
        std::string content;
        BestTimeTable table;
    };
    // The expected tables are written out by hand. In the last case rfind cuts the text just
    // before 86399, so the nine earlier records stay and only the tenth slot falls back to X.
    const Case cases[] = {
        // One word, out of any range.
        { "one number of 50 MB of digits", std::string(FiftyMegabytes, '9'), NoRecords },
        { "white space only",
            std::string(FiftyMegabytes / 2, ' ') + std::string(FiftyMegabytes / 4, '\n')
                + std::string(FiftyMegabytes / 4, '\r'),
            NoRecords },
        // Leading zeros do not make a number large.
        { "50 MB of zeros in front of the first record",
            std::string(FiftyMegabytes, '0') + TenRecords, TenRecordsTable },
        { "ten records and 50 MB of letters", TenRecords + std::string(FiftyMegabytes, 'x'),
            TenRecordsTable },
        { "ten records and 50 MB of digits", TenRecords + std::string(FiftyMegabytes, '7'),
            TenRecordsTable },
        // One word of signs: no number.
        { "50 MB of signs", std::string(FiftyMegabytes, '-'), NoRecords },
        { "a tenth number of 50 MB of digits",
            TenRecords.substr(0, TenRecords.rfind("86399")) + std::string(FiftyMegabytes, '8'),
            { 5, 17, 127, X, 3600, X, X, X, X, X } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("kiroku.dat", c.content);
        BestTimeTable table;
        EXPECT_TRUE(LoadBestTimes(table, Dir()));
        EXPECT_EQ(table, c.table);
        const std::optional<std::string> after = Read("kiroku.dat");
        ASSERT_TRUE(after);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 50 MB strings on a
        // failure.
        EXPECT_TRUE(*after == c.content) << "a load leaves the file as it is";
        // Nothing else may stay in the folder after a load, such as a temporary file.
        EXPECT_EQ(Names(), NameList { "kiroku.dat" });
    }
}

TEST_F(HostileRecordsTest, BinaryBytes)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::uint32_t seed;
        // The NUL in one alphabet needs the s suffix: a plain literal would end at it and never
        // draw that byte.
        std::string alphabet; // empty: any byte
    };
    const Case cases[] = {
        { "50 MB of any bytes", FiftyMegabytes, 1, "" },
        { "64 KB of any bytes", 65536, 2, "" },
        { "4 KB of digits, signs, white space and NUL", 4096, 3, "0123456789+- \t\r\n\v\f\0"s },
        { "4 KB of digits and line ends", 4096, 4, "0123456789\r\n" },
        { "1 MB of large numbers", 1 << 20, 5, "99999999999 \n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fixed seed for each case gives the same bytes on every run, so a failure can be
        // repeated.
        std::mt19937 random(c.seed);
        std::string content(c.size, '\0');
        for (char& byte : content) {
            const std::uint32_t r = random();
            byte = c.alphabet.empty() ? static_cast<char>(r & 0xff)
                                      : c.alphabet[r % c.alphabet.size()];
        }
        Write("kiroku.dat", content);
        // Random content has no table written by hand, so the expected one is worked out from the
        // same bytes.
        const BestTimeTable expected = RecordsReadFrom(content);

        BestTimeTable table;
        EXPECT_TRUE(LoadBestTimes(table, Dir()));
        // The range is checked apart from the comparison below, which would pass if both tables
        // held the same value out of range.
        for (const int slot : table) {
            EXPECT_GE(slot, X);
            EXPECT_LE(slot, LargestBestTime);
        }
        EXPECT_EQ(table, expected);
        const std::optional<std::string> after = Read("kiroku.dat");
        ASSERT_TRUE(after);
        EXPECT_TRUE(*after == content) << "the file changed";

        // A second load of the unchanged file must find the same records.
        BestTimeTable again;
        EXPECT_TRUE(LoadBestTimes(again, Dir()));
        EXPECT_EQ(again, table);
        EXPECT_EQ(Names(), NameList { "kiroku.dat" });
    }
}

} // namespace
