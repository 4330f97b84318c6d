#include "pi/wavefront.h"

#include "bignum/double_words.h"
#include "bignum/fast_words.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <system_error>

namespace wavefront {

namespace {

using fast_words::WordLayout;

// A divisor with the constants of its division step.
struct DoubleDivider {
    double divisor;
    double inverse; // RN(1 / divisor)
    double halfInverse; // inverse / 2, exact
};

DoubleDivider MakeDoubleDivider(int d)
{
    const double inverse = 1.0 / d;
    return { static_cast<double>(d), inverse, inverse * 0.5 };
}

inline void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits, spinning a while and then yielding the processor, until ready().
template <class Ready> void WaitUntil(const Ready& ready)
{
    for (int spins = 0; !ready(); ++spins) {
        if (spins < 2000)
            Relax();
        else
            std::this_thread::yield();
    }
}

// Zero-limb tests move the start index by at most two limbs a term, so the
// tests of a pass of L terms read limbs k .. k + 2L: their words lie within
// this many words from the pass's first word.
constexpr int HeadWords(int lanes)
{
    return (2 * DigitsPerLimb * lanes + DigitsPerLimb - 1) / double_words::Digits + 2;
}

// Limb k (k <= n) of one lane's power, read from the head of a pass: the
// lane's word from + t is head[(t + lane) * lanes + lane]; words before
// `from` are zero.
Limb HeadLimb(const WordLayout& layout, const double* head, int lanes, int lane, int from, int k)
{
    const auto word = [&](int w) -> std::uint64_t {
        if (w < from)
            return 0;
        assert(w - from < HeadWords(lanes));
        return static_cast<std::uint64_t>(head[(w - from + lane) * lanes + lane]);
    };
    const int p = DigitsPerLimb * (layout.n - k);
    const int w = layout.words - 1 - p / layout.digits;
    const int offset = p % layout.digits;
    std::uint64_t v = word(w) / fast_words::Pow10[offset];
    const int inWord = layout.digits - offset;
    if (inWord < DigitsPerLimb)
        v += (word(w - 1) % fast_words::Pow10[DigitsPerLimb - inWord]) * fast_words::Pow10[inWord];
    return static_cast<Limb>(v % static_cast<std::uint64_t>(LimbBase));
}

// What a pass is, published by the pass before it once its head is done.
struct PassRecord {
    std::atomic<long> pass { -1 }; // the pass this record describes
    bool rowEnded = false; // no pass: the row has ended
    int k = 0; // start index of its first term
    int e = 0; // odd divisor of its first term
    int lanes = 0; // terms: kernels.lanes or 2
    WordProgress progress; // its output words
};

// Records of the passes under way: pass p uses slot p mod Slots. A slot is
// used again only after every reader of its last pass is done: with T
// threads, pass p starts after pass p - T (same thread) has ended, and pass
// p - T + 1 read slot p - T only.
constexpr int Slots = 8;
static_assert(Slots >= Workspace::MaxThreads + 2);

struct RowRun {
    const Kernels* kernels = nullptr;
    const GaussRow* row = nullptr;
    WordLayout layout;
    Workspace* work = nullptr;
    int threads = 1;
    PassRecord records[Slots];
    WordProgress initialPower; // the input of pass 0, complete
    SeriesStats stats;
    std::vector<int>* starts = nullptr;
};

// The head of a pass is done: the zero-limb tests of its terms, in order,
// and the record of the next pass.
struct HeadContext {
    RowRun* run;
    long pass;
    const PassRecord* record;
    int from;
    const double* head;
};

void FinishHead(void* context)
{
    const HeadContext& c = *static_cast<const HeadContext*>(context);
    RowRun& run = *c.run;
    const int n = run.layout.n;
    const int tests = run.row->zeroLimbTests;
    int k = c.record->k;
    bool ended = false;
    for (int lane = 0; lane < c.record->lanes; ++lane) {
        if (run.starts != nullptr)
            run.starts->push_back(k);
        if (k <= n && HeadLimb(run.layout, c.head, c.record->lanes, lane, c.from, k) == 0)
            ++k;
        if (tests == 2 && k <= n
            && HeadLimb(run.layout, c.head, c.record->lanes, lane, c.from, k) == 0) {
            ++k;
            ++run.stats.secondTestMoves;
        }
        // The row goes on while k < n after a pair; a pass of more than one
        // pair is run only where that holds for all of its pairs.
        if (lane % 2 == 1 && k >= n) {
            assert(lane == c.record->lanes - 1);
            ended = true;
        }
    }
    run.stats.terms += c.record->lanes;

    const auto publish = [&](long pass, bool rowEnded) {
        PassRecord& next = run.records[pass % Slots];
        next.rowEnded = rowEnded;
        next.k = k;
        next.e = c.record->e + 2 * c.record->lanes;
        next.lanes = k + tests * run.kernels->lanes < n ? run.kernels->lanes : 2;
        next.progress.written.store(0, std::memory_order_relaxed);
        next.pass.store(pass, std::memory_order_release);
    };
    if (!ended) {
        publish(c.pass + 1, false);
        return;
    }
    run.stats.finalStart = k;
    // Every thread waits for a pass of its own: tell each the row has ended.
    for (long pass = c.pass + 1; pass <= c.pass + run.threads; ++pass)
        publish(pass, true);
}

// The passes of thread `member`: member, member + T, member + 2T, ...
void RunPasses(RowRun& run, int member)
{
    Workspace& work = *run.work;
    const Kernels& kernels = *run.kernels;
    const DoubleDivider x2 = MakeDoubleDivider(run.row->divisor);
    double* const sum = work.sums[member].get();
    double* const head = work.heads[member].get();
    double divisor[Workspace::MaxLanes];
    double inverse[Workspace::MaxLanes];
    double halfInverse[Workspace::MaxLanes];
    double sign[Workspace::MaxLanes];
    for (long pass = member;; pass += run.threads) {
        const PassRecord& record = run.records[pass % Slots];
        WaitUntil([&] { return record.pass.load(std::memory_order_acquire) == pass; });
        if (record.rowEnded)
            return;
        for (int lane = 0; lane < record.lanes; ++lane) {
            const DoubleDivider d = MakeDoubleDivider(record.e + 2 * lane);
            divisor[lane] = d.divisor;
            inverse[lane] = d.inverse;
            halfInverse[lane] = d.halfInverse;
            // A pass starts at an even term: its even lanes take the row's
            // first operation.
            sign[lane] = (lane % 2 == 0) == run.row->firstAdded ? 1.0 : -1.0;
        }
        PassRecord& own = run.records[pass % Slots];
        const int from = run.layout.FirstWordOfLimb(record.k);
        HeadContext context { &run, pass, &record, from, head };
        PassSetup setup;
        setup.power = work.power.get();
        setup.sum = sum;
        setup.from = from;
        setup.end = work.words;
        setup.x2 = x2.divisor;
        setup.x2Inverse = x2.inverse;
        setup.x2HalfInverse = x2.halfInverse;
        setup.divisor = divisor;
        setup.inverse = inverse;
        setup.halfInverse = halfInverse;
        setup.sign = sign;
        setup.head = head;
        const int steps = work.words - from + record.lanes - 1;
        setup.headSteps = std::min(steps, HeadWords(record.lanes) + record.lanes - 1);
        setup.headDone = &FinishHead;
        setup.context = &context;
        if (run.threads > 1) {
            setup.input
                = pass == 0 ? &run.initialPower : &run.records[(pass - 1) % Slots].progress;
            setup.output = &own.progress;
        }
        (record.lanes == 2 ? kernels.pair : kernels.pass)(setup);
    }
}

} // namespace

void WaitForWords(const WordProgress& progress, int words)
{
    WaitUntil([&] { return progress.written.load(std::memory_order_acquire) >= words; });
}

void PublishWords(WordProgress& progress, int words)
{
    progress.written.store(words, std::memory_order_release);
}

bool RowFits(int n)
{
    // A row has at most about 13.3 (n + 2) terms while its power is not zero
    // (each term divides it by at least 2) and n + 1 more that only move the
    // start index: 15 (n + 2) bounds both.
    return 15LL * (n + 2) <= double_words::MaxSumTerms;
}

bool Workspace::Allocate(int lastIndex, int passLanes, int threadCount)
{
    assert(passLanes >= 2 && passLanes <= MaxLanes);
    assert(threadCount >= 1 && threadCount <= MaxThreads);
    *this = Workspace {};
    const int w = WordLayout(lastIndex, double_words::Digits).words;
    // Zero words after the last one for the reads of the last steps.
    const auto buffer = static_cast<std::size_t>(w + passLanes);
    const auto headSize = static_cast<std::size_t>((HeadWords(passLanes) + passLanes) * passLanes);
    std::unique_ptr<double[]> p(new (std::nothrow) double[buffer]);
    std::unique_ptr<std::int64_t[]> t(new (std::nothrow) std::int64_t[static_cast<std::size_t>(w)]);
    std::unique_ptr<Limb[]> l(new (std::nothrow) Limb[static_cast<std::size_t>(lastIndex) + 1]);
    if (!p || !t || !l)
        return false;
    for (int member = 0; member < threadCount; ++member) {
        sums[member].reset(new (std::nothrow) double[buffer]);
        heads[member].reset(new (std::nothrow) double[headSize]);
        if (!sums[member] || !heads[member]) {
            *this = Workspace {};
            return false;
        }
    }
    n = lastIndex;
    words = w;
    lanes = passLanes;
    threads = threadCount;
    power = std::move(p);
    total = std::move(t);
    limbs = std::move(l);
    return true;
}

Team::Team(int threads)
{
    for (int member = 1; member < std::min(threads, Workspace::MaxThreads); ++member) {
        try {
            workers_.emplace_back([this, member] { Work(member); });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

Team::~Team()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void Team::Work(int member)
{
    long seen = 0;
    for (;;) {
        const std::function<void(int)>* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            job = job_;
        }
        (*job)(member);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --running_;
        }
        changed_.notify_all();
    }
}

void Team::Run(const std::function<void(int member)>& job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        running_ = static_cast<int>(workers_.size());
        ++generation_;
    }
    changed_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return running_ == 0; });
}

SeriesStats EvaluateRow(const Kernels& kernels, int n, const GaussRow& row, Workspace& work,
    LimbArray sum, Team& team, std::vector<int>* starts)
{
    assert(work.n == n && work.lanes == kernels.lanes);
    assert(team.Size() <= work.threads);
    assert(row.initialPower >= 0 && row.initialPower < LimbBase);
    assert(row.divisor >= 2 && row.divisor <= MaxDivisor);
    assert(RowFits(n));

    RowRun run;
    run.kernels = &kernels;
    run.row = &row;
    run.layout = WordLayout(n, double_words::Digits);
    run.work = &work;
    run.threads = team.Size();
    run.starts = starts;
    run.initialPower.written.store(work.words, std::memory_order_relaxed);

    // The power c * x, and zero sums, with zero words after the last.
    const int buffer = work.words + work.lanes;
    Limb* limbs = work.limbs.get();
    std::fill(limbs, limbs + n + 1, 0);
    limbs[0] = row.initialPower;
    std::uint64_t* words = reinterpret_cast<std::uint64_t*>(work.total.get());
    run.layout.FromLimbs(limbs, words);
    for (int w = 0; w < work.words; ++w)
        work.power[w] = static_cast<double>(words[w]);
    std::fill(work.power.get() + work.words, work.power.get() + buffer, 0.0);
    for (int member = 0; member < run.threads; ++member)
        std::fill(work.sums[member].get(), work.sums[member].get() + buffer, 0.0);

    PassRecord& first = run.records[0];
    first.k = 0;
    first.e = 1;
    first.lanes = row.zeroLimbTests * kernels.lanes < n ? kernels.lanes : 2;
    first.pass.store(0, std::memory_order_release);
    team.Run([&run](int member) { RunPasses(run, member); });

    // The row's sum: the members' sums added as exact integers, carried once.
    std::int64_t* total = work.total.get();
    for (int w = 0; w < work.words; ++w) {
        std::int64_t v = 0;
        for (int member = 0; member < run.threads; ++member)
            v += static_cast<std::int64_t>(work.sums[member][w]);
        total[w] = v;
    }
    fast_words::Normalize(total, work.words, double_words::Digits);
    run.layout.ToLimbs(reinterpret_cast<const std::uint64_t*>(total), limbs);
    AddLimbs(n, 0, limbs, sum);
    return run.stats;
}

} // namespace wavefront
