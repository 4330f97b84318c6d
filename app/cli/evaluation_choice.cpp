/*
 * Settles which engine, arithmetic path and thread count compute pi for a console run, and builds
 * the callable that does it. ChooseEvaluation checks a request against its lengths and yields a
 * choice or a refusal, which RefusalLine puts into words; ChosenEvaluation turns a choice into a
 * function over the arrays that AllocateEngineArrays has prepared. Automatic may survive in the
 * choice and is then settled length by length in EngineAtIndex, so that names, memory estimates
 * and the evaluation itself follow one rule.
 */
#include "app/cli/evaluation_choice.h"

#include "pi/series_bounds.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <cstdio>
#include <memory>

// Differs from EvaluationName for Fast alone, which is "fast" here and "series" there, so the two
// cannot stand in for each other in a report.
const char* EngineName(Engine engine)
{
    // The series keep the name the reports have always given them.
    return engine == Engine::Fast ? "fast" : EvaluationName(engine);
}

const char* EvaluationName(Engine engine)
{
    switch (engine) {
    case Engine::Plain:
        return "plain";
    case Engine::Split:
        return "split";
    case Engine::Automatic:
        return "automatic";
    default:
        return "series";
    }
}

std::optional<Engine> EngineNamed(std::string_view name)
{
    // Tested apart from the loop, because EvaluationName gives Fast as "series" and would not
    // match this name.
    if (name == "fast")
        return Engine::Fast;
    // Automatic is left out, so the word "automatic" names no engine here and gives nothing.
    for (const Engine engine : { Engine::Fast, Engine::Split, Engine::Plain }) {
        if (name == EvaluationName(engine))
            return engine;
    }
    return std::nullopt;
}

// Derived from MaxDivisor, so the limit and the refusal text that quotes it move together. The
// header's extern declaration gives this const external linkage; without it the name would be
// local to one translation unit.
const int PlainLongestLength = LongestLengthWithin(MaxDivisor);

// The thread count is ignored, so the answers for one and for two threads are equal; EngineText
// and ChooseEvaluation compare them and still work if they come to differ.
int SplitCrossoverDigits(int)
{
    // Measured with --bench on the 8-processor development machine
    // (docs/performance.md): the two are even at 100,000 decimals on one
    // thread and on eight, and the splitting is faster from the first long
    // length on, 200,000, on any number of threads.
    return 200'000;
}

Engine EngineAtIndex(Engine engine, int n, int threads)
{
    if (engine != Engine::Automatic)
        return engine;
    // Tested before the crossover, so these lengths stay with the series whatever
    // SplitCrossoverDigits returns.
    if (n <= SeriesLastIndex(LongestLength))
        return Engine::Fast;
    if (n > SeriesLastIndex(LongestSeriesLength))
        return Engine::Split;
    // The crossover is turned into an index so that both sides are in the same unit; at exactly
    // 200,000 decimals the two are equal and >= gives Split.
    return n >= SplitLastIndex(SplitCrossoverDigits(threads)) ? Engine::Split : Engine::Fast;
}

std::uint64_t EngineMemoryBytes(Engine engine, int digits, int threads)
{
    const int n = SplitLastIndex(digits);
    // The thread count is resolved before the crossover is asked. An explicit Fast or Plain comes
    // back unchanged and gives 0, as does Automatic where it settles on the series.
    if (EngineAtIndex(engine, n, FastSeriesThreads(threads, n)) != Engine::Split)
        return 0;
    return SplitSeriesPeakBytes(n);
}

const char* EvaluationChoice::PathName() const
{
    switch (engine) {
    case Engine::Plain:
        return "limbs";
    case Engine::Split:
        return "gmp";
    default:
        return FastPathName(path);
    }
}

Engine EvaluationChoice::EngineAt(int digits, int threads) const
{
    return EngineAtIndex(engine, SplitLastIndex(digits), threads);
}

const char* EvaluationChoice::PathNameAt(int digits, int threads) const
{
    // Works on a copy, so the choice itself keeps Automatic for its other lengths. With the engine
    // settled, PathName answers "gmp" for a length that goes to the splitting instead of the
    // series' path.
    EvaluationChoice resolved = *this;
    resolved.engine = EngineAt(digits, threads);
    return resolved.PathName();
}

int EvaluationChoice::ThreadsAt(int digits, int requested) const
{
    if (engine == Engine::Plain)
        return 1;
    // A nonzero `requested` wins over the choice's own `threads`: with 4 stored, a request of 2
    // asks for 2 and a request of 0 asks for 4.
    return FastSeriesThreads(requested != 0 ? requested : threads, SplitLastIndex(digits));
}

std::variant<EvaluationChoice, EvaluationRefusal> ChooseEvaluation(
    const EvaluationRequest& request, const std::vector<int>& lengths)
{
    // The longest length the series could be given: 20,000, 50,000 and 10,000 leave 50,000. It
    // stays 0 when Plain or Split is asked for or when every length is beyond the series, and the
    // path is then resolved at index 0.
    int longestSeries = 0;
    for (const int digits : lengths) {
        switch (request.engine) {
        case Engine::Plain:
            if (digits > PlainLongestLength)
                return EvaluationRefusal { EvaluationRefusal::PlainTooLong, request.path, digits };
            break;
        case Engine::Split:
            break;
        default:
            if (digits > LongestSeriesLength) {
                // An explicit Fast cannot go on, but Automatic hands such a length to the
                // splitting. The break leaves the switch before the length is counted or the path
                // is checked against it.
                if (request.engine == Engine::Fast)
                    return EvaluationRefusal { EvaluationRefusal::SeriesTooLong, request.path,
                        digits };
                break;
            }
            longestSeries = std::max(longestSeries, digits);
            // A path left to the program needs no check here, since ResolveFastPath picks one
            // after the loop; only a path named by the user can be refused.
            if (request.path == FastPath::Automatic)
                break;
            if (!FastPathAvailable(request.path))
                return EvaluationRefusal { EvaluationRefusal::PathMissing, request.path, digits };
            // Availability is tested first, so a path the processor lacks is reported as missing,
            // not as too narrow. Under Automatic a named path must hold even those lengths up to
            // LongestSeriesLength that the splitting will take.
            if (!FastPathHolds(request.path, SeriesLastIndex(digits)))
                return EvaluationRefusal { EvaluationRefusal::PathTooNarrow, request.path, digits };
        }
    }
    // The automatic choice where no length reaches the crossover on any
    // number of threads: the series, named as such.
    Engine engine = request.engine;
    // Taking the smaller of the two crossovers keeps Automatic as soon as either thread count
    // could reach the splitting. A longest length of 100,000 becomes Fast, while one of 200,000
    // keeps Automatic.
    if (engine == Engine::Automatic && std::all_of(lengths.begin(), lengths.end(), [](int digits) {
            return digits < std::min(SplitCrossoverDigits(1), SplitCrossoverDigits(2));
        }))
        engine = Engine::Fast;
    // The path that runs at the longest length of the series, which every
    // shorter one holds too.
    return EvaluationChoice { engine,
        ResolveFastPath(request.path, longestSeries > 0 ? SeriesLastIndex(longestSeries) : 0),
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
    case EvaluationRefusal::SeriesTooLong:
        return program + "--engine series は " + std::to_string(LongestSeriesLength)
            + " 桁までです。それより長い桁数は --engine split で計算します (the series compute up "
              "to "
            + std::to_string(LongestSeriesLength)
            + " decimals; longer lengths take --engine split): \"" + digits + "\"\n";
    // PlainTooLong is the one reason that arrives here.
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
        // Split shares the series' arrays up to LongestSeriesLength, so under Automatic one
        // allocation serves whichever engine is picked.
        if (digits <= LongestSeriesLength)
            return AllocateFastSeriesArrays(digits, arrays);
        // Beyond the series: the splitting's own guard limbs.
        return AllocateSumArray(SplitLastIndex(digits), arrays);
    }
}

namespace {

// Bytes as the memory refusal says them: "2.4 GB".
std::string Gigabytes(std::uint64_t bytes)
{
    // Even the largest 64-bit count, about 18446744073.7 GB, fits these 32 characters. A gigabyte
    // is 10^9 bytes here, so 1,500,000,000 gives "1.5 GB".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

} // namespace

std::string MemoryRefusalLine(
    std::string_view mode, int digits, std::uint64_t needed, std::uint64_t machine)
{
    const std::string program
        = mode.empty() ? "nobelune-cli: " : "nobelune-cli " + std::string(mode) + ": ";
    return program + std::to_string(digits) + " 桁の計算には約 " + Gigabytes(needed)
        + " のメモリが要りますが、このマシンには " + Gigabytes(machine) + " しかありません ("
        + std::to_string(digits) + " decimals need about " + Gigabytes(needed)
        + " of memory; this machine has " + Gigabytes(machine) + ")\n";
}

namespace {

SeriesOutcome EvaluatePlain(SeriesArrays& arrays, const RowDoneCallback& rowDone)
{
    for (int row = 0; row < 3; ++row) {
        // All three rows are given the same sum, which is why it must be zero before the first row
        // and must not be cleared between rows.
        EvaluateArctanSeries(arrays.n, GaussSeries[row], arrays.power, arrays.term, arrays.sum);
        if (rowDone)
            rowDone(row);
    }
    return SeriesOutcome::Done;
}

} // namespace

SeriesEvaluation ChosenEvaluation(const EvaluationChoice& choice, ProgressCallback progress,
    SplitProgressCallback splitProgress, std::function<void()> outOfMemory)
{
    switch (choice.engine) {
    case Engine::Plain:
        // The thread count is dropped and `progress` is not captured, so this evaluation cannot be
        // stopped part way.
        return [](SeriesArrays& arrays, const RowDoneCallback& rowDone, int) {
            return EvaluatePlain(arrays, rowDone);
        };
    case Engine::Automatic: {
        // Each length by the engine that is faster for it, on the threads
        // it runs on; the two keep their threads apart.
        EvaluationChoice series = choice;
        // Each copy names a concrete engine, so the recursive calls below end after one level. The
        // series gets no splitting callbacks.
        series.engine = Engine::Fast;
        EvaluationChoice split = choice;
        split.engine = Engine::Split;
        return [engine = choice.engine, bySeries = ChosenEvaluation(series, progress),
                   bySplit = ChosenEvaluation(split, progress, splitProgress, outOfMemory)](
                   SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
            // Only the question of which engine is faster uses the resolved count; the engine
            // picked is passed `threads` as it was asked for.
            const int resolved = FastSeriesThreads(threads, arrays.n);
            return EngineAtIndex(engine, arrays.n, resolved) == Engine::Split
                ? bySplit(arrays, rowDone, threads)
                : bySeries(arrays, rowDone, threads);
        };
    }
    case Engine::Split:
        // std::function needs a target that can be copied, and the shared pointer makes every copy
        // of this evaluation use the same WorkerThreads.
        return
            [progress = std::move(progress), splitProgress = std::move(splitProgress),
                outOfMemory = std::move(outOfMemory), workers = std::make_shared<WorkerThreads>()](
                SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
                SplitSeriesOptions options;
                options.threads = threads;
                options.workers = workers.get();
                options.outOfMemory = outOfMemory;
                if (splitProgress) {
                    options.progress = splitProgress;
                } else if (progress) {
                    // Adapts the splitting's report to the general callback: only shareDone is
                    // carried over, and the callback's answer is passed back. Capturing by
                    // reference is enough, because `progress` belongs to the enclosing closure and
                    // `options` ends with the call.
                    options.progress = [&progress](const SplitProgress& split) {
                        SeriesProgress series;
                        series.shareDone = split.shareDone;
                        return progress(series);
                    };
                }
                return RunSplitSeries(arrays, rowDone, options);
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
