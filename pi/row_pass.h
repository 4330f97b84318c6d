// What a pass of a row is told, on every path, and the zero-limb tests that
// every path makes after each term exactly as the limb version does.
#pragma once

#include "bignum/fast_words.h"
#include "pi/gauss_series.h"
#include "pi/row_pipeline.h"

#include <vector>

// Where the thread of a pass finds the rest of its row.
struct RowPass {
    const GaussRow& row;
    row_pipeline::RowPipeline& pipeline;
    // The pass's number in its row, and where the row stands before it.
    int pass = 0;
    row_pipeline::RowState before;
    // Whether other threads run passes of this row at the same time: then the
    // pass publishes its tests as soon as its head is done and runs in blocks
    // of words behind the pass before.
    bool pipelined = false;
    // The threads that take passes of the row (row_scheduler::FollowAtLead).
    int threadsInRow = 1;
};

// The zero-limb tests after a term, on that term's power, where word(w)
// gives the power's word w in `layout`: the same tests, in the same order,
// at the same limbs as the limb version makes. The term's start index goes
// to `starts` (when given) and the moves into `state`.
template <class WordAt>
void ZeroLimbTests(const GaussRow& row, const fast_words::WordLayout& layout,
    std::vector<int>* starts, row_pipeline::RowState& state, const WordAt& word)
{
    const int n = layout.n;
    int& k = state.k;
    if (starts != nullptr)
        starts->push_back(k);
    if (k <= n && layout.LeadingLimbIsZero(k, word))
        ++k;
    if (row.zeroLimbTests == 2 && k <= n && layout.LeadingLimbIsZero(k, word)) {
        ++k;
        ++state.stats.secondTestMoves;
    }
}
