// The vector paths of the fast series: one row of GaussSeries evaluated in
// passes over words of 15 digits (AVX-512, AVX2) or 10 digits (IFMA) held in
// doubles (bignum/double_words.h).
//
// A pass computes L consecutive terms j .. j+L-1 in one sweep over the words,
// as a wavefront: term j + t works one word behind term j + t - 1 and takes
// that term's power quotient as its dividend, so the power of term j + L - 1
// leaves the wavefront in order, and goes back into the power buffer in
// place. The partial sums travel with the wavefront term to term, each term
// adding or subtracting its own, and leave it complete after the last term.
// A pass of V vectors puts term j + t in lane t / V of vector t % V
// (LanePosition): the dividend of a term then comes from the same lane of the
// vector before, and only one vector a step shifts its lanes. Every lane
// divides from the pass's first word: a lane whose start index lies further
// on divides only zero words there, which leaves the same quotients and
// remainders.
//
// The start indices are found after the first words of a pass (its head):
// each lane's power there is kept, and the zero-limb tests of the limb
// version are made on it, term by term. A pass of L terms runs only while the
// row cannot end inside it (k + tests * L < n); the end of a row is run in
// passes of one pair, tested after each pair as the limb version tests.
//
// Two terms a lane. Truncating twice is truncating once by the product:
// floor(floor(P / a) / b) = floor(P / (a b)). So a lane can take the power P
// of term k to that of term k + 2 in one division by x^4, make term k as
// floor(P / (x^2 (2k + 1))) and term k + 1 from the new power as usual: three
// divisions for two terms where four were, while x^4 and x^2 (2k + 1) stay
// within the long words' bound (bignum/double_words.h; the start of rows 1
// and 2). The power of term k, floor(P / x^2), is needed only for its
// zero-limb tests, and only its first words: those are divided out of the
// first words of P.
//
// The passes of a row can run on several threads at once, each a block of
// words behind the pass before (pi/row_scheduler.h): each thread has its own
// workspace and sum, and the row's power is shared; a thread can run a few
// consecutive passes at once, taking turns.
#pragma once

#include "pi/gauss_series.h"
#include "pi/row_pass.h"
#include "pi/row_pipeline.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace wavefront {

// A divisor d with the constants of its division step in words of B = 10^10
// or 10^15 (bignum/double_words.h).
struct DivisorConstants {
    double divisor = 0;
    double inverse = 0; // RN(1 / d)
    double halfInverse = 0; // inverse / 2, exact
    double upInverse = 0; // RU(1 / d)
    double split = 0; // floor(B / d), for 15-digit words
    double rest = 0; // B mod d, for 15-digit words
};

// The alignment of the buffers of which the kernels load and store whole
// vectors (a pass's values, head and divisors' constants): the widest
// vector's, 64 bytes, which is also a cache line, so that no vector of them
// straddles two lines.
inline constexpr std::size_t BufferAlignment = 64;

// Doubles aligned to BufferAlignment.
struct AlignedFree {
    void operator()(double* doubles) const;
};
using AlignedDoubles = std::unique_ptr<double[], AlignedFree>;

// `count` doubles aligned to BufferAlignment, all zero; null when memory
// runs out.
AlignedDoubles AllocateAligned(std::size_t count);

// Whether `doubles` lies at a multiple of BufferAlignment.
inline bool IsAligned(const void* doubles)
{
    return reinterpret_cast<std::uintptr_t>(doubles) % BufferAlignment == 0;
}

// One pass as the kernels see it: words of 10 or 15 digits in doubles
// (bignum/double_words.h). The power and sum buffers hold the words
// from..end-1 and at least L - 1 zero words after `end`; the sum is in
// doubles (`sum`) for 10 digits and in 64-bit integers (`longSum`) for 15.
struct PassSetup {
    double* power = nullptr;
    double* sum = nullptr;
    std::int64_t* longSum = nullptr;
    int from = 0;
    int end = 0;
    // The power's divisor: the row's x^2, or x^4 for two terms a lane.
    DivisorConstants powerDivisor;
    // Per lane, in the order of LanePosition, the constants of the term's
    // divisor, field by field (as DivisorConstants). The even terms of a pass
    // add, the odd ones subtract.
    const double* divisor = nullptr;
    const double* inverse = nullptr;
    const double* halfInverse = nullptr;
    const double* upInverse = nullptr;
    const double* split = nullptr;
    const double* rest = nullptr;
    // The power quotients of every lane for the first headSteps steps:
    // head[s * L + LanePosition(t)] for term t.
    double* head = nullptr;
    int headSteps = 0;
    // On the threads of a pipeline: called before the first step and after
    // every block of steps with the steps made so far (all of them after the
    // last), it releases the words the pass has finished, waits for the words
    // the next block reads, and returns the step up to which the pass may
    // go on. Null: the pass runs in one go.
    // A stop at the steps made leaves the pass there: it keeps its values in
    // `state` and returns, to be called again with `resume` at that step.
    // `state`, `head` and the divisors' constants lie at multiples of
    // BufferAlignment (the kernels keep their vectors' values in `state`
    // throughout).
    int (*sync)(void* context, int stepsMade) = nullptr;
    void* syncContext = nullptr;
    static constexpr int StateDoubles = 512;
    double* state = nullptr;
    int resume = 0;
    // Where the kernel tells, at its start, where its frame fell (FrameOffset,
    // system/aligned_call.h); null: it does not.
    unsigned* frameOffset = nullptr;
};

// The kernels of one path: a pass of `lanes` terms in `vectors` vectors and
// a pass of one pair (two vectors of one lane), on words of `digits` digits;
// and where the path has it, a pass of `twoTermLanes` lanes in
// `twoTermVectors` vectors that each make two terms (pi/wavefront_row.cpp).
struct Kernels {
    int lanes = 0;
    int vectors = 0;
    int digits = 0;
    void (*pass)(const PassSetup&) = nullptr;
    void (*pair)(const PassSetup&) = nullptr;
    int twoTermLanes = 0;
    int twoTermVectors = 0;
    void (*twoTermPass)(const PassSetup&) = nullptr;
};

// Where term t (0 <= t < lanes) of a pass of `lanes` terms in `vectors`
// vectors sits: lane t / vectors of vector t % vectors, each vector of
// lanes / vectors lanes.
constexpr int LanePosition(int t, int lanes, int vectors)
{
    return t % vectors * (lanes / vectors) + t / vectors;
}
static_assert(LanePosition(0, 2, 2) == 0 && LanePosition(1, 2, 2) == 1);

extern const Kernels Avx2Kernels;
extern const Kernels Avx512Kernels;
extern const Kernels IfmaKernels;

// Whether a row with last index n and divisor x^2 stays within the bound of
// the deferred carries of a double sum word (bignum/double_words.h): the
// bound of the 10-digit words; the integer sums of 15-digit words are brought
// into range as a row goes.
bool RowFits(int n, int divisor);

// The power of one row in the words of a path's kernels, with L - 1 zero
// words after the last: the buffer that the passes of the row share.
struct RowPower {
    // False, with nothing allocated, when memory runs out.
    bool Allocate(int lastIndex, const Kernels& kernels);

    int words = 0;
    std::unique_ptr<double[]> power;
};

// One thread's working memory for the passes of one n and one path's
// kernels: its own sum of the terms it computes (with L - 1 zero words after
// the last), the head, the divisors' constants and the kernel's values of
// each pass it runs at once, and for the sums in doubles the words of their
// conversions: about 300 KB
// at 100,000 decimals in 15-digit words. The sum carries over from row to
// row; it holds the thread's terms times `sign`, so that a row that begins by
// subtracting (row 3) is summed as the others are.
struct Workspace {
    static constexpr int MaxLanes = 48;
    // Entries of the divisors' constants a pass takes: two a lane for two
    // terms a lane.
    static constexpr int MaxDivisors = 2 * MaxLanes;
    // False, with nothing allocated, when memory runs out. The sum is zero.
    bool Allocate(int lastIndex, const Kernels& kernels);

    int n = -1;
    int digits = 0;
    int words = 0;
    int lanes = 0;
    // The sum: doubles for 10-digit words, integers for 15.
    std::unique_ptr<double[]> sum;
    std::unique_ptr<std::int64_t[]> longSum;
    int sign = 1;
    // Terms added into the sum words since they were last brought into
    // 0..B-1.
    std::int64_t unnormalized = 0;
    // The passes a thread runs at once, taking turns block by block, and
    // what each has of its own: its head, its divisors' constants and the
    // kernel's values while it is left off.
    static constexpr int MaxPassesAtOnce = 4;
    // Each aligned to BufferAlignment.
    struct PassBuffers {
        AlignedDoubles head;
        AlignedDoubles constants;
        AlignedDoubles state;
    };
    PassBuffers passes[MaxPassesAtOnce];
    // The padding of the stack for each kernel (pass, pair, two terms a
    // lane) that puts its frame at a multiple of FrameAlignment, learnt from
    // its calls on this thread (system/aligned_call.h).
    unsigned framePadding[3] = {};
    // The words of the conversions of a sum in doubles: the sum brought into
    // range.
    std::unique_ptr<std::int64_t[]> total;
};

// A row's power at its start, c * x, into `power` (by the thread of its first
// pass, with its workspace's conversion buffers).
void LoadPower(const GaussRow& row, Workspace& work, RowPower& power);

// A pass of a row on a vector path (RowPass) with the path's kernels and the
// row's power.
struct PassOfRow : RowPass {
    const Kernels& kernels;
    RowPower& power;
};

// Runs `count` consecutive passes of a row from pass.pass on, with the
// thread's workspace `work` (allocated for the row's n and kernels; the row
// must fit, RowFits): on a pipeline they take turns block by block, each
// following the one before on this processor, so that their words stay in
// its caches. Their terms go into the thread's sum; each publishes the row's
// state after it, with the start index of each term, and releases the
// power's words; the row's last pass marks the row done, and the passes
// after it pass the end on. Returns the state after the last pass that ran.
// More than one pass only on a pipeline.
row_pipeline::RowState EvaluatePasses(const PassOfRow& pass, int count, Workspace& work);

// Makes the thread's sum the row's sign: a thread calls it before its first
// pass of every row.
void EnterRow(const GaussRow& row, Workspace& work);

// The thread's terms as one number in the kernels' words, each 0..B-1 (its
// sum times its sign, carried once); the sum is left undefined.
std::int64_t* FinishSum(Workspace& work);

} // namespace wavefront
