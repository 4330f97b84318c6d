// One row of GaussSeries evaluated over 13- or 14-digit words, a pair of terms
// per sweep, with the same terms, start indices and sum as EvaluateArctanSeries.
#pragma once

#include "bignum/fast_words.h"
#include "pi/gauss_series.h"

#include <memory>
#include <vector>

// The working memory of one row evaluation for a fixed n: the power, a copy of
// the first power of each pair (for its zero-limb tests), the row's sum with
// deferred carries, and a limb buffer for the conversions. About 2.9 bytes per
// decimal; reused from row to row.
struct FastRowWorkspace {
    // False, with nothing allocated, when memory runs out.
    bool Allocate(int lastIndex);

    int n = -1;
    int capacity = 0; // words per buffer: enough for the narrow words
    std::unique_ptr<fast_words::Word[]> power;
    std::unique_ptr<fast_words::Word[]> firstPower;
    std::unique_ptr<fast_words::SignedWord[]> sum;
    std::unique_ptr<Limb[]> limbs;
};

// Runs `row` to its end and adds it into `sum` (limbs 0..n), with the effect
// of EvaluateArctanSeries(n, row, power, term, sum) on the sum. Divisors above
// `wideLimit` (1 to fast_words::LargestDivisor(WideDigits)) are handled in
// 13-digit words: a row starts in them when its x^2 is above the limit and
// changes over when its odd divisor passes it. `starts`, when given, receives
// the start index that each term's operations used. `work` must be allocated
// for n.
SeriesStats EvaluateRowFast(int n, const GaussRow& row, FastRowWorkspace& work, LimbArray sum,
    fast_words::Word wideLimit, std::vector<int>* starts = nullptr);
