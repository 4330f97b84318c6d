#include "app/cli/stress_mode.h"

#include "app/cli/command_numbers.h"
#include "pi/lengths.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxSeconds = 8640000; // a hundred days

constexpr std::string_view Usage = "使い方 / usage: nobelune-cli --stress [--seconds 秒数]\n"
                                   "  秒数 / S: 1 … 8640000 (既定 / default: Ctrl-C まで / until "
                                   "Ctrl-C)\n";

// How often the loop looks at the stop request and the clock.
constexpr auto Poll = std::chrono::milliseconds(100);
constexpr long long PlainStatusEvery = 10; // seconds, when the output is not a terminal

struct WrongResult {
    int digits;
    int thread; // 1-based
    long long second; // since the start
};

struct LengthTally {
    int digits;
    long long evaluations = 0;
    long long wrong = 0;
};

// What the workers report to the loop that prints.
struct StressState {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::vector<LengthTally> lengths;
    std::vector<WrongResult> unreported;
    int outOfMemoryDigits = 0;
    Clock::time_point start;
};

// One processor's share: evaluations on one thread, the lengths in turn,
// starting at a length of its own so that all lengths run at every moment.
void Work(StressState& state, int thread, const BenchEvaluation& evaluate)
{
    const std::size_t count = state.lengths.size();
    for (std::size_t length = static_cast<std::size_t>(thread) % count;;
         length = (length + 1) % count) {
        const int digits = state.lengths[length].digits;
        EvaluationRun run;
        const EvaluationRun::Outcome outcome = run.Allocate(digits, BenchEngine::Fast)
            ? run.Run(evaluate, 1)
            : EvaluationRun::Outcome {};
        const std::lock_guard lock(state.mutex);
        if (state.stop)
            return;
        if (!outcome.done) {
            state.outOfMemoryDigits = digits;
            state.changed.notify_all();
            return;
        }
        ++state.lengths[length].evaluations;
        if (!outcome.right) {
            ++state.lengths[length].wrong;
            const auto second
                = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - state.start);
            state.unreported.push_back({ digits, thread + 1, second.count() });
            state.changed.notify_all();
        }
    }
}

long long Total(const std::vector<LengthTally>& lengths, long long LengthTally::*field)
{
    long long total = 0;
    for (const LengthTally& length : lengths)
        total += length.*field;
    return total;
}

std::string StatusText(long long second, const std::vector<LengthTally>& lengths)
{
    return "経過 (elapsed) " + ClockTime(second) + "  計算 (evaluations) "
        + std::to_string(Total(lengths, &LengthTally::evaluations)) + "  誤り (wrong) "
        + std::to_string(Total(lengths, &LengthTally::wrong));
}

} // namespace

BenchStatus RunStressMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err)
{
    long long seconds = 0; // 0: until stopped
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const std::optional<int> value = argument == "--seconds" && i + 1 < arguments.size()
            ? ParseWholeNumber(arguments[++i], 1, MaxSeconds)
            : std::nullopt;
        if (!value) {
            err << InvalidArgumentLine("--stress", argument) << Usage << std::flush;
            return BenchInvalidArguments;
        }
        seconds = *value;
    }

    const MachineReport& machine = surroundings.machine;
    const BenchEvaluation evaluate
        = surroundings.evaluate ? surroundings.evaluate : EngineEvaluation(BenchEngine::Fast);
    const int threads = std::max(machine.processors, 1);
    StressState state;
    for (int index = 0; index < LengthCount; ++index)
        state.lengths.push_back({ LengthDigits(index) });

    const std::string facts = MachineFactsText(machine)
        + FactLine("計算 (engine):",
            std::string(BenchEngineName(BenchEngine::Fast)) + " ("
                + BenchPathName(BenchEngine::Fast) + ")")
        + FactLine("スレッド (threads):",
            std::to_string(threads) + " × 1 スレッドの計算 (one-thread evaluations at once)");
    out << machine.program << " " << machine.version << " 負荷試験 (stress test)\n"
        << facts
        << FactLine("時間 (duration):",
               seconds > 0
                   ? std::to_string(seconds) + " 秒 (seconds)、または Ctrl-C まで (or until Ctrl-C)"
                   : std::string("Ctrl-C まで (until Ctrl-C)"))
        << "桁数 10000 … 100000 を順に計算し、毎回の結果を確かめます。\n"
           "Computes the lengths 10000 … 100000 in turn and checks every result.\n"
        << std::flush;

    state.start = Clock::now();
    std::vector<std::thread> workers;
    // A thread the system refuses (a memory or thread limit) ends the run at
    // once, as memory running out does.
    bool threadRefused = false;
    for (int thread = 0; thread < threads && !threadRefused; ++thread) {
        try {
            workers.emplace_back(Work, std::ref(state), thread, std::cref(evaluate));
        } catch (const std::system_error&) {
            threadRefused = true;
        } catch (const std::bad_alloc&) {
            threadRefused = true;
        }
    }

    // The printing loop: wrong results at once, the status line, the end.
    std::size_t statusWidth = 0; // bytes of the status line shown in place
    long long shown = -1; // the second of the last status
    std::vector<LengthTally> counts;
    int outOfMemoryDigits = 0;
    long long second = 0;
    for (;;) {
        std::vector<WrongResult> wrong;
        {
            std::unique_lock lock(state.mutex);
            state.changed.wait_for(lock, Poll,
                [&] { return !state.unreported.empty() || state.outOfMemoryDigits != 0; });
            wrong.swap(state.unreported);
            counts = state.lengths;
            outOfMemoryDigits = state.outOfMemoryDigits;
        }
        second
            = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - state.start).count();
        for (const WrongResult& result : wrong) {
            // Over the status line, which follows again below.
            std::string line = "誤り (WRONG): " + std::to_string(result.digits)
                + " 桁 (digits)、スレッド (thread) " + std::to_string(result.thread)
                + "、経過 (elapsed) " + ClockTime(result.second);
            if (surroundings.terminal)
                line = "\r" + line
                    + std::string(statusWidth > line.size() ? statusWidth - line.size() : 0, ' ');
            out << line << "\n";
            shown = -1;
        }
        const bool stop = threadRefused || outOfMemoryDigits != 0
            || (seconds > 0 && second >= seconds)
            || (surroundings.stopRequested && surroundings.stopRequested());
        if (stop)
            break;
        if (surroundings.terminal ? second != shown
                                  : shown < 0 || second >= shown + PlainStatusEvery) {
            const std::string status = StatusText(second, counts);
            if (surroundings.terminal) {
                out << "\r" << status;
                statusWidth = status.size();
            } else {
                out << status << "\n";
            }
            shown = second;
        }
        out << std::flush;
    }
    {
        const std::lock_guard lock(state.mutex);
        state.stop = true;
    }

    const long long wrongTotal = Total(counts, &LengthTally::wrong);
    const long long total = Total(counts, &LengthTally::evaluations);
    const double elapsed = std::chrono::duration<double>(Clock::now() - state.start).count();
    if (surroundings.terminal && statusWidth > 0)
        out << "\r" << StatusText(second, counts) << "\n";
    out << "まとめ (summary)\n"
        << FactLine("経過 (elapsed):", ClockTime(static_cast<long long>(elapsed)))
        << FactLine("計算 (evaluations):",
               std::to_string(total) + " (" + FixedPoint(elapsed > 0 ? total / elapsed : 0, 1)
                   + " 回/秒 per second)")
        << FactLine("誤り (wrong results):", std::to_string(wrongTotal))
        << "      桁数        計算         誤り\n"
           "    digits  evaluations       wrong\n";
    for (const LengthTally& length : counts) {
        char line[96];
        std::snprintf(line, sizeof line, "  %8d  %11lld  %10lld\n", length.digits,
            length.evaluations, length.wrong);
        out << line;
    }
    out << machine.program << " " << machine.version << "\n" << facts;
    if (threadRefused || outOfMemoryDigits != 0)
        out << "結果 (result): メモリが足りません (out of memory)\n";
    else
        out << "結果 (result): "
            << (wrongTotal == 0 ? "すべて正しい (all right)" : "誤りあり (WRONG RESULTS)") << "\n";
    out << std::flush;
    if (threadRefused)
        err << "スレッドを始められません (a thread could not be started): メモリが足りません "
               "(out of memory)。\n"
            << std::flush;
    else if (outOfMemoryDigits != 0)
        err << outOfMemoryDigits << " 桁: メモリが足りません (out of memory)。\n" << std::flush;
    else if (wrongTotal != 0)
        err << WrongDigitsWarning << std::flush;

    // Evaluations still running end on their own; nothing of theirs is
    // counted any more.
    for (std::thread& worker : workers)
        worker.join();
    return threadRefused || outOfMemoryDigits != 0 || wrongTotal != 0 ? BenchWrong : BenchRight;
}
