// nobelune-cli --stress in the process: its arguments, its summary, and that a
// wrong result is reported at once and fails the run, which goes on. The
// stop request stands for Ctrl-C; the tests stop after a number of
// evaluations, so that none waits for the clock.
#include "app/cli/stress_mode.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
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
    const std::function<bool(SeriesArrays&, const RowDoneCallback&, int, int)>& evaluate,
    bool terminal = false)
{
    std::atomic<int> started { 0 };
    std::atomic<int> finished { 0 };
    BenchSurroundings surroundings;
    surroundings.machine = TwoProcessors;
    surroundings.terminal = terminal;
    surroundings.evaluate = [&](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
        const bool done = evaluate(arrays, rowDone, threads, started++);
        ++finished;
        return done;
    };
    surroundings.stopRequested = [&] { return finished >= evaluations; };
    std::ostringstream out;
    std::ostringstream err;
    const BenchStatus status = RunStressMode(arguments, surroundings, out, err);
    return { status, out.str(), err.str() };
}

bool Right(SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads, int)
{
    return EngineEvaluation(BenchEngine::Fast)(arrays, rowDone, threads);
}

TEST(StressModeTest, InvalidArgumentsPrintTheUsageAndRunNothing)
{
    const Arguments cases[] = {
        { "--seconds" },
        { "--seconds", "0" },
        { "--seconds", "-3" },
        { "--seconds", "3s" },
        { "--seconds", "8640001" },
        { "10000" },
        { "--threads", "1" },
    };
    for (const Arguments& arguments : cases) {
        SCOPED_TRACE(std::string(arguments.back()));
        int evaluations = 0;
        const StressRun run
            = Stress(arguments, 1, [&](SeriesArrays&, const RowDoneCallback&, int, int) {
                  ++evaluations;
                  return true;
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
             "すべて正しい (all right)" })
        EXPECT_TRUE(Has(run.out, part)) << part << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "\r"));
}

// One limb changed in one evaluation: reported with its length and thread
// while the run goes on, then the summary and status 1.
TEST(StressModeTest, AWrongResultIsReportedAtOnceAndFailsTheRun)
{
    for (const bool terminal : { false, true }) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        const StressRun run = Stress(
            {}, 8,
            [](SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads, int number) {
                const bool done = Right(arrays, rowDone, threads, number);
                if (number == 2)
                    arrays.sum[1] = (arrays.sum[1] + 1) % LimbBase;
                return done;
            },
            terminal);
        EXPECT_EQ(run.status, BenchWrong);
        const std::size_t report = run.out.find("誤り (WRONG): ");
        ASSERT_NE(report, std::string::npos) << run.out;
        EXPECT_TRUE(Has(run.out.substr(report), " 桁 (digits)、スレッド (thread) ")) << run.out;
        EXPECT_LT(report, run.out.find("まとめ (summary)"));
        EXPECT_TRUE(Has(run.out, "誤り (wrong results):                1")) << run.out;
        EXPECT_TRUE(Has(run.out, "誤りあり (WRONG RESULTS)"));
        EXPECT_TRUE(Has(run.err, "Some runs gave wrong digits")) << run.err;
        // In place on a terminal, plain lines elsewhere.
        EXPECT_EQ(Has(run.out, "\r経過 (elapsed) "), terminal);
    }
}

TEST(StressModeTest, RunningOutOfMemoryEndsTheRunWithStatusOne)
{
    const StressRun run
        = Stress({}, 1000, [](SeriesArrays&, const RowDoneCallback&, int, int) { return false; });
    EXPECT_EQ(run.status, BenchWrong);
    EXPECT_TRUE(Has(run.out, "まとめ (summary)"));
    EXPECT_TRUE(Has(run.err, "メモリが足りません (out of memory)")) << run.err;
}

// The usage follows a line that names the argument at fault: the invalid
// one, or the option whose value is.
TEST(StressModeTest, TheInvalidArgumentIsNamed)
{
    const std::pair<Arguments, std::string> cases[] = {
        { { "--seconds", "0" }, "--seconds" },
        { { "--seconds" }, "--seconds" },
        { { "10000" }, "10000" },
        { { "--seconds", "5", "--threads", "1" }, "--threads" },
    };
    for (const auto& [arguments, named] : cases) {
        SCOPED_TRACE(named);
        const StressRun run = Stress(
            arguments, 1, [](SeriesArrays&, const RowDoneCallback&, int, int) { return true; });
        EXPECT_EQ(run.status, BenchInvalidArguments);
        EXPECT_EQ(run.err.rfind("nobelune-cli --stress: 正しくない引数です (invalid argument): \""
                          + named + "\"\n使い方 / usage: nobelune-cli --stress",
                      0),
            0u)
            << run.err;
    }
}

} // namespace
