// The vector paths of the fast series: one row of GaussSeries evaluated in
// passes over words of 10 digits held in doubles (bignum/double_words.h).
//
// A pass computes L consecutive terms j .. j+L-1 in one sweep over the words,
// as a wavefront: lane l works on term j + l one word behind lane l - 1 and
// takes that lane's power quotient as its dividend, so the power of term
// j + L - 1 leaves the last lane in order, and goes back into the power
// buffer in place. The partial sums travel with the wavefront lane to lane,
// each lane adding or subtracting its term, and leave it complete at the last
// lane. Every lane divides from the pass's first word: a lane whose start
// index lies further on divides only zero words there, which leaves the same
// quotients and remainders.
//
// The start indices are found after the first words of a pass (its head):
// each lane's power there is kept, and the zero-limb tests of the limb
// version are made on it, term by term. A pass of L terms runs only while the
// row cannot end inside it (k + tests * L < n); the end of a row is run in
// passes of one pair, tested after each pair as the limb version tests.
//
// Passes can run on several threads: pass p on thread p mod T, each thread a
// little behind the one before, reading the power words as they are written.
// Each thread sums into a row sum of its own; the sums are exact integers and
// are added together at the end of the row.
#pragma once

#include "pi/gauss_series.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wavefront {

// Progress of a pass's output: the power words below `written` are final.
struct WordProgress {
    std::atomic<int> written { 0 };
};

// Waits (spinning, then yielding) until progress.written >= words.
void WaitForWords(const WordProgress& progress, int words);
// Stores `words` as the new progress (release).
void PublishWords(WordProgress& progress, int words);

// One pass as the kernels see it: words of 10 digits in doubles
// (bignum/double_words.h). The power and sum buffers hold the words
// from..end-1 and at least L - 1 zero words after `end`.
struct PassSetup {
    double* power = nullptr;
    double* sum = nullptr;
    int from = 0;
    int end = 0;
    // The row's x^2, its inverse and half inverse.
    double x2 = 0;
    double x2Inverse = 0;
    double x2HalfInverse = 0;
    // Per lane: odd divisor, its inverse and half inverse, and the sign of
    // the term (+1 or -1).
    const double* divisor = nullptr;
    const double* inverse = nullptr;
    const double* halfInverse = nullptr;
    const double* sign = nullptr;
    // The power quotients of every lane for the first headSteps steps:
    // head[s * L + lane]. After that step headDone(context) is called.
    double* head = nullptr;
    int headSteps = 0;
    void (*headDone)(void* context) = nullptr;
    void* context = nullptr;
    // When set, input words are waited for and output words published.
    const WordProgress* input = nullptr;
    WordProgress* output = nullptr;
};

// The kernels of one path: a pass of `lanes` terms and a pass of one pair.
struct Kernels {
    int lanes = 0;
    void (*pass)(const PassSetup&) = nullptr;
    void (*pair)(const PassSetup&) = nullptr;
};

// Steps of a pass between two looks at the input and output progress.
inline constexpr int SyncBlock = 64;

extern const Kernels Avx2Kernels;
extern const Kernels Avx512Kernels;

// Whether a row with last index n stays within the bound of the deferred
// carries of a double sum word.
bool RowFits(int n);

// The working memory of row evaluations for one n, lanes and thread count;
// reused from row to row.
class Workspace {
public:
    static constexpr int MaxThreads = 3;
    static constexpr int MaxLanes = 32;
    // False, with nothing allocated, when memory runs out.
    bool Allocate(int lastIndex, int lanes, int threads);

    int n = -1;
    int words = 0;
    int lanes = 0;
    int threads = 0;
    int headSteps = 0;
    std::unique_ptr<double[]> power;
    std::unique_ptr<double[]> sums[MaxThreads];
    std::unique_ptr<double[]> heads[MaxThreads];
    std::unique_ptr<std::int64_t[]> total;
    std::unique_ptr<Limb[]> limbs;
};

// The calling thread and up to MaxThreads - 1 workers that run one job at a
// time together. A worker that cannot be started leaves the team smaller.
class Team {
public:
    explicit Team(int threads);
    ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    int Size() const { return 1 + static_cast<int>(workers_.size()); }
    // Runs job(0) on the calling thread and job(1 .. Size() - 1) on the
    // workers; returns when all are done.
    void Run(const std::function<void(int member)>& job);

private:
    void Work(int member);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void(int)>* job_ = nullptr;
    long generation_ = 0;
    int running_ = 0;
    bool stopping_ = false;
};

// Runs `row` to its end with `kernels` and adds it into `sum` (limbs 0..n),
// with the effect of EvaluateArctanSeries on the sum; the members of `team`
// (at most work.threads) share the passes. Returns the row's stats;
// `starts`, when given, receives the start index of every term.
SeriesStats EvaluateRow(const Kernels& kernels, int n, const GaussRow& row, Workspace& work,
    LimbArray sum, Team& team, std::vector<int>* starts = nullptr);

} // namespace wavefront
