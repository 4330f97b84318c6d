// One timed evaluation of pi, checked against the digest of its length: what
// --bench repeats and --stress runs on every processor.
#pragma once

#include "pi/fast_series.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// The evaluation a run times, into arrays.sum (zero on entry) on `threads`
// threads, calling rowDone after each of the three series; false when memory
// runs out. The engine's own evaluation unless a test puts a faulty one in
// its place.
using BenchEvaluation
    = std::function<bool(SeriesArrays& arrays, const RowDoneCallback& rowDone, int threads)>;

enum class BenchEngine {
    Fast, // EvaluateGaussSeries on the processor's fastest path, 1 to 256 threads
    Plain, // EvaluateArctanSeries on the three rows, three passes per term, one thread
};

// "fast" or "plain".
const char* BenchEngineName(BenchEngine engine);

// The arithmetic the engine runs: the fast path's name (`path`, or for
// Automatic the fastest the processor has), "limbs" for the plain evaluation.
const char* BenchPathName(BenchEngine engine, FastPath path = FastPath::Automatic);

// The longest length the plain evaluation holds: its divisors stay within
// the limb operations' MaxDivisor (about 270,000 decimals).
extern const int PlainLongestLength;

// The engine's evaluation; the fast one on `path` (Automatic: the fastest
// path the processor has that holds the length). With `stop`, which must
// outlive it, a fast evaluation under way stops between its passes once
// `stop` is set, and returns false (the plain one runs to its end).
BenchEvaluation EngineEvaluation(BenchEngine engine, FastPath path = FastPath::Automatic,
    const std::atomic<bool>* stop = nullptr);

// The arrays and the text buffer of one length, kept for as many runs as
// wanted.
class EvaluationRun {
public:
    struct Outcome {
        bool done = false; // false: memory ran out
        bool right = false; // the decimals have the length's digest
        // Milliseconds from the start to the end of each series; the third is
        // the whole evaluation.
        std::array<double, 3> seriesEnds {};
    };

    EvaluationRun() = default;
    ~EvaluationRun();
    EvaluationRun(const EvaluationRun&) = delete;
    EvaluationRun& operator=(const EvaluationRun&) = delete;

    // For `digits`, one of the lengths with a known digest (for the plain
    // engine, up to PlainLongestLength); false when memory runs out.
    bool Allocate(int digits, BenchEngine engine);

    // One evaluation from a zero sum, timed and checked; not done when memory
    // or a thread of the evaluation's is refused.
    Outcome Run(const BenchEvaluation& evaluate, int threads);

private:
    int digits_ = 0;
    SeriesArrays arrays_;
    std::unique_ptr<char[]> text_;
};
