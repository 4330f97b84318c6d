// nobelune-cli --bench: its arguments, its figures in each format, and that a
// run whose digits are wrong fails; one run of the real binary that must
// leave no file.
#include "app/cli/bench_mode.h"
#include "support/run_process.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>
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

// A machine of four processors: the whole machine is two evaluations on two
// threads each.
const MachineReport TestMachine { "nobelune-cli", "9.8.7", "Test CPU @ 1.00GHz", 4, "Test OS 1.0" };

BenchRun Bench(const Arguments& arguments, const BenchEvaluation& evaluate = {})
{
    std::ostringstream out;
    std::ostringstream err;
    BenchSurroundings surroundings;
    surroundings.machine = TestMachine;
    surroundings.evaluate = evaluate;
    const BenchStatus status = RunBenchMode(arguments, surroundings, out, err);
    return { status, out.str(), err.str() };
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The real fast evaluation, counting the runs and the threads asked for.
struct CountingEvaluation {
    std::mutex mutex;
    int evaluations = 0;
    std::multiset<int> threads;

    BenchEvaluation Function()
    {
        return [this](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threadCount) {
            {
                const std::lock_guard lock(mutex);
                ++evaluations;
                threads.insert(threadCount);
            }
            return EngineEvaluation(BenchEngine::Fast)(arrays, rowDone, threadCount);
        };
    }
};

TEST(BenchModeTest, InvalidArgumentsPrintTheUsageAndRunNothing)
{
    const Arguments cases[] = {
        { "12345" },
        { "9999" },
        { "110000" },
        { "10000x" },
        { "+10000" },
        { "--repeat" },
        { "--repeat", "0" },
        { "--repeat", "1001" },
        { "--repeat", "-1" },
        { "--threads", "0" },
        { "--threads", "4" },
        { "--threads" },
        { "--engine", "quick" },
        { "--engine" },
        { "--engine", "plain", "--threads", "2" },
        { "--format", "xml" },
        { "--format", "JSON" },
        { "10000", "--records" },
        { "" },
    };
    CountingEvaluation counting;
    for (const Arguments& arguments : cases) {
        std::string shown;
        for (const std::string_view argument : arguments)
            shown.append("[").append(argument).append("]");
        SCOPED_TRACE(shown);
        const BenchRun run = Bench(arguments, counting.Function());
        EXPECT_EQ(run.status, BenchInvalidArguments);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Has(run.err, "--bench [--repeat")) << run.err;
    }
    EXPECT_EQ(counting.evaluations, 0);
}

TEST(BenchModeTest, TheWholeMachineGivesEveryProcessorOneThread)
{
    struct Case {
        int processors;
        BenchEngine engine;
        int threads;
        int atOnce;
    };
    const Case cases[] = {
        { 1, BenchEngine::Fast, 1, 1 },
        { 2, BenchEngine::Fast, 2, 1 },
        { 3, BenchEngine::Fast, 3, 1 },
        { 4, BenchEngine::Fast, 2, 2 },
        { 5, BenchEngine::Fast, 1, 5 },
        { 6, BenchEngine::Fast, 3, 2 },
        { 16, BenchEngine::Fast, 2, 8 },
        { 0, BenchEngine::Fast, 1, 1 },
        { 1, BenchEngine::Plain, 1, 1 },
        { 4, BenchEngine::Plain, 1, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.processors) + " " + BenchEngineName(c.engine));
        const MachineSpread spread = WholeMachineSpread(c.processors, c.engine);
        EXPECT_EQ(spread.threads, c.threads);
        EXPECT_EQ(spread.atOnce, c.atOnce);
    }
}

// The real evaluation, R runs per length and figure: one line per length and
// figure, each right, and the header's facts.
TEST(BenchModeTest, OneThreadAndTheWholeMachineAreBothMeasuredAndChecked)
{
    CountingEvaluation counting;
    const BenchRun run = Bench({ "--repeat", "3", "10000", "20000" }, counting.Function());
    EXPECT_EQ(run.status, BenchRight);
    EXPECT_EQ(run.err, "");
    // Per length: 3 runs on one thread, 3 rounds of 2 evaluations on 2 threads.
    EXPECT_EQ(counting.evaluations, 18);
    EXPECT_EQ(counting.threads.count(1), 6u);
    EXPECT_EQ(counting.threads.count(2), 12u);
    // The facts' values in one column on a terminal, where a Japanese
    // character takes two.
    for (const char* fact :
        { "nobelune-cli 9.8.7", "\n  プロセッサ (processor):              Test CPU @ 1.00GHz\n",
            "\n  論理プロセッサ (logical processors): 4\n",
            "\n  システム (system):                   Test OS 1.0\n", "fast (",
            "\n  回数 (runs):                         3\n",
            "全体 (whole machine) 2 スレッド × 2 計算" })
        EXPECT_TRUE(Has(run.out, fact)) << fact << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, FastPathName(ResolveFastPath(FastPath::Automatic))));
    EXPECT_TRUE(Has(run.out, "\n   10000  1    "));
    EXPECT_TRUE(Has(run.out, "\n   10000  2x2  "));
    EXPECT_TRUE(Has(run.out, "\n   20000  2x2  "));
    EXPECT_EQ(CountOf(run.out, "正しい (right)"), 4u);
}

TEST(BenchModeTest, ChosenThreadsGiveOneFigure)
{
    CountingEvaluation counting;
    const BenchRun run = Bench({ "--threads", "3", "--repeat", "2", "10000" }, counting.Function());
    EXPECT_EQ(run.status, BenchRight);
    EXPECT_EQ(counting.threads, (std::multiset<int> { 3, 3 }));
    EXPECT_TRUE(Has(run.out, "\n   10000  3    "));
    EXPECT_EQ(CountOf(run.out, "正しい (right)"), 1u);
}

// The plain evaluation of the limb operations, at the shortest length only.
TEST(BenchModeTest, ThePlainEngineIsTimedAndCheckedOnOneThread)
{
    const BenchRun run = Bench({ "--engine", "plain", "--threads", "1", "--repeat", "1", "10000" });
    EXPECT_EQ(run.status, BenchRight) << run.err;
    EXPECT_TRUE(Has(run.out, "plain (limbs)")) << run.out;
    EXPECT_EQ(CountOf(run.out, "正しい (right)"), 1u);
}

// Progress in place where a user sees it: on standard output for the text on
// a terminal, on standard error for CSV and JSON (or text into a file) when
// that is a terminal; files and pipes get no carriage return.
TEST(BenchModeTest, ProgressIsShownOnTheTerminalOnly)
{
    struct Case {
        const char* format;
        bool terminal;
        bool errorTerminal;
        bool outProgress;
        bool errProgress;
    };
    const Case cases[] = {
        { "text", true, true, true, false },
        { "text", false, true, false, true },
        { "json", true, true, false, true },
        { "csv", false, true, false, true },
        { "json", false, false, false, false },
        { "text", false, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.terminal ? " terminal" : "")
            + (c.errorTerminal ? " error terminal" : ""));
        std::ostringstream out;
        std::ostringstream err;
        BenchSurroundings surroundings;
        surroundings.machine = TestMachine;
        surroundings.terminal = c.terminal;
        surroundings.errorTerminal = c.errorTerminal;
        const BenchStatus status
            = RunBenchMode({ "--threads", "1", "--repeat", "2", "--format", c.format, "10000" },
                surroundings, out, err);
        EXPECT_EQ(status, BenchRight);
        EXPECT_EQ(Has(out.str(), "\r   10000  1        2/2"), c.outProgress) << out.str();
        EXPECT_EQ(Has(err.str(), "\r   10000  1        2/2"), c.errProgress) << err.str();
        EXPECT_EQ(Has(out.str(), "\r"), c.outProgress);
        // What is shown on standard error is wiped at the end.
        const std::string wiped = c.errProgress ? "\r" + std::string(22, ' ') + "\r" : "";
        EXPECT_EQ(err.str().size() >= wiped.size()
                && err.str().compare(err.str().size() - wiped.size(), wiped.size(), wiped) == 0,
            true)
            << err.str();
    }
}

// A machine that computes wrongly: one limb off in one run of a length, or
// the evaluation running out of memory.
TEST(BenchModeTest, WrongDigitsInAnyRunFailTheBench)
{
    struct Case {
        const char* what;
        const char* format;
        int faultyRun; // 0-based run that goes wrong
        int limb; // the limb changed; 0 for out of memory
        BenchStatus status;
        const char* wrong; // what the output says of the length
        std::size_t wrongLines;
    };
    const Case cases[] = {
        { "last shown limb of the last run", "text", 1, 2500, BenchWrong, "誤り (WRONG)", 1 },
        { "first decimal limb of the first run", "text", 0, 1, BenchWrong, "誤り (WRONG)", 1 },
        // The guard limbs are never shown: a change there leaves the digits right.
        { "guard limb", "text", 0, 2502, BenchRight, "誤り (WRONG)", 0 },
        { "out of memory", "text", 1, 0, BenchWrong, "誤り (WRONG)", 0 },
        { "JSON", "json", 1, 2500, BenchWrong, "\"right\": false", 1 },
        { "CSV", "csv", 1, 2500, BenchWrong, ",false\n", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int run = 0;
        const BenchEvaluation faulty
            = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
                  const bool faultHere = run++ == c.faultyRun;
                  if (faultHere && c.limb == 0)
                      return false;
                  const bool done = EngineEvaluation(BenchEngine::Fast)(arrays, rowDone, threads);
                  if (faultHere)
                      arrays.sum[c.limb] = (arrays.sum[c.limb] + 1) % LimbBase;
                  return done;
              };
        const BenchRun result
            = Bench({ "--threads", "1", "--repeat", "2", "--format", c.format, "10000" }, faulty);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(CountOf(result.out, c.wrong), c.wrongLines) << result.out;
        EXPECT_EQ(result.err.empty(), c.status == BenchRight) << result.err;
    }
}

// The texts of the machine go into JSON and CSV as they are, escaped where
// the format needs it, and bytes that are not UTF-8 cannot break either.
TEST(BenchModeTest, MachineTextsAreEscapedForJsonAndCsv)
{
    struct Case {
        const char* text;
        const char* json;
        const char* csv;
    };
    const Case cases[] = {
        { "Intel(R) Core(TM) i7", "\"Intel(R) Core(TM) i7\"", "Intel(R) Core(TM) i7" },
        { "Debian 12, Linux 6.1", "\"Debian 12, Linux 6.1\"", "\"Debian 12, Linux 6.1\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \"\"hi\"\"\"" },
        { "back\\slash", "\"back\\\\slash\"", "back\\slash" },
        { "tab\there", "\"tab\\u0009here\"", "tab\there" },
        { "line\nend", "\"line\\u000aend\"", "\"line\nend\"" },
        { "日本語", "\"日本語\"", "日本語" },
        { "bad \xff byte \xe3\x81", "\"bad ? byte ??\"", "bad ? byte ??" },
        { "overlong \xc0\xaf", "\"overlong ??\"", "overlong ??" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonString(c.text), c.json);
        EXPECT_EQ(CsvField(c.text), c.csv);
    }
}

class BenchBinaryTest : public ScratchDirectoryTest {
protected:
    BenchBinaryTest()
        : ScratchDirectoryTest("nobelune-bench")
    {
    }
};

// The user's commands: right digits, exit status 0, and no file written or
// record changed in the current directory.
TEST_F(BenchBinaryTest, WritesNoFileAndTouchesNoRecord)
{
    const std::string records = "5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";
    Write("kiroku.dat", records);
    const std::vector<std::vector<std::string>> commands = {
        { NOBELUNE_CLI_PATH, "--bench", "--repeat", "1", "10000" },
        { NOBELUNE_CLI_PATH, "--bench", "--repeat", "1", "--format", "json", "10000" },
        { NOBELUNE_CLI_PATH, "--stress", "--seconds", "1" },
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[1] + " " + command[command.size() - 2]);
        const ProcessOutput run = RunProcess(command, Dir());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Names(), NameList { "kiroku.dat" });
        EXPECT_EQ(Read("kiroku.dat"), records);
    }
}

// The usage follows a line that names the argument at fault: the invalid
// one, or the option whose value is.
TEST(BenchModeTest, TheInvalidArgumentIsNamed)
{
    struct Case {
        Arguments arguments;
        std::string named;
    };
    const Case cases[] = {
        { { "12345" }, "12345" },
        { { "10000", "--records" }, "--records" },
        { { "" }, "" },
        { { "--repeat", "0" }, "--repeat" },
        { { "--engine" }, "--engine" },
        { { "--engine", "plain", "--threads", "2" }, "--threads" },
    };
    CountingEvaluation counting;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const BenchRun run = Bench(c.arguments, counting.Function());
        EXPECT_EQ(run.status, BenchInvalidArguments);
        EXPECT_EQ(run.err.rfind("nobelune-cli --bench: 正しくない引数です (invalid argument): \""
                          + c.named + "\"\n使い方 / usage: nobelune-cli --bench",
                      0),
            0u)
            << run.err;
    }
    EXPECT_EQ(counting.evaluations, 0);
}

} // namespace
