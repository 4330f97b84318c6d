// One timed evaluation of pi, checked against the digest of its length: what
// --bench repeats and --stress runs on every processor.
#pragma once

#include "app/cli/evaluation_choice.h"

#include <array>
#include <memory>

// The arrays and the text buffer of one length, kept for as many runs as
// wanted.
class EvaluationRun {
public:
    struct Outcome {
        // How the evaluation ended: OutOfMemory also when the arrays, memory
        // or a thread of the evaluation's was refused. The rest holds only
        // when it is Done.
        SeriesOutcome evaluation = SeriesOutcome::OutOfMemory;
        bool right = false; // the decimals have the length's digest
        // Milliseconds from the start to the end of each series; the third is
        // the whole evaluation.
        std::array<double, 3> seriesEnds {};

        bool Done() const { return evaluation == SeriesOutcome::Done; }
    };

    EvaluationRun() = default;
    ~EvaluationRun();
    EvaluationRun(const EvaluationRun&) = delete;
    EvaluationRun& operator=(const EvaluationRun&) = delete;

    // For `digits`, one of the lengths with a known digest (for the plain
    // engine, up to PlainLongestLength); false when memory runs out.
    bool Allocate(int digits, Engine engine);

    // One evaluation from a zero sum, timed and checked.
    Outcome Run(const SeriesEvaluation& evaluate, int threads);

private:
    int digits_ = 0;
    SeriesArrays arrays_;
    std::unique_ptr<char[]> text_;
};
