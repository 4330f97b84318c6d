#include "app/cli/bench_mode.h"

#include "app/cli/bench_figures.h"
#include "app/cli/bench_writers.h"
#include "app/cli/mode_options.h"
#include "pi/lengths.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace {

// Where the progress of a figure shows: the text on a terminal in place on
// standard output; CSV, JSON or text into a file on standard error when that
// is a terminal, wiped again before anything else is said there.
class BenchProgress {
public:
    BenchProgress(BenchWriter& writer, const BenchOptions& options,
        const BenchSurroundings& surroundings, std::ostream& err)
        : writer_(writer)
        , repeat_(options.repeat)
        , onError_(surroundings.errorTerminal
              && !(options.format == BenchFormat::Text && surroundings.terminal))
        , err_(err)
    {
    }

    void Show(int digits, const Figure& figure, int round)
    {
        if (!onError_) {
            writer_.Progress(digits, figure, round);
            return;
        }
        const std::string line = ProgressText(digits, figure, round, repeat_);
        err_ << "\r" << line << std::flush;
        width_ = line.size();
    }

    void Clear()
    {
        if (width_ > 0)
            err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
        width_ = 0;
    }

private:
    BenchWriter& writer_;
    const int repeat_;
    const bool onError_;
    std::ostream& err_;
    std::size_t width_ = 0;
};

// Every figure of every length, measured and written as it ends.
BenchStatus MeasureLengths(const BenchOptions& options, const EvaluationChoice& choice,
    const BenchSurroundings& surroundings, BenchWriter& writer, std::ostream& err)
{
    // GMP refused memory in the splitting: it cannot go on, and nothing is
    // written but the report so far, so the run ends as memory running out
    // ends it.
    const auto outOfMemory = [&err] {
        err << "\nnobelune-cli --bench: メモリが足りません (out of memory)。\n" << std::flush;
        std::_Exit(BenchWrong);
    };
    const SeriesEvaluation evaluate = surroundings.evaluate
        ? surroundings.evaluate
        : ChosenEvaluation(choice, {}, {}, outOfMemory);
    const bool beyondSeries
        = *std::max_element(options.lengths.begin(), options.lengths.end()) > LongestSeriesLength;
    const std::vector<Figure> figures
        = PlannedFigures(choice, surroundings.machine.processors, beyondSeries);
    // A length that needs more memory than the machine has is refused before
    // anything runs.
    for (const int digits : options.lengths) {
        for (const Figure& figure : figures) {
            const Figure at = AtLength(figure, digits, choice);
            const std::uint64_t needed = EngineMemoryBytes(choice.engine, digits, at.threads)
                * static_cast<std::uint64_t>(at.atOnce);
            const std::uint64_t machine = surroundings.machine.memory;
            if (needed > 0 && machine > 0 && needed > machine) {
                err << MemoryRefusalLine("--bench", digits, needed, machine) << std::flush;
                return BenchInvalidArguments;
            }
        }
    }
    std::vector<Figure> longest;
    for (const Figure& figure : figures)
        longest.push_back(AtLength(
            figure, *std::max_element(options.lengths.begin(), options.lengths.end()), choice));
    writer.Header(longest);

    BenchProgress progress(writer, options, surroundings, err);
    bool allRight = true;
    for (const int digits : options.lengths) {
        std::vector<Figure> measured;
        for (const Figure& figure : figures)
            measured.push_back(AtLength(figure, digits, choice));
        for (Figure& figure : measured) {
            const auto show = [&](int round) { progress.Show(digits, figure, round); };
            if (!Measure(
                    digits, options.repeat, choice.engine, surroundings, evaluate, figure, show)) {
                progress.Clear();
                writer.End();
                if (figure.threadRefused)
                    err << digits << " 桁: " << ThreadRefusedMessage;
                else
                    err << digits << " 桁: メモリが足りません (out of memory)。\n";
                err << std::flush;
                return BenchWrong;
            }
            writer.Result(digits, figure, RatioToOneThread(figure, measured));
            allRight = allRight && figure.right;
        }
    }
    progress.Clear();
    writer.End();
    if (!allRight) {
        err << WrongDigitsWarning << std::flush;
        return BenchWrong;
    }
    return BenchRight;
}

} // namespace

BenchStatus RunBenchMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err)
{
    const std::optional<BenchOptions> options = ReadBenchOptions(arguments, err);
    if (!options)
        return BenchInvalidArguments;
    // A length the engine's arithmetic, or the path asked for, cannot hold
    // exactly is refused before anything runs.
    const std::variant<EvaluationChoice, EvaluationRefusal> chosen
        = ChooseEvaluation(options->evaluation, options->lengths);
    if (const auto* refusal = std::get_if<EvaluationRefusal>(&chosen)) {
        err << RefusalLine("--bench", *refusal) << std::flush;
        return BenchInvalidArguments;
    }
    const EvaluationChoice& choice = std::get<EvaluationChoice>(chosen);
    const std::unique_ptr<BenchWriter> writer
        = MakeBenchWriter(out, surroundings.machine, *options, choice, surroundings.terminal);
    return MeasureLengths(*options, choice, surroundings, *writer, err);
}
