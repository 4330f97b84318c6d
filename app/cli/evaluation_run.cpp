#include "app/cli/evaluation_run.h"

#include "pi/pi_digests.h"
#include "pi/render_decimal.h"
#include "pi/series_bounds.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

bool EvaluatePlain(SeriesArrays& arrays, const RowDoneCallback& rowDone)
{
    for (int row = 0; row < 3; ++row) {
        EvaluateArctanSeries(arrays.n, GaussSeries[row], arrays.power, arrays.term, arrays.sum);
        if (rowDone)
            rowDone(row);
    }
    return true;
}

} // namespace

const char* BenchEngineName(BenchEngine engine)
{
    return engine == BenchEngine::Plain ? "plain" : "fast";
}

const char* BenchPathName(BenchEngine engine, FastPath path)
{
    return engine == BenchEngine::Plain ? "limbs" : FastPathName(ResolveFastPath(path));
}

const int PlainLongestLength = LongestLengthWithin(MaxDivisor);

BenchEvaluation EngineEvaluation(BenchEngine engine, FastPath path, const std::atomic<bool>* stop)
{
    if (engine == BenchEngine::Plain)
        return [](SeriesArrays& arrays, const RowDoneCallback& rowDone, int) {
            return EvaluatePlain(arrays, rowDone);
        };
    // The threads of one evaluation serve the next: the evaluations that a
    // figure repeats measure the series, not the start of threads.
    // Evaluations of one thread touch none of the kept threads, so that
    // --stress runs them on every processor at once.
    return [path, stop, workers = std::make_shared<WorkerThreads>()](
               SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads) {
        FastSeriesOptions options;
        options.threads = threads;
        options.path = path;
        options.workers = workers.get();
        if (stop != nullptr)
            options.progress = [stop](const SeriesProgress&) { return !stop->load(); };
        return EvaluateGaussSeries(arrays, rowDone, options);
    };
}

EvaluationRun::~EvaluationRun()
{
    ReleaseSeriesArrays(arrays_);
}

bool EvaluationRun::Allocate(int digits, BenchEngine engine)
{
    ReleaseSeriesArrays(arrays_);
    digits_ = digits;
    const bool allocated = engine == BenchEngine::Plain ? AllocateSeriesArrays(digits, arrays_)
                                                        : AllocateFastSeriesArrays(digits, arrays_);
    if (!allocated)
        return false;
    const int limbCount = digits / DigitsPerLimb + 1;
    text_.reset(new (std::nothrow) char[static_cast<std::size_t>(
        RenderedTextCapacity(limbCount, DigitsPerLimb))]);
    return text_ != nullptr;
}

EvaluationRun::Outcome EvaluationRun::Run(const BenchEvaluation& evaluate, int threads)
{
    Outcome outcome;
    std::fill(arrays_.sum, arrays_.sum + arrays_.n + 1, 0);
    std::array<Clock::time_point, 3> ends {};
    const RowDoneCallback rowDone = [&](int row) { ends[row] = Clock::now(); };
    const Clock::time_point start = Clock::now();
    // The system may refuse the evaluation memory or a thread (a memory or
    // thread limit): that run ran out of memory.
    try {
        outcome.done = evaluate(arrays_, rowDone, threads);
    } catch (const std::bad_alloc&) {
        outcome.done = false;
    } catch (const std::system_error&) {
        outcome.done = false;
    }
    if (!outcome.done)
        return outcome;
    for (int row = 0; row < 3; ++row)
        outcome.seriesEnds[row]
            = std::chrono::duration<double, std::milli>(ends[row] - start).count();
    // "3." and the decimals: the digest covers the decimals.
    const int limbCount = digits_ / DigitsPerLimb + 1;
    RenderDecimal(limbCount, DigitsPerLimb, arrays_.sum, text_.get());
    outcome.right
        = DigitDigest(text_.get() + 2, static_cast<std::size_t>(digits_)) == KnownPiDigest(digits_);
    return outcome;
}
