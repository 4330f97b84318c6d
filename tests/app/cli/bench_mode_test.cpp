// nobelune-cli --bench: its arguments, its table, and that a run whose digits
// are wrong fails; one run of the real binary that must leave no file.
#include "app/cli/bench_mode.h"
#include "support/run_process.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string_view>;

struct BenchRun {
    BenchStatus status;
    std::string out;
    std::string err;
};

BenchRun Bench(const Arguments& arguments, const BenchEvaluation& evaluate = {})
{
    std::ostringstream out;
    std::ostringstream err;
    const BenchStatus status = RunBenchMode(arguments, out, err, evaluate);
    return { status, out.str(), err.str() };
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(BenchModeTest, InvalidArgumentsPrintTheUsageAndRunNothing)
{
    const Arguments cases[] = {
        { "12345" },
        { "9999" },
        { "110000" },
        { "10000x" },
        { "--repeat" },
        { "--repeat", "0" },
        { "--repeat", "1001" },
        { "--repeat", "-1" },
        { "10000", "--records" },
        { "" },
    };
    int evaluations = 0;
    const BenchEvaluation counting = [&](SeriesArrays&, const RowDoneCallback&) {
        ++evaluations;
        return true;
    };
    for (const Arguments& arguments : cases) {
        SCOPED_TRACE(arguments.empty() ? "" : std::string(arguments.back()));
        const BenchRun run = Bench(arguments, counting);
        EXPECT_EQ(run.status, BenchInvalidArguments);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("--bench [--repeat"), std::string::npos);
    }
    EXPECT_EQ(evaluations, 0);
}

// The real evaluation, R runs per length: one line per length, each right.
TEST(BenchModeTest, RightDigitsGiveOneLinePerLengthAndStatusZero)
{
    int evaluations = 0;
    const BenchEvaluation counting = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone) {
        ++evaluations;
        return EvaluateGaussSeries(arrays, rowDone);
    };
    const BenchRun run = Bench({ "--repeat", "3", "10000", "20000" }, counting);
    EXPECT_EQ(run.status, BenchRight);
    EXPECT_EQ(evaluations, 6);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(FastPathName(ResolveFastPath(FastPath::Automatic))), std::string::npos);
    EXPECT_NE(run.out.find("各 3 回"), std::string::npos);
    EXPECT_NE(run.out.find("\n   10000  "), std::string::npos);
    EXPECT_NE(run.out.find("\n   20000  "), std::string::npos);
    EXPECT_EQ(CountOf(run.out, "正しい (right)"), 2u);
}

// A machine that computes wrongly: one limb off in one run of a length, or
// the evaluation running out of memory.
TEST(BenchModeTest, WrongDigitsInAnyRunFailTheBench)
{
    struct Case {
        const char* what;
        int faultyRun; // 0-based run that goes wrong
        int limb; // the limb changed; 0 for out of memory
        BenchStatus status;
        std::size_t wrongLines;
    };
    const Case cases[] = {
        { "last shown limb of the last run", 1, 2500, BenchWrong, 1 },
        { "first decimal limb of the first run", 0, 1, BenchWrong, 1 },
        // The guard limbs are never shown: a change there leaves the digits right.
        { "guard limb", 0, 2502, BenchRight, 0 },
        { "out of memory", 1, 0, BenchWrong, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int run = 0;
        const BenchEvaluation faulty = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone) {
            const bool faultHere = run++ == c.faultyRun;
            if (faultHere && c.limb == 0)
                return false;
            const bool done = EvaluateGaussSeries(arrays, rowDone);
            if (faultHere)
                arrays.sum[c.limb] = (arrays.sum[c.limb] + 1) % LimbBase;
            return done;
        };
        const BenchRun result = Bench({ "--repeat", "2", "10000" }, faulty);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(CountOf(result.out, "誤り (WRONG)"), c.wrongLines);
        EXPECT_EQ(result.err.empty(), c.status == BenchRight) << result.err;
    }
}

class BenchBinaryTest : public ScratchDirectoryTest {
protected:
    BenchBinaryTest()
        : ScratchDirectoryTest("nobelune-bench")
    {
    }
};

// The user's command: right digits, exit status 0, and no file written or
// record changed in the current directory.
TEST_F(BenchBinaryTest, WritesNoFileAndTouchesNoRecord)
{
    Write("kiroku.dat", "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n");
    const ProcessOutput run
        = RunProcess({ NOBELUNE_CLI_PATH, "--bench", "--repeat", "1", "10000" }, Dir());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("正しい (right)"), std::string::npos) << run.out;
    EXPECT_EQ(Names(), NameList { "kiroku.dat" });
    EXPECT_EQ(Read("kiroku.dat"), "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n");
}

} // namespace
