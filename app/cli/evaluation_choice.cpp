#include "app/cli/evaluation_choice.h"

#include "pi/series_bounds.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <memory>

const char* EngineName(Engine engine)
{
    switch (engine) {
    case Engine::Plain:
        return "plain";
    default:
        return "fast";
    }
}

std::optional<Engine> EngineNamed(std::string_view name)
{
    for (const Engine engine : { Engine::Fast, Engine::Plain }) {
        if (name == EngineName(engine))
            return engine;
    }
    return std::nullopt;
}

const int PlainLongestLength = LongestLengthWithin(MaxDivisor);

const char* EvaluationChoice::PathName() const
{
    return engine == Engine::Plain ? "limbs" : FastPathName(path);
}

int EvaluationChoice::ThreadsAt(int digits, int requested) const
{
    if (engine == Engine::Plain)
        return 1;
    return FastSeriesThreads(requested != 0 ? requested : threads, SeriesLastIndex(digits));
}

std::variant<EvaluationChoice, EvaluationRefusal> ChooseEvaluation(
    const EvaluationRequest& request, const std::vector<int>& lengths)
{
    for (const int digits : lengths) {
        switch (request.engine) {
        case Engine::Plain:
            if (digits > PlainLongestLength)
                return EvaluationRefusal { EvaluationRefusal::PlainTooLong, request.path, digits };
            break;
        default:
            if (request.path == FastPath::Automatic)
                break;
            if (!FastPathAvailable(request.path))
                return EvaluationRefusal { EvaluationRefusal::PathMissing, request.path, digits };
            if (!FastPathHolds(request.path, SeriesLastIndex(digits)))
                return EvaluationRefusal { EvaluationRefusal::PathTooNarrow, request.path, digits };
        }
    }
    // The path that runs at the longest length, which every shorter one
    // holds too.
    const int longest = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
    return EvaluationChoice { request.engine,
        ResolveFastPath(request.path, longest > 0 ? SeriesLastIndex(longest) : 0),
        request.threads };
}

std::string RefusalLine(std::string_view mode, const EvaluationRefusal& refusal)
{
    const std::string program
        = mode.empty() ? "nobelune-cli: " : "nobelune-cli " + std::string(mode) + ": ";
    const std::string name = FastPathName(refusal.path);
    const std::string digits = std::to_string(refusal.digits);
    switch (refusal.reason) {
    case EvaluationRefusal::PathMissing:
        return program + "このプロセッサには --path " + name
            + " がありません (this processor has no " + name + " path)\n";
    case EvaluationRefusal::PathTooNarrow:
        return program + "--path " + name + " の語では " + digits
            + " 桁を正確に計算できません (the words of the " + name + " path do not hold " + digits
            + " decimals exactly)\n";
    default:
        return program + "--engine plain の 32 ビットの演算は " + std::to_string(PlainLongestLength)
            + " 桁までです (the plain evaluation's 32-bit limbs hold up to "
            + std::to_string(PlainLongestLength) + " decimals): \"" + digits + "\"\n";
    }
}

bool AllocateEngineArrays(Engine engine, int digits, SeriesArrays& arrays)
{
    switch (engine) {
    case Engine::Plain:
        return AllocateSeriesArrays(digits, arrays);
    default:
        return AllocateFastSeriesArrays(digits, arrays);
    }
}

namespace {

SeriesOutcome EvaluatePlain(SeriesArrays& arrays, const RowDoneCallback& rowDone)
{
    for (int row = 0; row < 3; ++row) {
        EvaluateArctanSeries(arrays.n, GaussSeries[row], arrays.power, arrays.term, arrays.sum);
        if (rowDone)
            rowDone(row);
    }
    return SeriesOutcome::Done;
}

} // namespace

SeriesEvaluation ChosenEvaluation(const EvaluationChoice& choice, ProgressCallback progress)
{
    switch (choice.engine) {
    case Engine::Plain:
        return [](SeriesArrays& arrays, const RowDoneCallback& rowDone, int) {
            return EvaluatePlain(arrays, rowDone);
        };
    default:
        // The threads of one evaluation serve the next: the evaluations that a
        // figure repeats measure the series, not the start of threads.
        // Evaluations of one thread touch none of the kept threads, so that
        // --stress runs them on every processor at once.
        return [path = choice.path, progress = std::move(progress),
                   workers = std::make_shared<WorkerThreads>()](
                   SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
            FastSeriesOptions options;
            options.threads = threads;
            options.path = path;
            options.workers = workers.get();
            options.progress = progress;
            return RunGaussSeries(arrays, rowDone, options);
        };
    }
}
