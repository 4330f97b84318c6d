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

constexpr int X = NotComputed;
constexpr std::size_t FiftyMegabytes = 50'000'000;

const std::string TenRecords = "5\r\n17\r\n127\r\n-1\r\n3600\r\n-1\r\n-1\r\n-1\r\n-1\r\n86399\r\n";
const BestTimeTable TenRecordsTable { 5, 17, 127, X, 3600, X, X, X, X, 86399 };
const BestTimeTable NoRecords { X, X, X, X, X, X, X, X, X, X };
const std::string NoRecordsText = "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";

using HostileRecordsTest = ScratchDirectoryTest;

TEST_F(HostileRecordsTest, FiftyMegabytesOfOneKind)
{
    enum class After { Unchanged, Reset };
    struct Case {
        const char* what;
        std::string content;
        BestTimeTable table;
        After after;
    };
    const Case cases[] = {
        // The one read runs into the end of the file: nothing was read.
        { "one number of 50 MB of digits", std::string(FiftyMegabytes, '9'), NoRecords,
            After::Reset },
        { "white space only",
            std::string(FiftyMegabytes / 2, ' ') + std::string(FiftyMegabytes / 4, '\n')
                + std::string(FiftyMegabytes / 4, '\r'),
            NoRecords, After::Reset },
        // Leading zeros do not make a number large.
        { "50 MB of zeros in front of the first record",
            std::string(FiftyMegabytes, '0') + TenRecords, TenRecordsTable, After::Unchanged },
        { "ten records and 50 MB of letters", TenRecords + std::string(FiftyMegabytes, 'x'),
            TenRecordsTable, After::Unchanged },
        { "ten records and 50 MB of digits", TenRecords + std::string(FiftyMegabytes, '7'),
            TenRecordsTable, After::Unchanged },
        // Each read takes one sign and stops at the next.
        { "50 MB of signs", std::string(FiftyMegabytes, '-'), NoRecords, After::Unchanged },
        { "a tenth number of 50 MB of digits",
            TenRecords.substr(0, TenRecords.rfind("86399")) + std::string(FiftyMegabytes, '8'),
            { 5, 17, 127, X, 3600, X, X, X, X, X }, After::Unchanged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("kiroku.dat", c.content);
        BestTimeTable table;
        EXPECT_TRUE(LoadBestTimes(table, Dir()));
        EXPECT_EQ(table, c.table);
        const std::optional<std::string> after = Read("kiroku.dat");
        ASSERT_TRUE(after);
        if (c.after == After::Reset)
            EXPECT_EQ(*after, NoRecordsText);
        else
            EXPECT_TRUE(*after == c.content) << "the file changed";
        EXPECT_EQ(Names(), NameList { "kiroku.dat" });
    }
}

// What the C library's fscanf reads from the file, each read as "%lld": the
// range test and the end of the reading as LoadBestTimes documents them.
BestTimeTable ReadWithFscanf(const std::filesystem::path& path, bool& ranOut)
{
    BestTimeTable table = NoRecords;
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    int j = 0;
    for (; file != nullptr && j < BestTimeSlots; ++j) {
        long long value = 0;
        if (std::fscanf(file, "%lld", &value) == 1 && value >= X && value <= LargestBestTime)
            table[j] = static_cast<int>(value);
        if (std::feof(file))
            break;
    }
    if (file != nullptr)
        std::fclose(file);
    ranOut = j < BestTimeSlots - 1;
    return table;
}

TEST_F(HostileRecordsTest, BinaryBytes)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::uint32_t seed;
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
        std::mt19937 random(c.seed);
        std::string content(c.size, '\0');
        for (char& byte : content) {
            const std::uint32_t r = random();
            byte = c.alphabet.empty() ? static_cast<char>(r & 0xff)
                                      : c.alphabet[r % c.alphabet.size()];
        }
        Write("kiroku.dat", content);
        bool ranOut = false;
        const BestTimeTable expected = ReadWithFscanf(PathOf("kiroku.dat"), ranOut);

        BestTimeTable table;
        EXPECT_TRUE(LoadBestTimes(table, Dir()));
        for (const int slot : table) {
            EXPECT_GE(slot, X);
            EXPECT_LE(slot, LargestBestTime);
        }
        EXPECT_EQ(table, expected);
        const std::optional<std::string> after = Read("kiroku.dat");
        ASSERT_TRUE(after);
        if (ranOut)
            EXPECT_EQ(*after, RecordsText(table));
        else
            EXPECT_TRUE(*after == content) << "the file changed";

        BestTimeTable again;
        EXPECT_TRUE(LoadBestTimes(again, Dir()));
        EXPECT_EQ(again, table);
        EXPECT_EQ(Names(), NameList { "kiroku.dat" });
    }
}

} // namespace
