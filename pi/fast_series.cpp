#include "pi/fast_series.h"

#include "bignum/double_words.h"
#include "pi/fast_row.h"
#include "pi/row_pipeline.h"
#include "pi/series_bounds.h"
#include "pi/wavefront.h"
#include "system/machine_facts.h"
#include "system/worker_threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

// The one place the limit of the 14-digit words is brought into range.
fast_words::Word WideLimit(const FastSeriesOptions& options)
{
    const fast_words::Word largest = fast_words::LargestDivisor(fast_words::WideDigits);
    return options.wideLimit > 0
        ? std::min(static_cast<fast_words::Word>(options.wideLimit), largest)
        : largest;
}

// Below this last limb index (30,000 decimals) more threads save less than
// it costs to start and wake them in a process that has just begun. The
// evaluation alone on a virtual 8-processor machine of the AMD EPYC kind
// (medians, ms; 1, 2, 4, 8 threads): 0.76, 0.82, 0.88, 1.34 at 10,000
// decimals; 2.47, 2.44, 1.78, 2.23 at 20,000; 5.56, 5.22, 3.46, 3.30 at
// 30,000; 14.3, 11.0, 7.2, 6.5 at 50,000.
constexpr int SmallSeriesLimbs = 7500;

} // namespace

int FastSeriesThreads(int requested, int n)
{
    if (requested <= 0)
        requested = n < SmallSeriesLimbs ? 1 : LogicalProcessorCount();
    return std::clamp(requested, 1, MaxFastSeriesThreads);
}

bool AllocateFastSeriesArrays(int digits, SeriesArrays& arrays)
{
    SeriesArrays a;
    a.n = SeriesLastIndex(digits);
    a.sum = AllocateLimbArray(a.n);
    if (a.sum == nullptr)
        return false;
    std::fill(a.sum, a.sum + a.n + 1, 0);
    arrays = a;
    return true;
}

namespace {

using row_pipeline::RowPipeline;
using row_pipeline::RowState;
using row_pipeline::RunPermits;

// Consecutive passes of a row that a thread runs at once by default,
// taking turns block by block, so that the power's words move to another
// processor once for that many passes. With the passes spread over the words
// (row_pipeline::FollowAtLead) one at a time did better on a virtual
// 8-processor machine of the AMD EPYC kind, 8 threads, --bench in turn
// (medians, ms): at 100,000 decimals 10.0, 9.8 and 9.95 against 10.7, 10.6
// and 10.6 with up to four. At 1,000,000 decimals the two are the same
// within the machine's spread (medians of 3: 1.06 to 1.66 s against 1.12 to
// 1.67); at 10,000,000, where a row's power and a thread's sum leave the
// caches, the first 5 % of the work took 5.5, 5.7 and 6.6 s against 6.2,
// 6.1 and 6.8 with four. The passes of a turn are also the fewer threads a
// row near its end keeps busy.
constexpr int DefaultPassesAtOnce = 1;

// The limbs of a row's power left that keep one pass in flight busy: a
// thread takes passes of a row only while it has this many limbs left for
// each pass of its threads. On a virtual 8-processor machine of the AMD EPYC
// kind at 100,000 decimals, 8 threads, four passes at once (medians of 21,
// ms, two series): 11.2 and 11.9 with 200, 11.3 and 12.0 with 400, 11.4 and
// 11.8 with 700; with no limit 13.4 and 13.1 against 11.9 and 11.7 with 400.
constexpr int LimbsPerPassInFlight = 400;

// How much sooner a row must end, with one thread fewer, than another with
// one more, for a thread to move from the one to the other.
constexpr double RebalanceMargin = 1.25;

// The passes of one path as the threads of an evaluation run them: the
// wavefront of the vector paths, or the pairs of the portable one.
class WavefrontPasses {
public:
    using Thread = wavefront::Workspace;
    using Power = wavefront::RowPower;
    explicit WavefrontPasses(const wavefront::Kernels& kernels)
        : kernels_(kernels)
    {
    }
    int Digits() const { return kernels_.digits; }
    bool Allocate(Thread& work, int n) const { return work.Allocate(n, kernels_); }
    bool Allocate(Power& power, int n) const { return power.Allocate(n, kernels_); }
    void Load(const GaussRow& row, Thread& work, Power& power) const
    {
        wavefront::LoadPower(row, work, power);
    }
    void Enter(const GaussRow& row, Thread& work) const { wavefront::EnterRow(row, work); }
    int MostPassesAtOnce() const { return wavefront::Workspace::MaxPassesAtOnce; }
    RowState Passes(const GaussRow& row, Power& power, RowPipeline& pipeline, int pass, int count,
        const RowState& before, bool pipelined, int threadsInRow, Thread& work) const
    {
        return wavefront::EvaluatePasses(
            { kernels_, row, power, pipeline, pass, before, pipelined, threadsInRow }, count, work);
    }
    std::int64_t* Finish(Thread& work) const { return wavefront::FinishSum(work); }

private:
    const wavefront::Kernels& kernels_;
};

class PortablePasses {
public:
    using Thread = FastRowWorkspace;
    using Power = FastRowPower;
    PortablePasses(fast_words::Word wideLimit, int narrowestDigits)
        : wideLimit_(wideLimit)
        , narrowestDigits_(narrowestDigits)
    {
    }
    int Digits() const { return fast_words::WideDigits; }
    bool Allocate(Thread& work, int n) const { return work.Allocate(n, narrowestDigits_); }
    bool Allocate(Power& power, int n) const { return power.Allocate(n, narrowestDigits_); }
    void Load(const GaussRow& row, Thread& work, Power& power) const
    {
        LoadFastRowPower(row, wideLimit_, work, power);
    }
    // The portable sums take the sign of each row as they go.
    void Enter(const GaussRow&, Thread&) const { }
    int MostPassesAtOnce() const { return 1; }
    RowState Passes(const GaussRow& row, Power& power, RowPipeline& pipeline, int pass, int count,
        const RowState& before, bool pipelined, int threadsInRow, Thread& work) const
    {
        assert(count == 1);
        (void)count;
        return EvaluateFastRowPass(
            { row, wideLimit_, power, pipeline, pass, before, pipelined, threadsInRow }, work);
    }
    std::int64_t* Finish(Thread& work) const { return FinishFastRowSum(work); }

private:
    fast_words::Word wideLimit_;
    int narrowestDigits_;
};

// A row's work for a given number of words left, up to a factor that all
// rows share: each term leaves log x^2 more digits of the power zero.
double RowShare(const GaussRow& row)
{
    return 1 / std::log(static_cast<double>(row.divisor));
}

// Passes in a row whose waits blocked, after which a thread leaves an
// evaluation (RunPermits::Retire).
constexpr int RetireAfterBlockedPasses = 3;

// An array of `count` default objects, or null when memory runs out.
template <class T> std::unique_ptr<T[]> MakeArray(int count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// The rows `rows` (up to three) on `threads` threads, added into `sum`, with
// `passes` for the path. The rows run beside each other, each thread taking
// passes of one row until it ends (ChooseRow below); each thread sums its own
// terms, and the sums are added once all rows are done (exact integers, so the
// order of the additions does not matter). The calling thread is one of
// them and reports each row, in order, as soon as it sees it done. At most
// options.processors threads run at once, on options.workers.
template <class Passes>
SeriesOutcome EvaluateRows(const Passes& passes, int n, const GaussRow* rows, int rowCount,
    LimbArray sum, int threads, const FastSeriesOptions& options, const RowDoneCallback& rowDone,
    SeriesStats* stats, std::vector<int>* starts)
{
    using Thread = typename Passes::Thread;
    using Power = typename Passes::Power;
    assert(rowCount >= 1 && rowCount <= 3);
    // All working memory first, so that running out leaves the sum untouched.
    std::unique_ptr<Thread[]> work = MakeArray<Thread>(threads);
    std::unique_ptr<Power[]> powers = MakeArray<Power>(rowCount);
    std::unique_ptr<RowPipeline[]> pipelines = MakeArray<RowPipeline>(rowCount);
    std::unique_ptr<std::int64_t*[]> finished = MakeArray<std::int64_t*>(threads);
    if (!work || !powers || !pipelines || !finished)
        return SeriesOutcome::OutOfMemory;
    for (int t = 0; t < threads; ++t) {
        if (!passes.Allocate(work[t], n))
            return SeriesOutcome::OutOfMemory;
        finished[t] = nullptr;
    }
    const int processors = options.processors > 0 ? options.processors : LogicalProcessorCount();
    const bool pipelined = threads > 1;
    const int passesAtOnce = pipelined
        ? std::clamp(options.passesAtOnce > 0 ? options.passesAtOnce : DefaultPassesAtOnce, 1,
            passes.MostPassesAtOnce())
        : 1;
    for (int r = 0; r < rowCount; ++r) {
        if (!passes.Allocate(powers[r], n) || !pipelines[r].Allocate(threads, passesAtOnce, starts))
            return SeriesOutcome::OutOfMemory;
    }
    std::array<RowState, 3> last;

    // The progress: the terms each row has made so far (the most that any of
    // its passes has published), told about every ProgressIntervalSeconds by
    // the calling thread, between its passes; once the callback asks to
    // stop, no thread takes another pass, and those under way run to their
    // ends, so that no pass waits for one that nobody runs.
    std::array<std::atomic<int>, 3> termsMade {};
    std::array<double, 3> rowTerms {};
    for (int r = 0; r < rowCount; ++r)
        rowTerms[static_cast<std::size_t>(r)]
            = static_cast<double>(series_bounds::RowTermsBound(n, rows[r]));
    std::atomic<bool> stopped { false };
    using ProgressClock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<ProgressClock::duration>(
        std::chrono::duration<double>(ProgressIntervalSeconds));
    ProgressClock::time_point nextProgress = ProgressClock::now() + interval;
    const auto tellProgress = [&] {
        if (!options.progress || ProgressClock::now() < nextProgress)
            return;
        SeriesProgress report;
        double done = 0;
        double whole = 0;
        for (int r = 0; r < rowCount; ++r) {
            const auto i = static_cast<std::size_t>(r);
            // A term's work is the words from its start index on, which
            // shrink about evenly from term to term.
            const double left = std::max(0.0, 1 - termsMade[i].load() / rowTerms[i]);
            report.rowShares[i] = pipelines[r].Done() ? 1.0 : 1 - left * left;
            done += rowTerms[i] * report.rowShares[i];
            whole += rowTerms[i];
        }
        report.shareDone = whole > 0 ? done / whole : 1;
        if (!options.progress(report))
            stopped.store(true);
        nextProgress = ProgressClock::now() + interval;
    };

    int reported = 0;
    // Reports, on the calling thread, every row whose predecessors are done.
    const auto reportReady = [&] {
        while (reported < rowCount && pipelines[reported].Done()) {
            if (rowDone)
                rowDone(reported);
            ++reported;
        }
    };
    RunPermits permits(processors);
    // Which row a thread takes its passes from: the one with the most work
    // left for the threads already in it (and one more), so that the rows
    // run beside each other and end at about the same time. A row's work
    // left is about the square of its words left (each pass is shorter by
    // the words its terms leave zero) over log x^2 (the words they leave),
    // times what a pass takes for each limb, as measured in the row so far
    // (the rows' kernels differ), once every row has run a pass.
    // And a row takes no more threads than its words left keep busy, for a
    // pass follows the one before a block of words behind it: as a row
    // nears its end, threads leave it for another row, or end, rather than
    // wait for each other's passes.
    std::array<std::atomic<int>, 3> inRow {};
    std::array<std::atomic<bool>, 3> rowOver {};
    // Each row's clock on a cache line of its own: the threads of a row add
    // to it after every pass.
    struct alignas(64) RowClock {
        std::atomic<std::int64_t> nanoseconds { 0 };
        std::atomic<std::int64_t> passLimbs { 0 };
    };
    std::array<RowClock, 3> clocks;
    const int limbsPerPass
        = options.limbsPerPassInFlight > 0 ? options.limbsPerPassInFlight : LimbsPerPassInFlight;
    // What a thread weighs its choice of row by, read once for a choice:
    // each row's work left and the threads its words left keep busy.
    struct RowLoads {
        std::array<double, 3> work {};
        std::array<int, 3> threads {};
    };
    const auto Loads = [&] {
        RowLoads loads;
        bool measured = true;
        std::array<double, 3> perLimb {};
        for (int r = 0; r < rowCount; ++r) {
            const auto i = static_cast<std::size_t>(r);
            const std::int64_t limbs = clocks[i].passLimbs.load();
            measured = measured && (rowOver[i].load() || limbs > 0);
            perLimb[i] = static_cast<double>(clocks[i].nanoseconds.load())
                / static_cast<double>(std::max<std::int64_t>(1, limbs));
        }
        for (int r = 0; r < rowCount; ++r) {
            const auto i = static_cast<std::size_t>(r);
            const int left = n + 1 - pipelines[r].Front();
            loads.threads[i] = std::max(1, left / (passesAtOnce * limbsPerPass));
            loads.work[i] = static_cast<double>(left) * left * RowShare(rows[r])
                * (measured ? perLimb[i] : 1.0);
        }
        return loads;
    };
    // The calling thread, which reports the rows and the progress, stays to
    // the last row's end.
    const auto ChooseRow = [&](int t) {
        const RowLoads loads = Loads();
        int best = -1;
        double bestShare = 0;
        for (int r = 0; r < rowCount; ++r) {
            const auto i = static_cast<std::size_t>(r);
            const int in = inRow[i].load();
            if (rowOver[i].load() || (t != 0 && in >= loads.threads[i]))
                continue;
            const double share = loads.work[i] / (in + 1);
            if (best < 0 || share > bestShare) {
                best = r;
                bestShare = share;
            }
        }
        if (best >= 0)
            inRow[static_cast<std::size_t>(best)].fetch_add(1);
        return best;
    };
    // Whether the calling thread, one of those in row r, leaves it: when the
    // row has more threads than it keeps busy, or when, one thread fewer, it
    // would still end well before another row with one more (never the
    // last).
    const auto LeaveRow = [&](int r) {
        const auto own = static_cast<std::size_t>(r);
        std::atomic<int>& in = inRow[own];
        int v = in.load();
        if (v <= 1)
            return false;
        const RowLoads loads = Loads();
        for (; v > 1;) {
            bool leave = v > loads.threads[own];
            const double after = loads.work[own] / (v - 1);
            for (int b = 0; b < rowCount && !leave; ++b) {
                const auto i = static_cast<std::size_t>(b);
                const int inB = inRow[i].load();
                leave = b != r && !rowOver[i].load() && inB < loads.threads[i]
                    && after * RebalanceMargin < loads.work[i] / (inB + 1);
            }
            if (!leave)
                return false;
            if (in.compare_exchange_weak(v, v - 1))
                return true;
        }
        return false;
    };

    // The calling thread runs from the start: it reports the rows.
    permits.Acquire();
    const auto runThread = [&](int t) {
        if (t != 0)
            permits.Acquire();
        Thread& own = work[t];
        int blockedPasses = 0;
        bool retired = false;
        while (!retired && !stopped.load()) {
            const int r = ChooseRow(t);
            if (r < 0)
                break;
            const GaussRow& row = rows[r];
            RowPipeline& pipeline = pipelines[r];
            bool left = false;
            for (bool entered = false; !stopped.load();) {
                const int pass = pipeline.TakePasses(passesAtOnce);
                const RowState before = pipeline.StateBefore(pass);
                if (before.ended) {
                    // Passes after the row's last: they pass the end on to
                    // the thread that takes the next ones.
                    for (int i = 0; i < passesAtOnce; ++i)
                        pipeline.Publish(pass + i, before);
                    rowOver[static_cast<std::size_t>(r)].store(true);
                    break;
                }
                if (!entered) {
                    passes.Enter(row, own);
                    entered = true;
                }
                if (pass == 0)
                    passes.Load(row, own, powers[r]);
                const auto began = std::chrono::steady_clock::now();
                const RowState after = passes.Passes(row, powers[r], pipeline, pass, passesAtOnce,
                    before, pipelined, inRow[static_cast<std::size_t>(r)].load(), own);
                RowClock& clock = clocks[static_cast<std::size_t>(r)];
                clock.nanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - began)
                                                .count());
                clock.passLimbs.fetch_add(std::int64_t { passesAtOnce } * (n + 1 - before.k));
                if (after.ended)
                    last[static_cast<std::size_t>(r)] = after;
                std::atomic<int>& made = termsMade[static_cast<std::size_t>(r)];
                for (int seen = made.load(); seen < after.stats.terms
                     && !made.compare_exchange_weak(seen, after.stats.terms);) { }
                if (t == 0) {
                    reportReady();
                    tellProgress();
                }
                // Passes that had to wait, one after the other, for one
                // whose thread had no processor: one thread fewer, unless
                // this one reports. A single wait says little: the system
                // (or the host of a virtual machine) takes a processor away
                // for a moment now and then.
                blockedPasses = pipeline.Blocked(pass) ? blockedPasses + 1 : 0;
                retired = t != 0 && blockedPasses >= RetireAfterBlockedPasses && permits.Retire();
                if (retired)
                    break;
                if (t != 0 && LeaveRow(r)) {
                    left = true;
                    break;
                }
            }
            if (!left)
                inRow[static_cast<std::size_t>(r)].fetch_sub(1);
        }
        finished[t] = passes.Finish(own);
        // A thread that retired keeps its leave, so that none takes its place.
        if (!retired)
            permits.Release();
    };

    // A thread that the system does not start leaves its share to the
    // others: the passes go to whoever takes them. The calling thread,
    // once it has no more passes to take, reports the rows as they end.
    WorkerThreads ownWorkers;
    (options.workers != nullptr ? *options.workers : ownWorkers).Run(threads, [&](int t) {
        runThread(t);
        if (t != 0 || stopped.load())
            return;
        for (int r = 0; r < rowCount; ++r)
            pipelines[r].WaitUntilDone();
        reportReady();
    });
    if (stopped.load())
        return SeriesOutcome::Stopped;

    // The threads' sums, each in 0..B-1 a word, added word by word (at most
    // 256 of them: far within a 64-bit word) and carried once.
    const fast_words::WordLayout layout(n, passes.Digits());
    std::int64_t* total = finished[0];
    for (int t = 1; t < threads; ++t) {
        if (const std::int64_t* words = finished[t]) {
            for (int w = 0; w < layout.words; ++w)
                total[w] += words[w];
        }
    }
    fast_words::Normalize(total, layout.words, layout.digits);
    layout.AddToLimbs(reinterpret_cast<const std::uint64_t*>(total), sum);
    for (int r = 0; r < rowCount; ++r)
        stats[r] = last[static_cast<std::size_t>(r)].stats;
    return SeriesOutcome::Done;
}

// The rows on `path`'s passes: the vector paths' kernels, or the portable
// pairs.
SeriesOutcome EvaluateRowsOn(FastPath path, const FastSeriesOptions& options, int n,
    const GaussRow* rows, int rowCount, LimbArray sum, int threads, const RowDoneCallback& rowDone,
    SeriesStats* stats, std::vector<int>* starts)
{
    if (path == FastPath::Automatic)
        return SeriesOutcome::NotHeld;
    if (const wavefront::Kernels* kernels = FastPathKernels(path))
        return EvaluateRows(WavefrontPasses(*kernels), n, rows, rowCount, sum, threads, options,
            rowDone, stats, starts);
    const fast_words::Word wideLimit = WideLimit(options);
    int narrowest = fast_words::WideDigits;
    for (int r = 0; r < rowCount; ++r)
        narrowest = std::min(narrowest, PortableNarrowestDigits(n, rows[r], wideLimit));
    return EvaluateRows(PortablePasses(wideLimit, narrowest), n, rows, rowCount, sum, threads,
        options, rowDone, stats, starts);
}

} // namespace

SeriesOutcome RunGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone,
    const FastSeriesOptions& options, std::array<SeriesStats, 3>* stats)
{
    const int threads = FastSeriesThreads(options.threads, arrays.n);
    const FastPath path
        = FastPathForRows(options.path, arrays.n, GaussSeries, 3, WideLimit(options));
    std::array<SeriesStats, 3> rowStats;
    const SeriesOutcome outcome = EvaluateRowsOn(path, options, arrays.n, GaussSeries, 3,
        arrays.sum, threads, rowDone, rowStats.data(), nullptr);
    if (outcome == SeriesOutcome::Done && stats != nullptr)
        *stats = rowStats;
    return outcome;
}

bool EvaluateGaussSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone,
    const FastSeriesOptions& options, std::array<SeriesStats, 3>* stats)
{
    return RunGaussSeries(arrays, rowDone, options, stats) == SeriesOutcome::Done;
}

std::optional<SeriesStats> EvaluateArctanSeriesFast(int n, const GaussRow& row, LimbArray sum,
    const FastSeriesOptions& options, std::vector<int>* starts)
{
    const FastPath path = FastPathForRows(options.path, n, &row, 1, WideLimit(options));
    const int threads = std::clamp(options.threads, 1, MaxFastSeriesThreads);
    SeriesStats stats;
    if (EvaluateRowsOn(path, options, n, &row, 1, sum, threads, {}, &stats, starts)
        != SeriesOutcome::Done)
        return std::nullopt;
    return stats;
}
