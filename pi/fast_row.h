// The portable path of the fast series: one row of GaussSeries in passes of
// a pair of terms over words of 14 digits, narrowed to 13, 12 ... as its
// divisors grow (bignum/fast_words.h), with the same terms, start
// indices and sum as EvaluateArctanSeries. The passes of a row can run on
// several threads, each a block of words behind the pass before
// (pi/row_scheduler.h).
#pragma once

#include "bignum/fast_words.h"
#include "pi/gauss_series.h"
#include "pi/row_pass.h"
#include "pi/row_pipeline.h"

#include <memory>

// The words a divisor takes on this path: the widest, 14 digits down to
// fast_words::NarrowestDigits, whose limit holds it; 0 when none does.
// `wideLimit` is the limit of the 14-digit words (FastRowPass).
int PortableWordDigits(fast_words::Word divisor, fast_words::Word wideLimit);

// The narrowest words `row` takes at last index n (by the bound of its
// terms, pi/series_bounds.h); 0 when the path cannot hold it.
int PortableNarrowestDigits(int n, const GaussRow& row, fast_words::Word wideLimit);

// The power of one row, which the passes of its threads share: enough words
// for the narrowest words of the evaluation.
struct FastRowPower {
    // False, with nothing allocated, when memory runs out.
    bool Allocate(int lastIndex, int narrowestDigits);

    int capacity = 0;
    std::unique_ptr<fast_words::Word[]> power;
};

// One thread's working memory for a fixed n: a copy of the first power of
// each pair (for its zero-limb tests, and the room into which the words are
// regrouped when they narrow) and the thread's own sum with deferred carries
// (its terms of every row, in the words of its last pass). About 1.2 bytes
// per decimal in 14-digit words.
struct FastRowWorkspace {
    // False, with nothing allocated, when memory runs out. The sum is zero.
    bool Allocate(int lastIndex, int narrowestDigits);

    int n = -1;
    int capacity = 0; // words per buffer: enough for the narrowest words
    std::unique_ptr<fast_words::Word[]> firstPower;
    std::unique_ptr<fast_words::SignedWord[]> sum;
    int sumDigits = fast_words::WideDigits;
    // Pairs added into the sum words since they were last brought into
    // 0..B-1.
    std::int64_t unnormalized = 0;
};

// A pass of a row on this path (RowPass) with its words: divisors above
// `wideLimit` (1 to fast_words::LargestDivisor(WideDigits)) are handled in
// narrower words (PortableWordDigits): a row starts in them when its x^2 is
// above the limit and changes over when its odd divisor passes it.
struct FastRowPass : RowPass {
    fast_words::Word wideLimit;
    FastRowPower& power;
};

// A row's power at its start, c * x, in the words its first pass takes.
void LoadFastRowPower(
    const GaussRow& row, fast_words::Word wideLimit, FastRowWorkspace& work, FastRowPower& power);

// Runs one pass (a pair of terms) of a row: its terms go into the thread's
// sum; it publishes the row's state after it to the pipeline, with the start
// index of each term, and releases the power's words; the row's last pass
// marks the row done. Returns the state after the pass.
row_pipeline::RowState EvaluateFastRowPass(const FastRowPass& pass, FastRowWorkspace& work);

// The thread's terms as one number in 14-digit words, each 0..B-1; the sum
// is left undefined.
std::int64_t* FinishFastRowSum(FastRowWorkspace& work);
