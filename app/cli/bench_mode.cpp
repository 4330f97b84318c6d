#include "app/cli/bench_mode.h"

#include "app/cli/command_numbers.h"
#include "pi/lengths.h"
#include "pi/pi_digests.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DefaultRepeat = 5;
constexpr int MaxRepeat = 1000;

constexpr std::string_view Usage
    = "使い方 / usage: nobelune-cli --bench [--repeat 回数] [--threads N] [--engine fast|plain]\n"
      "                                    [--format text|csv|json] [桁数 ...]\n"
      "  桁数 / DIGITS: 10000, 20000, … 100000 (既定 / default: all ten)\n"
      "  回数 / R: 1 … 1000 (既定 / default 5)\n"
      "  N: 1 … 3 (plain は 1 のみ / plain: 1 only)\n";

enum class BenchFormat { Text, Csv, Json };

struct BenchOptions {
    int repeat = DefaultRepeat;
    int threads = 0; // 0: one thread and the whole machine
    BenchEngine engine = BenchEngine::Fast;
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
                ? ParseWholeNumber(value, 1, argument == "--repeat" ? MaxRepeat : 3)
                : std::nullopt;
            if (!number)
                return std::nullopt;
            (argument == "--repeat" ? options.repeat : options.threads) = *number;
            ++i;
        } else if (argument == "--engine") {
            if (value != "fast" && value != "plain")
                return std::nullopt;
            options.engine = value == "plain" ? BenchEngine::Plain : BenchEngine::Fast;
            ++i;
        } else if (argument == "--format") {
            if (value != "text" && value != "csv" && value != "json")
                return std::nullopt;
            options.format = value == "csv" ? BenchFormat::Csv
                : value == "json"           ? BenchFormat::Json
                                            : BenchFormat::Text;
            ++i;
        } else {
            const std::optional<int> digits
                = ParseWholeNumber(argument, ShortestLength, LongestLength);
            if (!digits || LengthIndex(*digits) < 0)
                return std::nullopt;
            options.lengths.push_back(*digits);
        }
    }
    if (options.engine == BenchEngine::Plain && options.threads > 1) {
        invalid = "--threads";
        return std::nullopt;
    }
    if (options.lengths.empty()) {
        for (int index = 0; index < LengthCount; ++index)
            options.lengths.push_back(LengthDigits(index));
    }
    return options;
}

enum class FigureKind { OneThread, WholeMachine, Chosen };

const char* FigureName(FigureKind kind)
{
    switch (kind) {
    case FigureKind::OneThread:
        return "one-thread";
    case FigureKind::WholeMachine:
        return "whole-machine";
    default:
        return "threads";
    }
}

// One figure of one length: `atOnce` evaluations on `threads` threads each,
// started together, `repeat` times.
struct Figure {
    FigureKind kind;
    int threads;
    int atOnce;
    std::array<std::vector<double>, 3> seriesEnds; // of every evaluation
    std::vector<double> rounds; // milliseconds until all evaluations of a round ended
    bool right = true;

    double EvaluationsPerSecond() const { return atOnce * 1000.0 / Median(rounds); }
    double MillisecondsPerEvaluation() const { return Median(rounds) / atOnce; }
};

double Minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Starts `work` on a thread of its own in `threads`; false when the system
// refuses the thread.
template <class Work> bool StartThread(std::vector<std::jthread>& threads, Work work)
{
    try {
        threads.emplace_back(std::move(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Measures `figure` for `digits`; false when memory runs out or a thread
// cannot be started. `progress` is
// called before every round with its number (0-based).
bool Measure(int digits, int repeat, BenchEngine engine, const BenchEvaluation& evaluate,
    Figure& figure, const std::function<void(int)>& progress)
{
    std::vector<EvaluationRun> runs(static_cast<std::size_t>(figure.atOnce));
    for (EvaluationRun& run : runs) {
        if (!run.Allocate(digits, engine))
            return false;
    }
    std::vector<EvaluationRun::Outcome> outcomes(runs.size());
    for (int round = 0; round < repeat; ++round) {
        progress(round);
        const Clock::time_point start = Clock::now();
        bool started = true;
        {
            std::vector<std::jthread> others;
            for (std::size_t i = 1; i < runs.size() && started; ++i)
                started = StartThread(
                    others, [&, i] { outcomes[i] = runs[i].Run(evaluate, figure.threads); });
            if (started)
                outcomes[0] = runs[0].Run(evaluate, figure.threads);
        }
        // A thread the system refused (a memory or thread limit): the figure
        // cannot be had, as when memory runs out.
        if (!started)
            return false;
        figure.rounds.push_back(Milliseconds(start, Clock::now()));
        for (const EvaluationRun::Outcome& outcome : outcomes) {
            if (!outcome.done)
                return false;
            for (int row = 0; row < 3; ++row)
                figure.seriesEnds[row].push_back(outcome.seriesEnds[row]);
            figure.right = figure.right && outcome.right;
        }
    }
    return true;
}

std::string ThreadsLabel(const Figure& figure)
{
    return figure.atOnce == 1
        ? std::to_string(figure.threads)
        : std::to_string(figure.threads) + "x" + std::to_string(figure.atOnce);
}

// The ratio of the whole machine's evaluations per second to one thread's;
// nothing for other figures.
std::optional<double> RatioToOneThread(const Figure& figure, const std::vector<Figure>& figures)
{
    if (figure.kind != FigureKind::WholeMachine)
        return std::nullopt;
    for (const Figure& other : figures) {
        if (other.kind == FigureKind::OneThread)
            return figure.EvaluationsPerSecond() / other.EvaluationsPerSecond();
    }
    return std::nullopt;
}

// The length, the figure and the round being measured, for a status line.
std::string ProgressText(int digits, const Figure& figure, int round, int repeat)
{
    char line[96];
    std::snprintf(line, sizeof line, "%8d  %-7s  %d/%d", digits, ThreadsLabel(figure).c_str(),
        round + 1, repeat);
    return line;
}

const char* const SeriesNames[3] = { "1/18", "1/57", "1/239" };

// The three forms. Each gets the header once, then every figure when it has
// been measured, then the end.
class BenchWriter {
public:
    BenchWriter(std::ostream& out, const MachineReport& machine, const BenchOptions& options)
        : out_(out)
        , machine_(machine)
        , options_(options)
    {
    }
    virtual ~BenchWriter() = default;
    virtual void Header(const std::vector<Figure>& figures) = 0;
    virtual void Progress(int, const Figure&, int) { }
    virtual void Result(int digits, const Figure& figure, std::optional<double> ratio) = 0;
    virtual void End() { }

protected:
    std::ostream& out_;
    const MachineReport& machine_;
    const BenchOptions& options_;
};

class TextWriter : public BenchWriter {
public:
    TextWriter(
        std::ostream& out, const MachineReport& machine, const BenchOptions& options, bool terminal)
        : BenchWriter(out, machine, options)
        , terminal_(terminal)
    {
    }

    void Header(const std::vector<Figure>& figures) override
    {
        std::string threads;
        for (const Figure& figure : figures) {
            if (!threads.empty())
                threads += "、";
            threads += figure.kind == FigureKind::WholeMachine
                ? "全体 (whole machine) " + std::to_string(figure.threads) + " スレッド × "
                    + std::to_string(figure.atOnce) + " 計算 (threads × evaluations at once)"
                : std::to_string(figure.threads) + " スレッド (thread"
                    + (figure.threads == 1 ? "" : "s") + ")";
        }
        out_
            << machine_.program << " " << machine_.version << " ベンチマーク (benchmark)\n"
            << MachineFactsText(machine_)
            << FactLine("計算 (engine):",
                   std::string(BenchEngineName(options_.engine)) + " ("
                       + BenchPathName(options_.engine) + ")")
            << FactLine("スレッド (threads):", threads)
            << FactLine("回数 (runs):", std::to_string(options_.repeat))
            << "開始から各級数の終了までのミリ秒、中央値 / 最小。1/239 の終了が全体の時間です。\n"
               "計算/秒は同時に動くすべての計算の毎秒の計算数、ms/計算はそれに当たる一回の時間、\n"
               "比は全体と 1 スレッドの計算/秒の比です。\n"
               "Milliseconds from the start to the end of each series, median / minimum; the end\n"
               "of 1/239 is the whole evaluation. evals/s counts all evaluations running at once,\n"
               "ms/eval is the time per evaluation they amount to, ratio is the whole machine's\n"
               "evals/s over one thread's.\n"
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
        const double perSecond = figure.EvaluationsPerSecond();
        at += std::snprintf(line + at, sizeof line - at,
            perSecond < 100 ? "  %9.3f  %8.3f" : "  %9.1f  %8.3f", perSecond,
            figure.MillisecondsPerEvaluation());
        if (ratio)
            std::snprintf(line + at, sizeof line - at, "  %4.2f", *ratio);
        else
            std::snprintf(line + at, sizeof line - at, "      ");
        out_ << line << "  " << (figure.right ? "正しい (right)" : "誤り (WRONG)") << "\n"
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
        out_ << ",median_ms,min_ms,evaluations_per_second,ms_per_evaluation,ratio,right\n"
             << std::flush;
    }

    void Result(int digits, const Figure& figure, std::optional<double> ratio) override
    {
        out_ << CsvField(machine_.program) << "," << CsvField(machine_.version) << ","
             << CsvField(machine_.cpu) << "," << machine_.processors << "," << CsvField(machine_.os)
             << "," << BenchPathName(options_.engine) << "," << BenchEngineName(options_.engine)
             << "," << options_.repeat << "," << FigureName(figure.kind) << "," << digits << ","
             << figure.threads << "," << figure.atOnce;
        for (const std::vector<double>& ends : figure.seriesEnds)
            out_ << "," << FixedPoint(Median(ends), 3) << "," << FixedPoint(Minimum(ends), 3);
        out_ << "," << FixedPoint(Median(figure.seriesEnds[2]), 3) << ","
             << FixedPoint(Minimum(figure.seriesEnds[2]), 3) << ","
             << FixedPoint(figure.EvaluationsPerSecond(), 4) << ","
             << FixedPoint(figure.MillisecondsPerEvaluation(), 3) << ","
             << (ratio ? FixedPoint(*ratio, 3) : "") << "," << (figure.right ? "true" : "false")
             << "\n"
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
             << ",\n  \"path\": " << JsonString(BenchPathName(options_.engine))
             << ",\n  \"engine\": " << JsonString(BenchEngineName(options_.engine))
             << ",\n  \"runs\": " << options_.repeat << ",\n  \"results\": [" << std::flush;
    }

    void Result(int digits, const Figure& figure, std::optional<double> ratio) override
    {
        out_ << (first_ ? "\n" : ",\n") << "    {\"digits\": " << digits
             << ", \"figure\": " << JsonString(FigureName(figure.kind))
             << ", \"threads\": " << figure.threads << ", \"at_once\": " << figure.atOnce
             << ", \"series\": [";
        for (int row = 0; row < 3; ++row) {
            const std::vector<double>& ends = figure.seriesEnds[row];
            out_ << (row == 0 ? "" : ", ") << "{\"series\": " << JsonString(SeriesNames[row])
                 << ", \"median_ms\": " << FixedPoint(Median(ends), 3)
                 << ", \"min_ms\": " << FixedPoint(Minimum(ends), 3) << "}";
        }
        out_ << "], \"median_ms\": " << FixedPoint(Median(figure.seriesEnds[2]), 3)
             << ", \"min_ms\": " << FixedPoint(Minimum(figure.seriesEnds[2]), 3)
             << ", \"evaluations_per_second\": " << FixedPoint(figure.EvaluationsPerSecond(), 4)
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

MachineSpread WholeMachineSpread(int processors, BenchEngine engine)
{
    processors = std::max(processors, 1);
    if (engine == BenchEngine::Plain)
        return { 1, processors };
    // As many threads per evaluation as the evaluation can use and divide the
    // processors evenly, so that every processor has exactly one thread.
    int threads = std::min(processors, 3);
    while (processors % threads != 0)
        --threads;
    return { threads, processors / threads };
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
    const BenchEvaluation evaluate
        = surroundings.evaluate ? surroundings.evaluate : EngineEvaluation(options.engine);

    std::vector<Figure> figures;
    if (options.threads > 0) {
        figures.push_back({ FigureKind::Chosen, options.threads, 1, {}, {} });
    } else {
        const MachineSpread spread
            = WholeMachineSpread(surroundings.machine.processors, options.engine);
        figures.push_back({ FigureKind::OneThread, 1, 1, {}, {} });
        figures.push_back({ FigureKind::WholeMachine, spread.threads, spread.atOnce, {}, {} });
    }

    std::unique_ptr<BenchWriter> writer;
    if (options.format == BenchFormat::Json)
        writer = std::make_unique<JsonWriter>(out, surroundings.machine, options);
    else if (options.format == BenchFormat::Csv)
        writer = std::make_unique<CsvWriter>(out, surroundings.machine, options);
    else
        writer = std::make_unique<TextWriter>(
            out, surroundings.machine, options, surroundings.terminal);
    writer->Header(figures);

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
        std::vector<Figure> measured = figures;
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
            if (!Measure(digits, options.repeat, options.engine, evaluate, figure, progress)) {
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
