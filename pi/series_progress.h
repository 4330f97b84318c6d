// What an evaluation of the series tells its caller while it runs: each row
// as it ends, and how far the whole has come, which may stop it.
#pragma once

#include <array>
#include <functional>

// Called on the calling thread with 0, 1 and 2, in this order, as soon as the
// rows up to that one are all done.
using RowDoneCallback = std::function<void(int row)>;

// How far an evaluation has come, for a progress callback.
struct SeriesProgress {
    // Of the whole work, 0 to 1, estimated from the terms each row has made
    // (a term's work shrinks with the start index, as the rows go).
    double shareDone = 0;
    // Each row's share of its own work; 1 once the row has ended.
    std::array<double, 3> rowShares {};
};

// Called by the evaluation on its calling thread, about every
// ProgressIntervalSeconds; returning false stops the evaluation.
using ProgressCallback = std::function<bool(const SeriesProgress& progress)>;
inline constexpr double ProgressIntervalSeconds = 0.1;
