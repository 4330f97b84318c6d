/*
 * Runs an evaluation of pi at one length, times it and checks its decimals against a known digest.
 * Allocate must succeed before Run; Run can then be repeated on the same arrays and text buffer,
 * since it clears the sum itself.
 */
#include "app/cli/evaluation_run.h"

#include "pi/pi_digests.h"
#include "pi/render_decimal.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

EvaluationRun::~EvaluationRun()
{
    ReleaseSeriesArrays(arrays_);
}

bool EvaluationRun::Allocate(int digits, Engine engine)
{
    // Releasing first keeps the old and new arrays from being held together.
    ReleaseSeriesArrays(arrays_);
    digits_ = digits;
    if (!AllocateEngineArrays(engine, digits, arrays_))
        return false;
    const int limbCount = digits / DigitsPerLimb + 1;
    // The nothrow form turns a refusal into a null pointer, so it is reported as false like a
    // refusal of the arrays.
    text_.reset(new (std::nothrow) char[static_cast<std::size_t>(
        RenderedTextCapacity(limbCount, DigitsPerLimb))]);
    return text_ != nullptr;
}

EvaluationRun::Outcome EvaluationRun::Run(const SeriesEvaluation& evaluate, int threads)
{
    Outcome outcome;
    // Cleared before the clock starts, so the times cover the evaluation alone.
    std::fill(arrays_.sum, arrays_.sum + arrays_.n + 1, 0);
    std::array<Clock::time_point, 3> ends {};
    const RowDoneCallback rowDone = [&](int row) { ends[row] = Clock::now(); };
    const Clock::time_point start = Clock::now();
    // The system may refuse the evaluation memory or a thread (a memory or
    // thread limit): that run ran out of memory.
    try {
        outcome.evaluation = evaluate(arrays_, rowDone, threads);
    } catch (const std::bad_alloc&) {
        outcome.evaluation = SeriesOutcome::OutOfMemory;
    } catch (const std::system_error&) {
        outcome.evaluation = SeriesOutcome::OutOfMemory;
    }
    if (!outcome.Done())
        return outcome;
    for (int row = 0; row < 3; ++row)
        outcome.seriesEnds[row]
            = std::chrono::duration<double, std::milli>(ends[row] - start).count();
    // "3." and the decimals: the digest covers the decimals.
    const int limbCount = digits_ / DigitsPerLimb + 1;
    RenderDecimal(limbCount, DigitsPerLimb, arrays_.sum, text_.get());
    // Skips the two characters of "3.".
    outcome.right
        = DigitDigest(text_.get() + 2, static_cast<std::size_t>(digits_)) == KnownPiDigest(digits_);
    return outcome;
}
