// nobelune-cli --bench: its arguments, its figures in each format, and that a
// run whose digits are wrong fails; one run of the real binary that must
// leave no file.
#include "app/cli/bench_mode.h"
#include "app/cli/report_format.h"
#include "support/json_object.h"
#include "support/run_process.h"
#include "support/scratch_directory.h"
#include "system/processor_affinity.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using Arguments = std::vector<std::string_view>;

const std::thread::id testThread = std::this_thread::get_id();

// The fast engine on the fastest path, as --bench without options runs it.
SeriesOutcome Real(SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads)
{
    return ChosenEvaluation(std::get<EvaluationChoice>(ChooseEvaluation({}, {})))(
        arrays, rowDone, threads);
}

struct BenchRun {
    BenchStatus status;
    std::string out;
    std::string err;
};

// A machine of four processors.
const MachineReport TestMachine { "nobelune-cli", "9.8.7", "Test CPU @ 1.00GHz", 4, "Test OS 1.0" };

BenchRun Bench(const Arguments& arguments, const SeriesEvaluation& evaluate = {},
    const ProcessorPlacement& placement = {})
{
    std::ostringstream out;
    std::ostringstream err;
    BenchSurroundings surroundings;
    surroundings.machine = TestMachine;
    surroundings.placement = placement;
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

    SeriesEvaluation Function()
    {
        return [this](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threadCount) {
            {
                const std::lock_guard lock(mutex);
                ++evaluations;
                threads.insert(threadCount);
            }
            return Real(arrays, rowDone, threadCount);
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
        { "--threads", "257" },
        { "--threads", "-1" },
        { "--threads" },
        { "--engine", "quick" },
        { "--engine" },
        { "--engine", "plain", "--threads", "2" },
        { "--threads", "256", "--engine", "plain" },
        { "--format", "xml" },
        { "--format", "JSON" },
        { "--path" },
        { "--path", "sse2" },
        { "--path", "AVX2" },
        { "--engine", "plain", "--path", "portable" },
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

// The threads an evaluation of `digits` takes when asked for `requested`.
int ThreadsAt(int requested, int digits)
{
    return FastSeriesThreads(requested, LastLimbIndex(digits));
}

// The real evaluation, R runs per length and figure: one line per length and
// figure, each right, and the header's facts with the processors of each
// figure.
TEST(BenchModeTest, OneThreadEveryProcessorAndTheThroughputAreMeasuredAndChecked)
{
    CountingEvaluation counting;
    const BenchRun run = Bench({ "--repeat", "3", "10000", "20000" }, counting.Function());
    EXPECT_EQ(run.status, BenchRight);
    EXPECT_EQ(run.err, "");
    // Per length: 3 runs on one thread, 3 on every processor, and at least 3
    // on each of the four processors at once.
    EXPECT_EQ(counting.threads.count(4), 6u);
    EXPECT_GE(counting.threads.count(1), 6u + 2 * 4 * 3);
    EXPECT_EQ(counting.threads.size(), counting.threads.count(1) + counting.threads.count(4));
    const std::string every = std::to_string(ThreadsAt(4, 20000));
    // The facts' values in one column on a terminal, where a Japanese
    // character takes two.
    for (const std::string& fact :
        {
            std::string("nobelune-cli 9.8.7"),
            std::string("\n  プロセッサ (processor):              Test CPU @ 1.00GHz\n"),
            std::string("\n  論理プロセッサ (logical processors): 4\n"),
            std::string("\n  システム (system):                   Test OS 1.0\n"),
            std::string("fast ("),
            std::string("\n  1 スレッド (one thread):             1 プロセッサ (processor): 1 計算 "
                        "× 1 スレッド (1 evaluation × 1 thread)\n"),
            "\n  全プロセッサ (every processor):      " + every + " プロセッサ",
            std::string(
                "\n  同時計算 (throughput):               4 プロセッサ (processors): 4 計算 × "
                "1 スレッド、各プロセッサに固定 (4 evaluations × 1 thread, each pinned to "
                "its processor)\n"),
            std::string("\n  回数 (runs):                         3 "),
        })
        EXPECT_TRUE(Has(run.out, fact)) << fact << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, FastPathName(ResolveFastPath(FastPath::Automatic))));
    for (const int digits : { 10000, 20000 }) {
        const std::string length = "\n   " + std::to_string(digits) + "  ";
        EXPECT_TRUE(Has(run.out, length + "1    ")) << run.out;
        const std::string threads = std::to_string(ThreadsAt(4, digits));
        EXPECT_TRUE(Has(run.out, length + threads + std::string(7 - threads.size(), ' ')))
            << run.out;
        EXPECT_TRUE(Has(run.out, length + "1x4  ")) << run.out;
    }
    EXPECT_EQ(CountOf(run.out, "正しい (right)"), 6u);
    // No placement: the throughput ran unpinned, and says so.
    EXPECT_EQ(CountOf(run.out, "正しい (right)  固定なし (unpinned)\n"), 2u);
}

TEST(BenchModeTest, ChosenThreadsGiveOneFigure)
{
    for (const int threads : { 1, 3, 8, 256 }) {
        SCOPED_TRACE(threads);
        CountingEvaluation counting;
        const std::string option = std::to_string(threads);
        const BenchRun run
            = Bench({ "--threads", option, "--repeat", "2", "10000" }, counting.Function());
        EXPECT_EQ(run.status, BenchRight);
        // The evaluation is asked for N; the header and the line give what it takes.
        EXPECT_EQ(counting.threads, (std::multiset<int> { threads, threads }));
        const std::string used = std::to_string(ThreadsAt(threads, 10000));
        EXPECT_TRUE(
            Has(run.out, "\n  スレッド (threads):                  " + used + " プロセッサ"))
            << run.out;
        const bool fewer = ThreadsAt(threads, 10000) != threads;
        EXPECT_EQ(Has(run.out, "、" + option + " を指定 ("), fewer) << run.out;
        EXPECT_EQ(Has(run.out, ", " + option + " asked for)\n"), fewer) << run.out;
        EXPECT_TRUE(Has(run.out, "\n   10000  " + used + std::string(7 - used.size(), ' ')));
        EXPECT_EQ(CountOf(run.out, "正しい (right)"), 1u);
    }
}

// On a machine of more logical processors than an evaluation takes, the
// every-processor figure asks for the most it takes, and the throughput one
// evaluation per processor (whose workers end the run here at once, as if
// out of memory, rather than share the test's few processors).
TEST(BenchModeTest, AMachineOfMoreThan256ProcessorsAsksFor256Threads)
{
    CountingEvaluation counting;
    const SeriesEvaluation counted = counting.Function();
    std::atomic<int> workers { 0 };
    std::ostringstream out;
    std::ostringstream err;
    BenchSurroundings surroundings;
    surroundings.machine = TestMachine;
    surroundings.machine.processors = 300;
    surroundings.evaluate = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
        if (std::this_thread::get_id() != testThread) {
            ++workers;
            return SeriesOutcome::OutOfMemory;
        }
        return counted(arrays, rowDone, threads);
    };
    EXPECT_EQ(RunBenchMode({ "--repeat", "1", "10000" }, surroundings, out, err), BenchWrong);
    EXPECT_EQ(counting.threads, (std::multiset<int> { 1, 256 }));
    EXPECT_GE(workers, 1);
    EXPECT_TRUE(Has(out.str(),
        "\n  同時計算 (throughput):               300 プロセッサ (processors): 300 計算 × 1 "
        "スレッド"))
        << out.str();
    EXPECT_TRUE(Has(err.str(), "メモリが足りません (out of memory)")) << err.str();
}

// A placement of the test's own, which records which thread asked for which
// processor and refuses those the case says.
struct RecordingPlacement {
    std::mutex mutex;
    std::map<int, std::thread::id> pins; // processor, thread
    int refusedBelow = 0; // processors below this are refused

    ProcessorPlacement Placement()
    {
        return { { 10, 11, 12, 13 },
            [this](int processor) {
                const std::lock_guard lock(mutex);
                pins[processor] = std::this_thread::get_id();
                return processor >= refusedBelow;
            },
            [] { return -1; } };
    }
};

// Each worker of the throughput pins itself, one processor each; the thread
// that measures is never pinned (the threads of every other evaluation would
// inherit its processor). A pin the system refuses is no error: the figure
// says how many were pinned.
TEST(BenchModeTest, TheThroughputPinsEachWorkerToItsProcessor)
{
    struct Case {
        int refusedBelow;
        int pinned;
        const char* text; // what the throughput's line ends with
    };
    const Case cases[] = {
        { 0, 4, "正しい (right)\n" },
        { 12, 2, "正しい (right)  固定 2/4 (pinned)\n" },
        { 99, 0, "正しい (right)  固定なし (unpinned)\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedBelow);
        for (const char* format : { "text", "json", "csv" }) {
            SCOPED_TRACE(format);
            RecordingPlacement recording;
            recording.refusedBelow = c.refusedBelow;
            const BenchRun run = Bench(
                { "--repeat", "1", "--format", format, "10000" }, {}, recording.Placement());
            EXPECT_EQ(run.status, BenchRight) << run.err;
            ASSERT_EQ(recording.pins.size(), 4u);
            std::set<std::thread::id> threads;
            for (const auto& [processor, thread] : recording.pins)
                threads.insert(thread);
            EXPECT_EQ(threads.size(), 4u);
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
            EXPECT_EQ(recording.pins.begin()->first, 10);
            EXPECT_EQ(recording.pins.rbegin()->first, 13);
            const std::string pinned = std::to_string(c.pinned);
            if (std::string(format) == "text") {
                EXPECT_TRUE(Has(run.out, "  1x4  ")) << run.out;
                EXPECT_TRUE(Has(run.out, c.text)) << run.out;
            } else if (std::string(format) == "json") {
                EXPECT_TRUE(Has(run.out,
                    "\"figure\": \"throughput\", \"threads\": 1, \"at_once\": 4, \"pinned\": "
                        + pinned + ","))
                    << run.out;
                EXPECT_TRUE(Has(run.out,
                    "\"figure\": \"one-thread\", \"threads\": 1, "
                    "\"at_once\": 1, \"pinned\": 0,"))
                    << run.out;
            } else {
                EXPECT_TRUE(Has(run.out, ",throughput,10000,1,4,")) << run.out;
                EXPECT_TRUE(Has(run.out, ",true," + pinned + ",series\n")) << run.out;
            }
        }
    }
}

// The system's own pinning: each worker runs on the processor it was pinned
// to, as the system says while it computes.
TEST(BenchModeTest, TheThroughputRunsOnTheSystemsProcessors)
{
    const std::vector<int> allowed = AllowedProcessors();
    const ProcessorPlacement system { allowed, PinCurrentThread, CurrentProcessor };
    std::mutex mutex;
    std::multiset<int> processors;
    const SeriesEvaluation evaluate
        = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
              {
                  const std::lock_guard lock(mutex);
                  processors.insert(CurrentProcessor());
              }
              return Real(arrays, rowDone, threads);
          };
    const BenchRun run = Bench({ "--repeat", "2", "--format", "json", "10000" }, evaluate, system);
    EXPECT_EQ(run.status, BenchRight) << run.err;
    EXPECT_TRUE(Has(run.out, "\"at_once\": 4, \"pinned\": 4,")) << run.out;
    // The throughput's workers take the first four of the allowed
    // processors in turn; the other figures run where the system puts them.
    std::set<int> expected;
    for (int worker = 0; worker < 4; ++worker)
        expected.insert(allowed[static_cast<std::size_t>(worker) % allowed.size()]);
    for (const int processor : expected)
        EXPECT_GE(processors.count(processor), 2u) << processor;
    for (const int processor : processors)
        EXPECT_EQ(std::count(allowed.begin(), allowed.end(), processor), 1) << processor;
}

// The plain evaluation of the limb operations, at the shortest length only.
TEST(BenchModeTest, ThePlainEngineIsTimedAndCheckedOnOneThread)
{
    const BenchRun run = Bench({ "--engine", "plain", "--threads", "1", "--repeat", "1", "10000" });
    EXPECT_EQ(run.status, BenchRight) << run.err;
    EXPECT_TRUE(Has(run.out, "plain (limbs)")) << run.out;
    EXPECT_EQ(CountOf(run.out, "正しい (right)"), 1u);
}

// Every path the processor has is timed when asked for, and named in the
// header; a path it lacks is refused.
TEST(BenchModeTest, ThePathAskedForIsTimedAndNamed)
{
    for (const FastPath path :
        { FastPath::Portable, FastPath::Avx2, FastPath::Avx512, FastPath::Ifma }) {
        const std::string name = FastPathName(path);
        SCOPED_TRACE(name);
        const BenchRun run = Bench({ "--path", name, "--threads", "2", "--repeat", "1", "10000" });
        if (!FastPathAvailable(path)) {
            EXPECT_EQ(run.status, BenchInvalidArguments);
            continue;
        }
        EXPECT_EQ(run.status, BenchRight) << run.err;
        EXPECT_TRUE(Has(run.out, "fast (" + name + ")")) << run.out;
        EXPECT_EQ(CountOf(run.out, "正しい (right)"), 1u);
    }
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
        { "CSV", "csv", 1, 2500, BenchWrong, ",false,0,series\n", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int run = 0;
        const SeriesEvaluation faulty
            = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
                  const bool faultHere = run++ == c.faultyRun;
                  if (faultHere && c.limb == 0)
                      return SeriesOutcome::OutOfMemory;
                  const SeriesOutcome done = Real(arrays, rowDone, threads);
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

// One worker of the throughput computes wrongly, or runs out of memory: the
// figure is wrong, or the bench ends with what it measured, at once.
TEST(BenchModeTest, AWrongOrFailedWorkerOfTheThroughputFailsTheBench)
{
    for (const bool outOfMemory : { false, true }) {
        SCOPED_TRACE(outOfMemory ? "out of memory" : "wrong digits");
        std::mutex mutex;
        int throughputRuns = 0;
        const SeriesEvaluation faulty
            = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
                  // The one-thread figure runs on this thread, the throughput's
                  // workers on threads of their own.
                  bool faultHere = false;
                  {
                      const std::lock_guard lock(mutex);
                      if (threads == 1 && std::this_thread::get_id() != testThread)
                          faultHere = ++throughputRuns == 3;
                  }
                  if (faultHere && outOfMemory)
                      return SeriesOutcome::OutOfMemory;
                  const SeriesOutcome done = Real(arrays, rowDone, threads);
                  if (faultHere)
                      arrays.sum[7] = (arrays.sum[7] + 1) % LimbBase;
                  return done;
              };
        const BenchRun run = Bench({ "--repeat", "2", "--format", "json", "10000" }, faulty);
        EXPECT_EQ(run.status, BenchWrong);
        const std::optional<JsonObject> report = ReadJsonObject(run.out);
        ASSERT_TRUE(report) << run.out;
        const std::string& results = report->members.at("results");
        if (outOfMemory) {
            EXPECT_FALSE(Has(results, "\"throughput\"")) << results;
            EXPECT_TRUE(Has(run.err, "メモリが足りません (out of memory)")) << run.err;
        } else {
            EXPECT_EQ(CountOf(results, "\"right\": false"), 1u) << results;
            EXPECT_TRUE(Has(results.substr(results.find("\"throughput\"")), "\"right\": false"));
            EXPECT_TRUE(Has(run.err, "Some runs gave wrong digits")) << run.err;
        }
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

// The reader the JSON checks rely on takes one object and refuses what a
// script's parser would refuse.
TEST(BenchModeTest, TheTestsJsonReaderIsStrict)
{
    struct Case {
        const char* text;
        bool object;
    };
    const Case cases[] = {
        { "{\"a\": [1, -2.5e3, true, null, {\"b\": \"\\u00e9\\n\"}]}\n", true },
        { " {} ", true },
        { "{\"a\": 1,}", false },
        { "{\"a\": 01}", false },
        { "{\"a\": 1.}", false },
        { "{\"a\": \"tab\there\"}", false },
        { "{\"a\": \"\\x\"}", false },
        { "{\"a\": 1}{\"b\": 2}", false },
        { "[1]", false },
        { "{\"a\" 1}", false },
        { "{\"a\": nul}", false },
        { "{\"a\": \"open}", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadJsonObject(c.text).has_value(), c.object);
    }
    EXPECT_EQ(ReadJsonObject("{\"a\": [1, 2], \"b\": {\"c\": null}}")->members,
        (std::map<std::string, std::string> { { "a", "[1, 2]" }, { "b", "{\"c\": null}" } }));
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
        { { "--repeat", "0" }, "--repeat 0" },
        { { "--engine" }, "--engine" },
        { { "--engine", "plain", "--threads", "2" }, "--threads" },
        { { "--path", "sse2" }, "--path sse2" },
        { { "--engine", "plain", "--path", "avx2" }, "--path" },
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

namespace {

// The long lengths, written either way, are measured and checked against
// their digests; a path whose words cannot hold a length, and the plain
// engine past its 32-bit limbs, are refused before anything runs.
TEST(BenchModeTest, LongLengthsAreMeasuredWhereTheArithmeticHoldsThem)
{
    for (const std::string_view length : { std::string_view("200k"), std::string_view("200000") }) {
        SCOPED_TRACE(length);
        CountingEvaluation counting;
        const BenchRun run
            = Bench({ "--threads", "3", "--repeat", "1", length }, counting.Function());
        EXPECT_EQ(run.status, BenchRight) << run.err;
        EXPECT_EQ(counting.evaluations, 1);
        EXPECT_TRUE(Has(run.out, "\n  200000  ")) << run.out;
        EXPECT_EQ(CountOf(run.out, "正しい (right)"), 1u);
    }
    struct Refused {
        Arguments arguments;
        std::string said;
    };
    const Refused cases[] = {
        { { "--engine", "plain", "500k" }, "hold up to 269552 decimals" },
        { { "--engine", "plain", "--repeat", "1", "10000", "1m" }, "hold up to 269552 decimals" },
        { { "--path", "ifma", "500000" },
            FastPathAvailable(FastPath::Ifma) ? "path do not hold 500000 decimals exactly"
                                              : "this processor has no ifma path" },
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.said);
        CountingEvaluation counting;
        const BenchRun run = Bench(c.arguments, counting.Function());
        EXPECT_EQ(run.status, BenchInvalidArguments);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Has(run.err, c.said)) << run.err;
        EXPECT_EQ(counting.evaluations, 0);
    }
    // A length that is none of them.
    EXPECT_EQ(Bench({ "300k" }).status, BenchInvalidArguments);
    EXPECT_EQ(Bench({ "30m" }).status, BenchInvalidArguments);
}

} // namespace

namespace {

// A length whose evaluations need more memory than the machine has is
// refused before anything runs, with what it needs and what there is; the
// lengths that fit run.
TEST(BenchModeTest, LengthsBeyondTheMachinesMemoryAreRefused)
{
    CountingEvaluation counting;
    std::ostringstream out, err;
    BenchSurroundings surroundings;
    surroundings.machine = TestMachine;
    surroundings.machine.memory = 1'000'000'000; // 1 GB
    surroundings.evaluate = counting.Function();
    EXPECT_EQ(RunBenchMode({ "--repeat", "1", "10000", "100m" }, surroundings, out, err),
        BenchInvalidArguments);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(Has(err.str(), "100000000 decimals need about ")) << err.str();
    EXPECT_TRUE(Has(err.str(), " of memory; this machine has 1.0 GB")) << err.str();
    EXPECT_EQ(counting.evaluations, 0);
    EXPECT_EQ(RunBenchMode({ "--repeat", "1", "--threads", "2", "10000" }, surroundings, out, err),
        BenchRight);
}

} // namespace
