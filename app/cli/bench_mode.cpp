#include "app/cli/bench_mode.h"

#include "app/cli/command_numbers.h"
#include "pi/lengths.h"
#include "pi/pi_digests.h"
#include "pi/series_bounds.h"

#include <algorithm>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DefaultRepeat = 5;
constexpr int MaxRepeat = 1000;

constexpr std::string_view Usage
    = "使い方 / usage: nobelune-cli --bench [--repeat 回数] [--threads N] [--engine fast|plain]\n"
      "                                    [--path P] [--format text|csv|json] [桁数 ...]\n"
      "  桁数 / DIGITS: 10000, 20000, … 100000 (既定 / default: all ten),\n"
      "                 200k, 500k, 1m, 2m, 5m, 10m\n"
      "  P: automatic, portable, avx2, avx512, ifma\n"
      "  回数 / R: 1 … 1000 (既定 / default 5)\n"
      "  N: 1 … 256 (plain は 1 のみ / plain: 1 only)\n";

enum class BenchFormat { Text, Csv, Json };

struct BenchOptions {
    int repeat = DefaultRepeat;
    // Its threads 0: one thread, every processor and the throughput.
    EvaluationRequest evaluation;
    BenchFormat format = BenchFormat::Text;
    std::vector<int> lengths;
};

// The options in `arguments`, or nothing when one is invalid: `invalid` then
// names it.
std::optional<BenchOptions> ParseOptions(
    const std::vector<std::string_view>& arguments, std::string_view& invalid)
{
    BenchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        invalid = argument;
        const bool hasValue = i + 1 < arguments.size();
        const std::string_view value = hasValue ? arguments[i + 1] : std::string_view();
        if (argument == "--repeat" || argument == "--threads") {
            const std::optional<int> number = hasValue
                ? ParseWholeNumber(value, 1, argument == "--repeat" ? MaxRepeat : MaxBenchThreads)
                : std::nullopt;
            if (!number)
                return std::nullopt;
            (argument == "--repeat" ? options.repeat : options.evaluation.threads) = *number;
            ++i;
        } else if (argument == "--engine") {
            const std::optional<Engine> engine = EngineNamed(value);
            if (!engine)
                return std::nullopt;
            options.evaluation.engine = *engine;
            ++i;
        } else if (argument == "--path") {
            const std::optional<FastPath> path = FastPathNamed(value);
            if (!path)
                return std::nullopt;
            options.evaluation.path = *path;
            ++i;
        } else if (argument == "--format") {
            if (value != "text" && value != "csv" && value != "json")
                return std::nullopt;
            options.format = value == "csv" ? BenchFormat::Csv
                : value == "json"           ? BenchFormat::Json
                                            : BenchFormat::Text;
            ++i;
        } else {
            const std::optional<int> digits = ParseLength(argument, LongestConsoleLength);
            if (!digits || !ConsoleLength(*digits))
                return std::nullopt;
            options.lengths.push_back(*digits);
        }
    }
    if (options.evaluation.engine == Engine::Plain && options.evaluation.threads > 1) {
        invalid = "--threads";
        return std::nullopt;
    }
    if (options.evaluation.engine == Engine::Plain
        && options.evaluation.path != FastPath::Automatic) {
        invalid = "--path";
        return std::nullopt;
    }
    if (options.lengths.empty()) {
        for (int index = 0; index < LengthCount; ++index)
            options.lengths.push_back(LengthDigits(index));
    }
    return options;
}

enum class FigureKind { OneThread, EveryProcessor, Throughput, Chosen };

const char* FigureName(FigureKind kind)
{
    switch (kind) {
    case FigureKind::OneThread:
        return "one-thread";
    case FigureKind::EveryProcessor:
        return "every-processor";
    case FigureKind::Throughput:
        return "throughput";
    default:
        return "threads";
    }
}

// One figure of one length: `atOnce` evaluations at once, each asking for
// `requested` threads and running on `threads` of them.
struct Figure {
    FigureKind kind;
    int requested; // the threads the evaluation is asked for
    int atOnce = 1;
    int threads = 1; // the threads it runs on
    int pinned = 0; // workers that ran pinned to their processor
    std::array<std::vector<double>, 3> seriesEnds {}; // of every evaluation counted
    double perSecond = 0; // evaluations per second of all at once
    bool right = true;

    double MillisecondsPerEvaluation() const { return 1000.0 / perSecond; }
    // The logical processors the figure keeps busy.
    int Processors() const { return threads * atOnce; }
};

// The figures measured for each length, before they are measured.
std::vector<Figure> PlannedFigures(const EvaluationChoice& choice, int processors)
{
    processors = std::max(processors, 1);
    if (choice.threads > 0)
        return { { FigureKind::Chosen, choice.threads } };
    std::vector<Figure> figures { { FigureKind::OneThread, 1 } };
    // One thread per processor, as many as an evaluation takes.
    if (choice.engine == Engine::Fast)
        figures.push_back({ FigureKind::EveryProcessor, std::min(processors, MaxBenchThreads) });
    figures.push_back({ FigureKind::Throughput, 1, processors });
    return figures;
}

// `figure` as it runs at `digits`: the threads its evaluations take.
Figure AtLength(Figure figure, int digits, const EvaluationChoice& choice)
{
    figure.threads = choice.ThreadsAt(digits, figure.requested);
    return figure;
}

double Minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void Count(Figure& figure, const EvaluationRun::Outcome& outcome)
{
    for (int row = 0; row < 3; ++row)
        figure.seriesEnds[row].push_back(outcome.seriesEnds[row]);
}

// `repeat` evaluations of `run` on the calling thread, one after the other:
// evaluations per second from the median time of one.
bool MeasureOneAtATime(int repeat, const SeriesEvaluation& evaluate, EvaluationRun& run,
    Figure& figure, const std::function<void(int)>& progress)
{
    std::vector<double> times;
    for (int round = 0; round < repeat; ++round) {
        progress(round);
        const Clock::time_point start = Clock::now();
        const EvaluationRun::Outcome outcome = run.Run(evaluate, figure.requested);
        times.push_back(Milliseconds(start, Clock::now()));
        if (!outcome.Done())
            return false;
        Count(figure, outcome);
        figure.right = figure.right && outcome.right;
    }
    figure.perSecond = 1000.0 / Median(times);
    return true;
}

// The throughput: one worker per run, each pinned to its processor and
// computing from the same moment, until every worker has done `repeat`
// evaluations. Each worker's rate is its evaluations over the time to the
// end of its last one, all taken while every worker computes, so that a
// processor that is slower (shared with other work) counts for what it does
// and holds up no one; the figure is the sum of the rates. An evaluation
// under way when the last worker ends its share is checked but not counted.
class AtOnceMeasurement {
public:
    AtOnceMeasurement(int repeat, const BenchSurroundings& surroundings,
        const SeriesEvaluation& evaluate, std::vector<EvaluationRun>& runs, Figure& figure)
        : repeat_(repeat)
        , surroundings_(surroundings)
        , evaluate_(evaluate)
        , runs_(runs)
        , figure_(figure)
        , counted_(runs.size(), 0)
        , lastEnd_(runs.size(), 0)
        , begin_(static_cast<std::ptrdiff_t>(runs.size()) + 1, StartClock { &start_ })
    {
    }

    // False when memory ran out or a worker could not start.
    bool Measure(const std::function<void(int)>& progress)
    {
        std::vector<std::thread> threads;
        for (std::size_t worker = 0; worker < runs_.size(); ++worker) {
            try {
                threads.emplace_back([this, worker] { Work(worker); });
            } catch (const std::system_error&) {
                // The workers that started leave at once; the others will
                // not arrive.
                {
                    const std::lock_guard lock(mutex_);
                    failed_ = true;
                }
                for (std::size_t missing = worker; missing < runs_.size(); ++missing)
                    begin_.arrive_and_drop();
                break;
            }
        }
        begin_.arrive_and_wait();
        ShowProgress(progress);
        for (std::thread& thread : threads)
            thread.join();
        if (failed_)
            return false;
        figure_.pinned = pinned_;
        figure_.perSecond = 0;
        for (std::size_t worker = 0; worker < runs_.size(); ++worker)
            figure_.perSecond += counted_[worker] * 1000.0 / lastEnd_[worker];
        return true;
    }

private:
    // Starts the clock when the workers and the measuring thread have all
    // arrived.
    struct StartClock {
        Clock::time_point* start;
        void operator()() noexcept { *start = Clock::now(); }
    };

    void Work(std::size_t worker)
    {
        const bool pinned = surroundings_.placement.Pin(
            surroundings_.placement.ProcessorOf(static_cast<int>(worker)));
        {
            const std::lock_guard lock(mutex_);
            pinned_ += pinned;
        }
        begin_.arrive_and_wait();
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (windowClosed_ || failed_)
                    return;
            }
            const EvaluationRun::Outcome outcome = runs_[worker].Run(evaluate_, figure_.requested);
            const double end = Milliseconds(start_, Clock::now());
            const std::lock_guard lock(mutex_);
            if (!outcome.Done())
                failed_ = true;
            else
                figure_.right = figure_.right && outcome.right;
            if (!failed_ && !windowClosed_) {
                Count(figure_, outcome);
                ++counted_[worker];
                lastEnd_[worker] = end;
                windowClosed_ = *std::min_element(counted_.begin(), counted_.end()) >= repeat_;
            }
            changed_.notify_all();
        }
    }

    // Until the window closes: the evaluations of the slowest worker.
    void ShowProgress(const std::function<void(int)>& progress)
    {
        std::unique_lock lock(mutex_);
        for (int shown = -1; !failed_ && !windowClosed_;) {
            const int least = *std::min_element(counted_.begin(), counted_.end());
            if (least == shown) {
                changed_.wait(lock);
                continue;
            }
            shown = least;
            lock.unlock();
            progress(least);
            lock.lock();
        }
    }

    const int repeat_;
    const BenchSurroundings& surroundings_;
    const SeriesEvaluation& evaluate_;
    std::vector<EvaluationRun>& runs_;
    Figure& figure_; // its checks and series ends under mutex_ until the workers end

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> counted_; // each worker's evaluations in the window
    std::vector<double> lastEnd_; // milliseconds from the start to the last of them
    int pinned_ = 0;
    bool windowClosed_ = false; // every worker has done its share
    bool failed_ = false; // memory ran out, or a worker could not start
    Clock::time_point start_; // set when the last one arrives at begin_
    std::barrier<StartClock> begin_;
};

// Measures `figure` for `digits`; false when memory runs out. `progress` is
// called with the number (0-based) of the evaluation under way.
bool Measure(int digits, int repeat, Engine engine, const BenchSurroundings& surroundings,
    const SeriesEvaluation& evaluate, Figure& figure, const std::function<void(int)>& progress)
{
    std::vector<EvaluationRun> runs(static_cast<std::size_t>(figure.atOnce));
    for (EvaluationRun& run : runs) {
        if (!run.Allocate(digits, engine))
            return false;
    }
    if (figure.kind == FigureKind::Throughput)
        return AtOnceMeasurement(repeat, surroundings, evaluate, runs, figure).Measure(progress);
    return MeasureOneAtATime(repeat, evaluate, runs[0], figure, progress);
}

std::string ThreadsLabel(const Figure& figure)
{
    return figure.kind == FigureKind::Throughput
        ? std::to_string(figure.threads) + "x" + std::to_string(figure.atOnce)
        : std::to_string(figure.threads);
}

// The ratio of a figure's evaluations per second to one thread's; nothing
// for the one-thread figure itself and for --threads.
std::optional<double> RatioToOneThread(const Figure& figure, const std::vector<Figure>& figures)
{
    if (figure.kind == FigureKind::OneThread || figure.kind == FigureKind::Chosen)
        return std::nullopt;
    for (const Figure& other : figures) {
        if (other.kind == FigureKind::OneThread)
            return figure.perSecond / other.perSecond;
    }
    return std::nullopt;
}

// The length, the figure and the evaluation being measured, for a status line.
std::string ProgressText(int digits, const Figure& figure, int round, int repeat)
{
    char line[96];
    std::snprintf(line, sizeof line, "%8d  %-7s  %d/%d", digits, ThreadsLabel(figure).c_str(),
        round + 1, repeat);
    return line;
}

const char* const SeriesNames[3] = { "1/18", "1/57", "1/239" };

// What a figure's line adds when its workers could not all be pinned.
std::string PinnedText(const Figure& figure)
{
    if (figure.kind != FigureKind::Throughput || figure.pinned == figure.atOnce)
        return "";
    if (figure.pinned == 0)
        return "  固定なし (unpinned)";
    return "  固定 " + std::to_string(figure.pinned) + "/" + std::to_string(figure.atOnce)
        + " (pinned)";
}

// The header's line of a figure: its name, the processors it keeps busy and
// how.
std::string FigureFactLine(const Figure& figure)
{
    const int processors = figure.Processors();
    std::string value = std::to_string(processors) + " プロセッサ (processor"
        + (processors == 1 ? "" : "s") + "): " + std::to_string(figure.atOnce) + " 計算 × "
        + std::to_string(figure.threads) + " スレッド";
    std::string english = std::to_string(figure.atOnce) + " evaluation"
        + (figure.atOnce == 1 ? "" : "s") + " × " + std::to_string(figure.threads) + " thread"
        + (figure.threads == 1 ? "" : "s");
    if (figure.kind == FigureKind::Throughput) {
        value += "、各プロセッサに固定";
        english += ", each pinned to its processor";
    }
    if (figure.requested != figure.threads && figure.kind != FigureKind::Throughput) {
        value += "、" + std::to_string(figure.requested) + " を指定";
        english += ", " + std::to_string(figure.requested) + " asked for";
    }
    value += " (" + english + ")";
    switch (figure.kind) {
    case FigureKind::OneThread:
        return FactLine("1 スレッド (one thread):", value);
    case FigureKind::EveryProcessor:
        return FactLine("全プロセッサ (every processor):", value);
    case FigureKind::Throughput:
        return FactLine("同時計算 (throughput):", value);
    default:
        return FactLine("スレッド (threads):", value);
    }
}

// The three forms. Each gets the header once, then every figure when it has
// been measured, then the end.
class BenchWriter {
public:
    BenchWriter(std::ostream& out, const MachineReport& machine, const BenchOptions& options,
        const EvaluationChoice& choice)
        : out_(out)
        , machine_(machine)
        , options_(options)
        , choice_(choice)
    {
    }
    virtual ~BenchWriter() = default;
    // `figures` as they run at the longest length.
    virtual void Header(const std::vector<Figure>& figures) = 0;
    virtual void Progress(int, const Figure&, int) { }
    virtual void Result(int digits, const Figure& figure, std::optional<double> ratio) = 0;
    virtual void End() { }

protected:
    std::ostream& out_;
    const MachineReport& machine_;
    const BenchOptions& options_;
    const EvaluationChoice& choice_;
};

class TextWriter : public BenchWriter {
public:
    TextWriter(std::ostream& out, const MachineReport& machine, const BenchOptions& options,
        const EvaluationChoice& choice, bool terminal)
        : BenchWriter(out, machine, options, choice)
        , terminal_(terminal)
    {
    }

    void Header(const std::vector<Figure>& figures) override
    {
        out_ << machine_.program << " " << machine_.version << " ベンチマーク (benchmark)\n"
             << MachineFactsText(machine_)
             << FactLine("計算 (engine):",
                    std::string(EngineName(choice_.engine)) + " (" + choice_.PathName() + ")");
        bool throughput = false;
        for (const Figure& figure : figures) {
            out_ << FigureFactLine(figure);
            throughput = throughput || figure.kind == FigureKind::Throughput;
        }
        out_ << FactLine("回数 (runs):",
            std::to_string(options_.repeat)
                + (throughput ? " (同時計算は各プロセッサで " + std::to_string(options_.repeat)
                            + " 回以上 / throughput: at least " + std::to_string(options_.repeat)
                            + " on each processor)"
                              : ""))
             << "開始から各級数の終了までのミリ秒、中央値 / 最小。1/239 の終了が全体の時間です。\n"
                "計算/秒は毎秒の計算数（同時計算ではすべての計算の合計）、ms/計算はその逆数、\n"
                "比は 1 スレッドの計算/秒との比です。\n"
                "Milliseconds from the start to the end of each series, median / minimum; the end\n"
                "of 1/239 is the whole evaluation. evals/s: evaluations per second (of all\n"
                "evaluations together for the throughput), ms/eval its inverse, ratio: evals/s\n"
                "over one thread's.\n"
                "    桁数  スレッド       1/18 終了        1/57 終了   1/239 終了 (全体)    "
                "計算/秒   ms/計算    比  結果\n"
                "  digits  threads          1/18 end         1/57 end      1/239 end (whole)    "
                "evals/s   ms/eval ratio  result\n"
             << std::flush;
    }

    void Progress(int digits, const Figure& figure, int round) override
    {
        if (terminal_)
            out_ << "\r" << ProgressText(digits, figure, round, options_.repeat) << std::flush;
    }

    void Result(int digits, const Figure& figure, std::optional<double> ratio) override
    {
        char line[256];
        int at = std::snprintf(line, sizeof line, "%s%8d  %-7s", terminal_ ? "\r" : "", digits,
            ThreadsLabel(figure).c_str());
        for (const std::vector<double>& ends : figure.seriesEnds)
            at += std::snprintf(
                line + at, sizeof line - at, "  %7.2f / %-7.2f", Median(ends), Minimum(ends));
        // Three significant decimals at least, also for the plain engine's
        // fraction of an evaluation per second.
        at += std::snprintf(line + at, sizeof line - at,
            figure.perSecond < 100 ? "  %9.3f  %8.3f" : "  %9.1f  %8.3f", figure.perSecond,
            figure.MillisecondsPerEvaluation());
        if (ratio)
            std::snprintf(line + at, sizeof line - at, "  %4.2f", *ratio);
        else
            std::snprintf(line + at, sizeof line - at, "      ");
        out_ << line << "  " << (figure.right ? "正しい (right)" : "誤り (WRONG)")
             << PinnedText(figure) << "\n"
             << std::flush;
    }

private:
    bool terminal_;
};

class CsvWriter : public BenchWriter {
public:
    using BenchWriter::BenchWriter;

    void Header(const std::vector<Figure>&) override
    {
        out_ << "program,version,cpu,processors,os,path,engine,runs,figure,digits,threads,at_once";
        for (const char* series : { "18", "57", "239" })
            out_ << ",median_ms_" << series << ",min_ms_" << series;
        out_ << ",median_ms,min_ms,evaluations_per_second,ms_per_evaluation,ratio,right,pinned\n"
             << std::flush;
    }

    void Result(int digits, const Figure& figure, std::optional<double> ratio) override
    {
        out_ << CsvField(machine_.program) << "," << CsvField(machine_.version) << ","
             << CsvField(machine_.cpu) << "," << machine_.processors << "," << CsvField(machine_.os)
             << "," << choice_.PathName() << "," << EngineName(choice_.engine) << ","
             << options_.repeat << "," << FigureName(figure.kind) << "," << digits << ","
             << figure.threads << "," << figure.atOnce;
        for (const std::vector<double>& ends : figure.seriesEnds)
            out_ << "," << FixedPoint(Median(ends), 3) << "," << FixedPoint(Minimum(ends), 3);
        out_ << "," << FixedPoint(Median(figure.seriesEnds[2]), 3) << ","
             << FixedPoint(Minimum(figure.seriesEnds[2]), 3) << ","
             << FixedPoint(figure.perSecond, 4) << ","
             << FixedPoint(figure.MillisecondsPerEvaluation(), 3) << ","
             << (ratio ? FixedPoint(*ratio, 3) : "") << "," << (figure.right ? "true" : "false")
             << "," << figure.pinned << "\n"
             << std::flush;
    }
};

class JsonWriter : public BenchWriter {
public:
    using BenchWriter::BenchWriter;

    void Header(const std::vector<Figure>&) override
    {
        out_ << "{\n  \"program\": " << JsonString(machine_.program)
             << ",\n  \"version\": " << JsonString(machine_.version)
             << ",\n  \"cpu\": " << JsonString(machine_.cpu)
             << ",\n  \"processors\": " << machine_.processors
             << ",\n  \"os\": " << JsonString(machine_.os)
             << ",\n  \"path\": " << JsonString(choice_.PathName())
             << ",\n  \"engine\": " << JsonString(EngineName(choice_.engine))
             << ",\n  \"runs\": " << options_.repeat << ",\n  \"results\": [" << std::flush;
    }

    void Result(int digits, const Figure& figure, std::optional<double> ratio) override
    {
        out_ << (first_ ? "\n" : ",\n") << "    {\"digits\": " << digits
             << ", \"figure\": " << JsonString(FigureName(figure.kind))
             << ", \"threads\": " << figure.threads << ", \"at_once\": " << figure.atOnce
             << ", \"pinned\": " << figure.pinned << ", \"series\": [";
        for (int row = 0; row < 3; ++row) {
            const std::vector<double>& ends = figure.seriesEnds[row];
            out_ << (row == 0 ? "" : ", ") << "{\"series\": " << JsonString(SeriesNames[row])
                 << ", \"median_ms\": " << FixedPoint(Median(ends), 3)
                 << ", \"min_ms\": " << FixedPoint(Minimum(ends), 3) << "}";
        }
        out_ << "], \"median_ms\": " << FixedPoint(Median(figure.seriesEnds[2]), 3)
             << ", \"min_ms\": " << FixedPoint(Minimum(figure.seriesEnds[2]), 3)
             << ", \"evaluations_per_second\": " << FixedPoint(figure.perSecond, 4)
             << ", \"ms_per_evaluation\": " << FixedPoint(figure.MillisecondsPerEvaluation(), 3)
             << ", \"ratio\": " << (ratio ? FixedPoint(*ratio, 3) : "null")
             << ", \"right\": " << (figure.right ? "true" : "false") << "}" << std::flush;
        first_ = false;
    }

    // Always closed, also after a run that ran out of memory, so that what
    // was measured still parses.
    void End() override { out_ << (first_ ? "]\n}\n" : "\n  ]\n}\n") << std::flush; }

private:
    bool first_ = true;
};

} // namespace

int ProcessorPlacement::ProcessorOf(int worker) const
{
    if (processors.empty())
        return -1;
    return processors[static_cast<std::size_t>(worker) % processors.size()];
}

bool ProcessorPlacement::Pin(int processor) const
{
    return pin && processor >= 0 && pin(processor);
}

int ProcessorPlacement::Current() const
{
    return current ? current() : -1;
}

BenchStatus RunBenchMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err)
{
    std::string_view invalid;
    const std::optional<BenchOptions> parsed = ParseOptions(arguments, invalid);
    if (!parsed) {
        err << InvalidArgumentLine("--bench", invalid) << Usage << std::flush;
        return BenchInvalidArguments;
    }
    const BenchOptions& options = *parsed;
    // A length the engine's arithmetic, or the path asked for, cannot hold
    // exactly is refused before anything runs.
    const std::variant<EvaluationChoice, EvaluationRefusal> chosen
        = ChooseEvaluation(options.evaluation, options.lengths);
    if (const auto* refusal = std::get_if<EvaluationRefusal>(&chosen)) {
        err << RefusalLine("--bench", *refusal) << std::flush;
        return BenchInvalidArguments;
    }
    const EvaluationChoice& choice = std::get<EvaluationChoice>(chosen);
    const SeriesEvaluation evaluate
        = surroundings.evaluate ? surroundings.evaluate : ChosenEvaluation(choice);
    const std::vector<Figure> figures = PlannedFigures(choice, surroundings.machine.processors);

    std::unique_ptr<BenchWriter> writer;
    if (options.format == BenchFormat::Json)
        writer = std::make_unique<JsonWriter>(out, surroundings.machine, options, choice);
    else if (options.format == BenchFormat::Csv)
        writer = std::make_unique<CsvWriter>(out, surroundings.machine, options, choice);
    else
        writer = std::make_unique<TextWriter>(
            out, surroundings.machine, options, choice, surroundings.terminal);
    std::vector<Figure> longest;
    for (const Figure& figure : figures)
        longest.push_back(AtLength(
            figure, *std::max_element(options.lengths.begin(), options.lengths.end()), choice));
    writer->Header(longest);

    // The text on a terminal shows its progress in place; CSV, JSON or text
    // into a file show it on standard error when that is a terminal.
    const bool progressInPlace = options.format == BenchFormat::Text && surroundings.terminal;
    std::size_t progressWidth = 0;
    const auto clearProgress = [&] {
        if (progressWidth > 0)
            err << "\r" << std::string(progressWidth, ' ') << "\r" << std::flush;
        progressWidth = 0;
    };

    bool allRight = true;
    for (const int digits : options.lengths) {
        std::vector<Figure> measured;
        for (const Figure& figure : figures)
            measured.push_back(AtLength(figure, digits, choice));
        for (Figure& figure : measured) {
            const auto progress = [&](int round) {
                if (progressInPlace || !surroundings.errorTerminal) {
                    writer->Progress(digits, figure, round);
                    return;
                }
                const std::string line = ProgressText(digits, figure, round, options.repeat);
                err << "\r" << line << std::flush;
                progressWidth = line.size();
            };
            if (!Measure(digits, options.repeat, choice.engine, surroundings, evaluate, figure,
                    progress)) {
                clearProgress();
                writer->End();
                err << digits << " 桁: メモリが足りません (out of memory)。\n" << std::flush;
                return BenchWrong;
            }
            writer->Result(digits, figure, RatioToOneThread(figure, measured));
            allRight = allRight && figure.right;
        }
    }
    clearProgress();
    writer->End();
    if (!allRight) {
        err << WrongDigitsWarning << std::flush;
        return BenchWrong;
    }
    return BenchRight;
}
