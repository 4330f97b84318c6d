#include "app/cli/stress_mode.h"

#include "app/cli/command_numbers.h"
#include "pi/lengths.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxSeconds = 8640000; // a hundred days

constexpr std::string_view Usage
    = "使い方 / usage: nobelune-cli --stress [--seconds 秒数] [--format text|json] [桁数 ...]\n"
      "  秒数 / S: 1 … 8640000 (既定 / default: Ctrl-C まで / until Ctrl-C)\n"
      "  桁数 / DIGITS: 10000 … 100000, 200k, 500k, 1m, 2m, 5m, 10m\n"
      "                 (既定 / default: the ten, 10000 … 100000)\n";

// How often the loop looks at the stop request and the clock.
constexpr auto Poll = std::chrono::milliseconds(100);
constexpr long long PlainStatusEvery = 10; // seconds, when the output is not a terminal

struct StressOptions {
    long long seconds = 0; // 0: until stopped
    bool json = false;
    std::vector<int> lengths; // empty: the ten
};

// The options, or nothing with `bad` set to the argument that is wrong.
std::optional<StressOptions> ParseOptions(
    const std::vector<std::string_view>& arguments, std::string_view& bad)
{
    StressOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        bad = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arguments[i] == "--seconds" && hasValue) {
            const std::optional<int> value = ParseWholeNumber(arguments[++i], 1, MaxSeconds);
            if (!value)
                return std::nullopt;
            options.seconds = *value;
        } else if (arguments[i] == "--format" && hasValue
            && (arguments[i + 1] == "text" || arguments[i + 1] == "json")) {
            options.json = arguments[++i] == "json";
        } else if (const std::optional<int> digits
                   = ParseLength(arguments[i], LongestConsoleLength);
                   digits && ConsoleLength(*digits)) {
            options.lengths.push_back(*digits);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The lengths a run computes, as its start says them: "10000 … 100000" for
// the ten, else each one.
std::string LengthsText(const StressOptions& options)
{
    if (options.lengths.empty())
        return "10000 … 100000";
    std::string text;
    for (const int digits : options.lengths)
        text += (text.empty() ? "" : ", ") + std::to_string(digits);
    return text;
}

struct WrongResult {
    int digits;
    int processor; // the system's number; -1 when unknown
    bool pinned; // its worker ran pinned to that processor
    double seconds; // since the start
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
    // Set with `stop`, read without the lock by the evaluations under way,
    // which then stop between their passes (a long length on one thread
    // takes minutes).
    std::atomic<bool> stopping { false };
    std::vector<LengthTally> lengths;
    std::vector<WrongResult> unreported;
    int pinned = 0; // workers pinned to their processor
    int outOfMemoryDigits = 0;
    Clock::time_point start;
};

// One processor's share: pinned to it where the system allows, evaluations
// on one thread, the lengths in turn, starting at a length of its own so
// that all lengths run at every moment.
void Work(StressState& state, int worker, const SeriesEvaluation& evaluate,
    const ProcessorPlacement& placement)
{
    const int processor = placement.ProcessorOf(worker);
    const bool pinned = placement.Pin(processor);
    {
        const std::lock_guard lock(state.mutex);
        state.pinned += pinned;
    }
    const std::size_t count = state.lengths.size();
    for (std::size_t length = static_cast<std::size_t>(worker) % count;;
         length = (length + 1) % count) {
        const int digits = state.lengths[length].digits;
        EvaluationRun run;
        const EvaluationRun::Outcome outcome
            = run.Allocate(digits, Engine::Fast) ? run.Run(evaluate, 1) : EvaluationRun::Outcome {};
        // Unpinned, the processor where the evaluation ended.
        const int where = pinned ? processor : placement.Current();
        const std::lock_guard lock(state.mutex);
        // An evaluation stopped because the run ends is not counted.
        if (state.stop)
            return;
        if (!outcome.Done()) {
            state.outOfMemoryDigits = digits;
            state.changed.notify_all();
            return;
        }
        ++state.lengths[length].evaluations;
        if (!outcome.right) {
            ++state.lengths[length].wrong;
            const double second = std::chrono::duration<double>(Clock::now() - state.start).count();
            state.unreported.push_back({ digits, where, pinned, second });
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

// What the summary reports.
struct StressSummary {
    double elapsed = 0; // seconds
    std::vector<LengthTally> lengths;
    int workers = 0;
    int pinned = 0;
    std::map<int, long long> wrongByProcessor; // -1: unknown
    bool outOfMemory = false;
};

// The two forms: text for a terminal or a log, JSON lines for a program that
// follows the run.
class StressWriter {
public:
    StressWriter(std::ostream& out, const MachineReport& machine, const EvaluationChoice& choice)
        : out_(out)
        , machine_(machine)
        , choice_(choice)
    {
    }
    virtual ~StressWriter() = default;
    virtual void Start(const StressOptions& options, const std::vector<int>& processors) = 0;
    virtual void Wrong(const WrongResult& result) = 0;
    // Once per turn of the loop, about ten times a second.
    virtual void Tick(long long second, const std::vector<LengthTally>& lengths) = 0;
    virtual void Summary(const StressSummary& summary) = 0;

protected:
    std::ostream& out_;
    const MachineReport& machine_;
    const EvaluationChoice& choice_;
};

std::string StatusText(long long second, const std::vector<LengthTally>& lengths)
{
    return "経過 (elapsed) " + ClockTime(second) + "  計算 (evaluations) "
        + std::to_string(Total(lengths, &LengthTally::evaluations)) + "  誤り (wrong) "
        + std::to_string(Total(lengths, &LengthTally::wrong));
}

std::string ProcessorText(int processor)
{
    return processor < 0 ? std::string("不明 (unknown)") : std::to_string(processor);
}

class TextStressWriter : public StressWriter {
public:
    TextStressWriter(std::ostream& out, const MachineReport& machine,
        const EvaluationChoice& choice, bool terminal)
        : StressWriter(out, machine, choice)
        , terminal_(terminal)
    {
    }

    void Start(const StressOptions& options, const std::vector<int>& processors) override
    {
        facts_ = MachineFactsText(machine_)
            + FactLine("計算 (engine):",
                std::string(EngineName(choice_.engine)) + " (" + choice_.PathName() + ")")
            + FactLine("スレッド (threads):",
                std::to_string(processors.size())
                    + " × 1 スレッドの計算、各プロセッサに固定 (one-thread evaluations at once, "
                      "each pinned to its processor)");
        out_ << machine_.program << " " << machine_.version << " 負荷試験 (stress test)\n"
             << facts_
             << FactLine("時間 (duration):",
                    options.seconds > 0 ? std::to_string(options.seconds)
                            + " 秒 (seconds)、または Ctrl-C まで (or until Ctrl-C)"
                                        : std::string("Ctrl-C まで (until Ctrl-C)"))
             << "桁数 " << LengthsText(options) << " を順に計算し、毎回の結果を確かめます。\n"
             << "Computes the lengths " << LengthsText(options)
             << " in turn and checks every result.\n"
             << std::flush;
    }

    void Wrong(const WrongResult& result) override
    {
        // Over the status line, which follows again below.
        std::string line = "誤り (WRONG): " + std::to_string(result.digits)
            + " 桁 (digits)、プロセッサ (processor) " + ProcessorText(result.processor)
            + (result.pinned ? "" : " (固定なし / unpinned)") + "、経過 (elapsed) "
            + ClockTime(static_cast<long long>(result.seconds));
        if (terminal_)
            line = "\r" + line
                + std::string(statusWidth_ > line.size() ? statusWidth_ - line.size() : 0, ' ');
        out_ << line << "\n" << std::flush;
        shown_ = -1;
    }

    void Tick(long long second, const std::vector<LengthTally>& lengths) override
    {
        last_ = StatusText(second, lengths);
        if (terminal_ ? second != shown_ : shown_ < 0 || second >= shown_ + PlainStatusEvery) {
            if (terminal_) {
                out_ << "\r" << last_;
                statusWidth_ = last_.size();
            } else {
                out_ << last_ << "\n";
            }
            shown_ = second;
        }
        out_ << std::flush;
    }

    void Summary(const StressSummary& summary) override
    {
        const long long total = Total(summary.lengths, &LengthTally::evaluations);
        const long long wrong = Total(summary.lengths, &LengthTally::wrong);
        if (terminal_ && statusWidth_ > 0)
            out_ << "\r" << last_ << "\n";
        out_ << "まとめ (summary)\n"
             << FactLine("経過 (elapsed):", ClockTime(static_cast<long long>(summary.elapsed)))
             << FactLine("計算 (evaluations):",
                    std::to_string(total) + " ("
                        + FixedPoint(summary.elapsed > 0 ? total / summary.elapsed : 0, 1)
                        + " 回/秒 per second)")
             << FactLine("誤り (wrong results):", std::to_string(wrong))
             << FactLine("固定 (pinned):",
                    std::to_string(summary.pinned) + " / " + std::to_string(summary.workers)
                        + " プロセッサ (processors)");
        if (!summary.wrongByProcessor.empty()) {
            std::string processors;
            for (const auto& [processor, count] : summary.wrongByProcessor)
                processors += (processors.empty() ? "" : ", ") + ProcessorText(processor) + " ("
                    + std::to_string(count) + ")";
            out_ << FactLine("プロセッサ別の誤り (by processor):", processors);
        }
        out_ << "      桁数        計算         誤り\n"
                "    digits  evaluations       wrong\n";
        for (const LengthTally& length : summary.lengths) {
            char line[96];
            std::snprintf(line, sizeof line, "  %8d  %11lld  %10lld\n", length.digits,
                length.evaluations, length.wrong);
            out_ << line;
        }
        out_ << machine_.program << " " << machine_.version << "\n" << facts_;
        if (summary.outOfMemory)
            out_ << "結果 (result): メモリが足りません (out of memory)\n";
        else
            out_ << "結果 (result): "
                 << (wrong == 0 ? "すべて正しい (all right)" : "誤りあり (WRONG RESULTS)") << "\n";
        out_ << std::flush;
    }

private:
    bool terminal_;
    std::string facts_;
    std::string last_; // the last status
    std::size_t statusWidth_ = 0; // bytes of the status line shown in place
    long long shown_ = -1; // the second of the last status shown
};

class JsonStressWriter : public StressWriter {
public:
    using StressWriter::StressWriter;

    void Start(const StressOptions& options, const std::vector<int>& processors) override
    {
        out_ << "{\"event\": \"start\", \"program\": " << JsonString(machine_.program)
             << ", \"version\": " << JsonString(machine_.version)
             << ", \"cpu\": " << JsonString(machine_.cpu)
             << ", \"processors\": " << machine_.processors
             << ", \"os\": " << JsonString(machine_.os)
             << ", \"path\": " << JsonString(choice_.PathName())
             << ", \"engine\": " << JsonString(EngineName(choice_.engine))
             << ", \"workers\": " << processors.size() << ", \"worker_processors\": [";
        for (std::size_t i = 0; i < processors.size(); ++i)
            out_ << (i == 0 ? "" : ", ") << Processor(processors[i]);
        out_ << "], \"seconds\": "
             << (options.seconds > 0 ? std::to_string(options.seconds) : std::string("null"))
             << "}\n"
             << std::flush;
    }

    void Wrong(const WrongResult& result) override
    {
        out_ << "{\"event\": \"wrong\", \"digits\": " << result.digits
             << ", \"processor\": " << Processor(result.processor)
             << ", \"pinned\": " << (result.pinned ? "true" : "false")
             << ", \"elapsed_seconds\": " << FixedPoint(result.seconds, 3) << "}\n"
             << std::flush;
    }

    void Tick(long long second, const std::vector<LengthTally>& lengths) override
    {
        if (second < shown_ + PlainStatusEvery)
            return;
        shown_ = second - second % PlainStatusEvery;
        out_ << "{\"event\": \"status\", \"elapsed_seconds\": " << shown_
             << ", \"evaluations\": " << Total(lengths, &LengthTally::evaluations)
             << ", \"wrong\": " << Total(lengths, &LengthTally::wrong) << "}\n"
             << std::flush;
    }

    void Summary(const StressSummary& summary) override
    {
        const long long total = Total(summary.lengths, &LengthTally::evaluations);
        const long long wrong = Total(summary.lengths, &LengthTally::wrong);
        out_ << "{\"event\": \"summary\", \"elapsed_seconds\": " << FixedPoint(summary.elapsed, 3)
             << ", \"evaluations\": " << total << ", \"evaluations_per_second\": "
             << FixedPoint(summary.elapsed > 0 ? total / summary.elapsed : 0, 3)
             << ", \"wrong\": " << wrong << ", \"workers\": " << summary.workers
             << ", \"pinned\": " << summary.pinned << ", \"lengths\": [";
        for (std::size_t i = 0; i < summary.lengths.size(); ++i) {
            const LengthTally& length = summary.lengths[i];
            out_ << (i == 0 ? "" : ", ") << "{\"digits\": " << length.digits
                 << ", \"evaluations\": " << length.evaluations << ", \"wrong\": " << length.wrong
                 << "}";
        }
        out_ << "], \"wrong_by_processor\": [";
        bool first = true;
        for (const auto& [processor, count] : summary.wrongByProcessor) {
            out_ << (first ? "" : ", ") << "{\"processor\": " << Processor(processor)
                 << ", \"wrong\": " << count << "}";
            first = false;
        }
        out_ << "], \"result\": "
             << (summary.outOfMemory ? "\"out-of-memory\""
                        : wrong == 0 ? "\"right\""
                                     : "\"wrong\"")
             << "}\n"
             << std::flush;
    }

private:
    static std::string Processor(int processor)
    {
        return processor < 0 ? std::string("null") : std::to_string(processor);
    }

    long long shown_ = 0; // the second of the last status; the first comes at ten
};

} // namespace

BenchStatus RunStressMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err)
{
    std::string_view bad;
    const std::optional<StressOptions> parsed = ParseOptions(arguments, bad);
    if (!parsed) {
        err << InvalidArgumentLine("--stress", bad) << Usage << std::flush;
        return BenchInvalidArguments;
    }
    const StressOptions& options = *parsed;

    const MachineReport& machine = surroundings.machine;
    const int threads = std::max(machine.processors, 1);
    StressState state;
    for (const int digits : options.lengths)
        state.lengths.push_back({ digits });
    for (int index = 0; options.lengths.empty() && index < LengthCount; ++index)
        state.lengths.push_back({ LengthDigits(index) });
    // The fast engine on one thread, which holds every length on the
    // fastest path; stopped between its passes once the run ends.
    std::vector<int> lengths;
    for (const LengthTally& length : state.lengths)
        lengths.push_back(length.digits);
    const EvaluationChoice choice = std::get<EvaluationChoice>(
        ChooseEvaluation({ Engine::Fast, FastPath::Automatic, 1 }, lengths));
    const SeriesEvaluation evaluate = surroundings.evaluate
        ? surroundings.evaluate
        : ChosenEvaluation(
            choice, [&state](const SeriesProgress&) { return !state.stopping.load(); });

    std::unique_ptr<StressWriter> writer;
    if (options.json)
        writer = std::make_unique<JsonStressWriter>(out, machine, choice);
    else
        writer = std::make_unique<TextStressWriter>(out, machine, choice, surroundings.terminal);
    std::vector<int> processors;
    for (int worker = 0; worker < threads; ++worker)
        processors.push_back(surroundings.placement.ProcessorOf(worker));
    writer->Start(options, processors);

    // What the loop below shows, taken from the state under its lock once
    // the workers run.
    StressSummary summary;
    summary.workers = threads;
    summary.lengths = state.lengths;

    state.start = Clock::now();
    std::vector<std::thread> workers;
    // A thread the system refuses (a memory or thread limit) ends the run at
    // once, as memory running out does.
    bool threadRefused = false;
    for (int thread = 0; thread < threads && !threadRefused; ++thread) {
        try {
            workers.emplace_back(Work, std::ref(state), thread, std::cref(evaluate),
                std::cref(surroundings.placement));
        } catch (const std::system_error&) {
            threadRefused = true;
        } catch (const std::bad_alloc&) {
            threadRefused = true;
        }
    }

    // The printing loop: the status (the first at once), wrong results as
    // they come, the end.
    int outOfMemoryDigits = 0;
    for (long long second = 0;;) {
        writer->Tick(second, summary.lengths);
        std::vector<WrongResult> wrong;
        {
            std::unique_lock lock(state.mutex);
            state.changed.wait_for(lock, Poll,
                [&] { return !state.unreported.empty() || state.outOfMemoryDigits != 0; });
            wrong.swap(state.unreported);
            summary.lengths = state.lengths;
            outOfMemoryDigits = state.outOfMemoryDigits;
        }
        second
            = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - state.start).count();
        for (const WrongResult& result : wrong) {
            writer->Wrong(result);
            ++summary.wrongByProcessor[result.processor];
        }
        const bool stop = threadRefused || outOfMemoryDigits != 0
            || (options.seconds > 0 && second >= options.seconds)
            || (surroundings.stopRequested && surroundings.stopRequested());
        if (stop)
            break;
    }
    {
        const std::lock_guard lock(state.mutex);
        state.stop = true;
        state.stopping.store(true);
        summary.pinned = state.pinned;
    }

    summary.elapsed = std::chrono::duration<double>(Clock::now() - state.start).count();
    summary.outOfMemory = threadRefused || outOfMemoryDigits != 0;
    writer->Summary(summary);
    const long long wrongTotal = Total(summary.lengths, &LengthTally::wrong);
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
