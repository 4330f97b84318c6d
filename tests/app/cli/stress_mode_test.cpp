// nobelune-cli --stress in the process: its arguments, its summary, and that a
// wrong result is reported at once with the processor that computed it and
// fails the run, which goes on; the same as JSON lines. The stop request
// stands for Ctrl-C; the tests stop after a number of evaluations, so that
// none waits for the clock.
#include "app/cli/stress_mode.h"
#include "pi/series_bounds.h"
#include "support/json_object.h"
#include "system/processor_affinity.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

using Arguments = std::vector<std::string_view>;

const MachineReport TwoProcessors { "nobelune-cli", "9.8.7", "Test CPU", 2, "Test OS" };

struct StressRun {
    BenchStatus status;
    std::string out;
    std::string err;
};

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs --stress with `evaluate` until it has run `evaluations` times.
StressRun Stress(const Arguments& arguments, int evaluations,
    const std::function<SeriesOutcome(SeriesArrays&, const RowDoneCallback&, int, int)>& evaluate,
    bool terminal = false, const ProcessorPlacement& placement = {})
{
    std::atomic<int> started { 0 };
    std::atomic<int> finished { 0 };
    BenchSurroundings surroundings;
    surroundings.machine = TwoProcessors;
    surroundings.placement = placement;
    surroundings.terminal = terminal;
    surroundings.evaluate = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
        const SeriesOutcome done = evaluate(arrays, rowDone, threads, started++);
        ++finished;
        return done;
    };
    surroundings.stopRequested = [&] { return finished >= evaluations; };
    std::ostringstream out;
    std::ostringstream err;
    const BenchStatus status = RunStressMode(arguments, surroundings, out, err);
    return { status, out.str(), err.str() };
}

// The fast engine on the fastest path, as --stress runs it.
SeriesOutcome Right(SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads, int)
{
    return ChosenEvaluation(std::get<EvaluationChoice>(ChooseEvaluation({}, {})))(
        arrays, rowDone, threads);
}

TEST(StressModeTest, InvalidArgumentsPrintTheUsageAndRunNothing)
{
    const Arguments cases[] = {
        { "--seconds" },
        { "--seconds", "0" },
        { "--seconds", "-3" },
        { "--seconds", "3s" },
        { "--seconds", "8640001" },
        { "15000" },
        { "--threads", "1" },
        { "--format", "csv" },
        { "--format" },
        { "--seconds", "5", "--format", "JSON" },
    };
    for (const Arguments& arguments : cases) {
        SCOPED_TRACE(std::string(arguments.back()));
        int evaluations = 0;
        const StressRun run
            = Stress(arguments, 1, [&](SeriesArrays&, const RowDoneCallback&, int, int) {
                  ++evaluations;
                  return SeriesOutcome::Done;
              });
        EXPECT_EQ(run.status, BenchInvalidArguments);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Has(run.err, "--stress [--seconds")) << run.err;
        EXPECT_EQ(evaluations, 0);
    }
}

// Every processor computes, on one thread each, and the summary counts what
// was done per length, with the machine's facts.
TEST(StressModeTest, RightResultsEndWithASummaryAndStatusZero)
{
    std::atomic<int> oneThread { 0 };
    const StressRun run = Stress(
        {}, 12, [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads, int number) {
            oneThread += threads == 1;
            return Right(arrays, rowDone, threads, number);
        });
    EXPECT_EQ(run.status, BenchRight) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_GE(oneThread, 12);
    for (const char* part : { "nobelune-cli 9.8.7 負荷試験 (stress test)", "Test CPU", "Test OS",
             "2 × 1 スレッドの計算", "経過 (elapsed) 0:00:0", "まとめ (summary)", "\n     10000  ",
             "\n    100000  ", "誤り (wrong results):                0",
             "\n  固定 (pinned):                       0 / 2 プロセッサ (processors)\n",
             "すべて正しい (all right)" })
        EXPECT_TRUE(Has(run.out, part)) << part << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "\r"));
}

// The processor a worker's thread was pinned to by the test's placement.
thread_local int pinnedTo = -1;

// A placement of the test's own: processors 3 and 7, pinned when `pins`.
ProcessorPlacement TestPlacement(bool pins)
{
    return { { 3, 7 },
        [pins](int processor) {
            pinnedTo = processor;
            return pins;
        },
        [] { return pinnedTo + 100; } };
}

// One limb changed in the first evaluation of 20,000 decimals, whichever
// worker runs it, so that the length reported never depends on the order in
// which the workers start. The processor that computes it, as the evaluation
// sees it.
struct PlantedFault {
    static constexpr int Digits = 20000;
    std::mutex mutex;
    bool planted = false;
    int processor = -2;
    std::function<int()> where;

    SeriesOutcome Evaluate(
        SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads, int number)
    {
        const SeriesOutcome done = Right(arrays, rowDone, threads, number);
        if (arrays.n != SeriesLastIndex(Digits))
            return done;
        const std::lock_guard lock(mutex);
        if (!planted) {
            planted = true;
            arrays.sum[1] = (arrays.sum[1] + 1) % LimbBase;
            processor = where();
        }
        return done;
    }
};

// One limb changed in one evaluation: reported with its length, processor
// and time while the run goes on, then the summary and status 1. Pinned, the
// processor is the worker's; unpinned, the one where the evaluation ended.
TEST(StressModeTest, AWrongResultIsReportedAtOnceWithItsProcessorAndFailsTheRun)
{
    struct Case {
        const char* what;
        bool pins;
        bool terminal;
        int offset; // of the processor reported from the processor pinned to
        const char* after; // what follows the processor's number
    };
    const Case cases[] = {
        { "pinned, pipe", true, false, 0, "、経過 (elapsed) 0:00:0" },
        { "pinned, terminal", true, true, 0, "、経過 (elapsed) 0:00:0" },
        { "unpinned", false, false, 100, " (固定なし / unpinned)、経過 (elapsed) 0:00:0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantedFault fault;
        fault.where = [] { return pinnedTo; };
        const StressRun run = Stress(
            {}, 8,
            [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads, int number) {
                return fault.Evaluate(arrays, rowDone, threads, number);
            },
            c.terminal, TestPlacement(c.pins));
        EXPECT_EQ(run.status, BenchWrong);
        ASSERT_TRUE(fault.processor == 3 || fault.processor == 7) << fault.processor;
        const std::string processor = std::to_string(fault.processor + c.offset);
        const std::size_t report = run.out.find("誤り (WRONG): ");
        ASSERT_NE(report, std::string::npos) << run.out;
        EXPECT_TRUE(Has(
            run.out.substr(report), " 桁 (digits)、プロセッサ (processor) " + processor + c.after))
            << run.out;
        EXPECT_LT(report, run.out.find("まとめ (summary)"));
        EXPECT_TRUE(Has(run.out, "誤り (wrong results):                1")) << run.out;
        EXPECT_TRUE(Has(run.out,
            "\n  固定 (pinned):                       " + std::string(c.pins ? "2" : "0")
                + " / 2 プロセッサ (processors)\n"))
            << run.out;
        EXPECT_TRUE(
            Has(run.out, "\n  プロセッサ別の誤り (by processor):   " + processor + " (1)\n"))
            << run.out;
        EXPECT_TRUE(Has(run.out, "誤りあり (WRONG RESULTS)"));
        EXPECT_TRUE(Has(run.err, "Some runs gave wrong digits")) << run.err;
        // In place on a terminal, plain lines elsewhere.
        EXPECT_EQ(Has(run.out, "\r経過 (elapsed) "), c.terminal);
    }
}

// The system's own pinning (Linux's, or Windows' under Wine): the report
// names the processor the wrong evaluation ran on, as the system numbers it.
TEST(StressModeTest, AWrongResultNamesTheSystemsProcessor)
{
    const std::vector<int> allowed = AllowedProcessors();
    PlantedFault fault;
    fault.where = [] { return CurrentProcessor(); };
    const StressRun run = Stress({}, 8,
        [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads, int number) {
            return fault.Evaluate(arrays, rowDone, threads, number);
        },
        false, { allowed, PinCurrentThread, CurrentProcessor });
    EXPECT_EQ(run.status, BenchWrong);
    // One of the first two allowed processors, where the two workers run.
    EXPECT_TRUE(fault.processor == allowed[0] || fault.processor == allowed[1 % allowed.size()])
        << fault.processor;
    EXPECT_TRUE(Has(run.out,
        " 桁 (digits)、プロセッサ (processor) " + std::to_string(fault.processor) + "、経過"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "固定 (pinned):                       2 / 2")) << run.out;
}

// With --format json every line is one JSON object: the start with the
// header's facts, the wrong result with its processor, the summary.
TEST(StressModeTest, JsonGivesOneObjectALine)
{
    PlantedFault fault;
    fault.where = [] { return pinnedTo; };
    const StressRun run = Stress(
        { "--format", "json", "--seconds", "600" }, 8,
        [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads, int number) {
            return fault.Evaluate(arrays, rowDone, threads, number);
        },
        true, TestPlacement(true));
    EXPECT_EQ(run.status, BenchWrong);
    EXPECT_FALSE(Has(run.out, "\r"));
    std::vector<JsonObject> lines;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);) {
        std::string error;
        const std::optional<JsonObject> object = ReadJsonObject(line, &error);
        ASSERT_TRUE(object) << error << ": " << line;
        lines.push_back(*object);
    }
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const auto& start = lines[0].members;
    EXPECT_EQ(start.at("event"), "\"start\"");
    for (const char* name : { "program", "version", "cpu", "processors", "os", "path", "engine",
             "workers", "worker_processors", "seconds" })
        EXPECT_EQ(start.count(name), 1u) << name;
    EXPECT_EQ(start.at("cpu"), "\"Test CPU\"");
    EXPECT_EQ(start.at("workers"), "2");
    EXPECT_EQ(start.at("worker_processors"), "[3, 7]");
    EXPECT_EQ(start.at("seconds"), "600");

    const auto& wrong = lines[1].members;
    EXPECT_EQ(wrong.at("event"), "\"wrong\"");
    EXPECT_EQ(wrong.at("processor"), std::to_string(fault.processor));
    EXPECT_EQ(wrong.at("pinned"), "true");
    EXPECT_EQ(wrong.at("digits"), std::to_string(PlantedFault::Digits));
    EXPECT_EQ(wrong.count("elapsed_seconds"), 1u);

    const auto& summary = lines[2].members;
    EXPECT_EQ(summary.at("event"), "\"summary\"");
    EXPECT_EQ(summary.at("wrong"), "1");
    EXPECT_EQ(summary.at("pinned"), "2");
    EXPECT_EQ(summary.at("wrong_by_processor"),
        "[{\"processor\": " + std::to_string(fault.processor) + ", \"wrong\": 1}]");
    EXPECT_EQ(summary.at("result"), "\"wrong\"");
    EXPECT_EQ(std::count(summary.at("lengths").begin(), summary.at("lengths").end(), '{'), 10);
    EXPECT_TRUE(Has(run.err, "Some runs gave wrong digits")) << run.err;
}

TEST(StressModeTest, RunningOutOfMemoryEndsTheRunWithStatusOne)
{
    const StressRun run = Stress({}, 1000,
        [](SeriesArrays&, const RowDoneCallback&, int, int) { return SeriesOutcome::OutOfMemory; });
    EXPECT_EQ(run.status, BenchWrong);
    EXPECT_TRUE(Has(run.out, "まとめ (summary)"));
    EXPECT_TRUE(Has(run.err, "メモリが足りません (out of memory)")) << run.err;
}

// The usage follows a line that names the argument at fault: the invalid
// one, or the option whose value is.
// The argument is named, an option with the value it was given, and an
// option of --bench with the mode it belongs to.
TEST(StressModeTest, TheInvalidArgumentIsNamed)
{
    const std::string benchOnly = " (--bench のオプションです。--stress にはありません / an "
                                  "option of --bench, not of --stress)";
    const std::pair<Arguments, std::string> cases[] = {
        { { "--seconds", "0" }, "\"--seconds 0\"" },
        { { "--seconds", "8640001" }, "\"--seconds 8640001\"" },
        { { "--seconds" }, "\"--seconds\"" },
        { { "--format", "csv" }, "\"--format csv\"" },
        { { "15000" }, "\"15000\"" },
        { { "30m" }, "\"30m\"" },
        { { "--seconds", "5", "--threads", "1" }, "\"--threads\"" + benchOnly },
        { { "--path", "avx2" }, "\"--path\"" + benchOnly },
    };
    for (const auto& [arguments, named] : cases) {
        SCOPED_TRACE(named);
        const StressRun run = Stress(arguments, 1,
            [](SeriesArrays&, const RowDoneCallback&, int, int) { return SeriesOutcome::Done; });
        EXPECT_EQ(run.status, BenchInvalidArguments);
        EXPECT_EQ(run.err.rfind("nobelune-cli --stress: 正しくない引数です (invalid argument): "
                          + named + "\n使い方 / usage: nobelune-cli --stress",
                      0),
            0u)
            << run.err;
    }
}

} // namespace
