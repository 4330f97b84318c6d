// What the tests of the fast evaluation share: the reference row and the fast
// row with what they report (stats and the start index of every term), the
// paths, and sums of random limbs.
#pragma once

#include "pi/fast_series.h"
#include "pi/gauss_series.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

inline bool operator==(const SeriesStats& a, const SeriesStats& b)
{
    return a.terms == b.terms && a.finalStart == b.finalStart
        && a.secondTestMoves == b.secondTestMoves;
}

inline void PrintTo(const SeriesStats& s, std::ostream* os)
{
    *os << "{terms " << s.terms << ", final start " << s.finalStart << ", second-test moves "
        << s.secondTestMoves << "}";
}

namespace fast_series_test {

class StartRecorder : public SeriesObserver {
public:
    void OnTerm(int, int start, const Limb*) override { starts.push_back(start); }
    std::vector<int> starts;
};

struct RowRun {
    SeriesStats stats;
    std::vector<int> starts;
};

// The reference: EvaluateArctanSeries on working arrays of its own.
inline RowRun ReferenceRow(int n, const GaussRow& row, Limb* sum)
{
    std::vector<Limb> power(static_cast<std::size_t>(n) + 1, 7);
    std::vector<Limb> term(power.size(), 7);
    StartRecorder recorder;
    RowRun run;
    run.stats = EvaluateArctanSeries(n, row, power.data(), term.data(), sum, &recorder);
    run.starts = std::move(recorder.starts);
    return run;
}

inline RowRun FastRow(int n, const GaussRow& row, Limb* sum, const FastSeriesOptions& options = {},
    const FastSeriesPolicy& policy = {})
{
    RowRun run;
    const std::optional<SeriesStats> stats
        = EvaluateArctanSeriesFast(n, row, sum, options, &run.starts, policy);
    EXPECT_TRUE(stats.has_value()) << "out of memory";
    if (stats)
        run.stats = *stats;
    return run;
}

inline std::vector<Limb> RandomSum(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<Limb> limb(0, LimbBase - 1);
    std::vector<Limb> sum(static_cast<std::size_t>(n) + 1);
    for (Limb& l : sum)
        l = limb(random);
    return sum;
}

inline constexpr FastPath AllPaths[]
    = { FastPath::Portable, FastPath::Avx2, FastPath::Avx512, FastPath::Ifma };

inline std::string PathName(const testing::TestParamInfo<FastPath>& info)
{
    return FastPathName(info.param);
}

// Skips the test on a processor without `path`.
#define SKIP_UNLESS_AVAILABLE(path)                                                                \
    if (!FastPathAvailable(path)) {                                                                \
        GTEST_SKIP() << "this processor has no " << FastPathName(path);                            \
    }

} // namespace fast_series_test
