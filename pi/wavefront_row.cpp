#include "bignum/double_words.h"
#include "bignum/fast_words.h"
#include "pi/wavefront.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace wavefront {

namespace {

    using fast_words::WordLayout;

    // The constants of divisor d in words of `digits` digits.
    DivisorConstants MakeDivisorConstants(int d, int digits)
    {
        const double inverse = 1.0 / d;
        const auto base = static_cast<std::int64_t>(fast_words::Pow10[digits]);
        return { static_cast<double>(d), inverse, inverse * 0.5, double_words::UpInverse(d),
            static_cast<double>(base / d), static_cast<double>(base % d) };
    }

    // Zero-limb tests move the start index by at most two limbs a term, so the
    // tests of a pass of L terms read limbs k .. k + 2L: their words lie within
    // this many words from the pass's first word.
    constexpr int HeadWords(int lanes)
    {
        return (2 * DigitsPerLimb * lanes + DigitsPerLimb - 1) / double_words::Digits + 2;
    }

    // Two terms a lane, where the divisors allow: the power divides by x^4
    // and the first term of a lane by x^2 (2k + 1), both long divisors, and
    // the first term's power, floor(dividend / x^2), is formed for its
    // zero-limb tests from the first words alone.
    class TwoTermRow {
    public:
        TwoTermRow(const Kernels& kernels, const GaussRow& row)
            : kernels_(kernels)
            , x2_(row.divisor)
        {
            const std::int64_t x4 = std::int64_t { x2_ } * x2_;
            possible_ = kernels.twoTermPass != nullptr && kernels.digits == double_words::LongDigits
                && x4 <= double_words::MaxLongDivisor
                && static_cast<fast_words::Word>(x2_) <= fast_words::LargestDivisor(kernels.digits);
            if (possible_) {
                power = MakeDivisorConstants(static_cast<int>(x4), kernels.digits);
                halfStep_
                    = fast_words::MakeDivider(static_cast<fast_words::Word>(x2_), kernels.digits);
            }
        }

        // Whether a pass from odd divisor e at start index k takes two terms a
        // lane: its largest divisor is within the bound, and the row cannot
        // end inside it.
        bool Takes(int e, int k, int n, int tests) const
        {
            const int lanes = kernels_.twoTermLanes;
            return possible_
                && std::int64_t { x2_ } * (e + 4 * (lanes - 1)) <= double_words::MaxLongDivisor
                && k + tests * 2 * lanes < n;
        }

        // words[0 .. count) <- the first words of floor(D / x^2), where
        // word(i) gives word i of D counted from the pass's first word (the
        // words before it are zero).
        template <class WordAt>
        void HalfStep(const WordAt& word, int count, std::uint64_t* words) const
        {
            const std::uint64_t base = fast_words::Pow10[kernels_.digits];
            std::uint64_t remainder = 0;
            for (int i = 0; i < count; ++i) {
                const std::uint64_t u = remainder * base + word(i);
                words[i] = fast_words::Quotient(u, halfStep_);
                remainder = u - words[i] * static_cast<std::uint64_t>(x2_);
            }
        }

        DivisorConstants power {};

    private:
        const Kernels& kernels_;
        int x2_;
        bool possible_ = false;
        fast_words::Divider halfStep_ {};
    };

    using row_pipeline::RowState;

    // What a pass does, decided from where the row stands before it: whole
    // passes of L terms (or two terms a lane) while the row cannot end inside
    // one (k moves at most `tests` limbs a term), then passes of one pair.
    struct PassPlan {
        bool paired = false;
        int lanes = 0;
        int vectors = 0;
        int terms = 0;
        // The pass's first word, and the words and steps of its head.
        int first = 0;
        int headWords = 0;
        int headSteps = 0;
        int steps = 0;
    };

    PassPlan PlanPass(const Kernels& kernels, const WordLayout& layout, const TwoTermRow& twoTerms,
        const RowState& before, int tests)
    {
        const int n = layout.n;
        PassPlan plan;
        plan.paired = twoTerms.Takes(before.e, before.k, n, tests);
        const bool whole = plan.paired || before.k + tests * kernels.lanes < n;
        plan.lanes = plan.paired ? kernels.twoTermLanes : whole ? kernels.lanes : 2;
        plan.vectors = plan.paired ? kernels.twoTermVectors : whole ? kernels.vectors : 2;
        plan.terms = plan.paired ? 2 * plan.lanes : plan.lanes;
        plan.first = layout.FirstWordOfLimb(before.k);
        plan.headWords = HeadWords(plan.terms);
        plan.steps = layout.words - plan.first + plan.lanes - 1;
        plan.headSteps = std::min(plan.steps, plan.headWords + plan.lanes - 1);
        return plan;
    }

    // The constants of the pass's divisors, per lane in the order of
    // LanePosition, into the workspace, field by field.
    void SetDivisors(const PassPlan& plan, const GaussRow& row, int e, int digits, Workspace& work,
        PassSetup& setup)
    {
        constexpr int M = Workspace::MaxDivisors;
        double* c = work.constants.get();
        setup.divisor = c;
        setup.inverse = c + M;
        setup.halfInverse = c + 2 * M;
        setup.upInverse = c + 3 * M;
        setup.split = c + 4 * M;
        setup.rest = c + 5 * M;
        const auto set = [&](int at, const DivisorConstants& d) {
            c[at] = d.divisor;
            c[M + at] = d.inverse;
            c[2 * M + at] = d.halfInverse;
            c[3 * M + at] = d.upInverse;
            c[4 * M + at] = d.split;
            c[5 * M + at] = d.rest;
        };
        for (int t = 0; t < plan.lanes; ++t) {
            const int position = LanePosition(t, plan.lanes, plan.vectors);
            if (plan.paired) {
                // Terms 2t and 2t + 1: the first divides the lane's dividend
                // by x^2 (2k + 1), the second the quotient by 2k + 3.
                set(plan.lanes + position, MakeDivisorConstants(row.divisor * (e + 4 * t), digits));
                set(position, MakeDivisorConstants(e + 4 * t + 2, digits));
            } else {
                set(position, MakeDivisorConstants(e + 2 * t, digits));
            }
        }
    }

    // Brings the thread's sum words into 0..B-1 (keeping the value modulo
    // B^words), through `total` for the sums in doubles.
    void NormalizeSum(Workspace& work)
    {
        if (work.longSum) {
            fast_words::Normalize(work.longSum.get(), work.words, work.digits);
            return;
        }
        std::int64_t* total = work.total.get();
        for (int w = 0; w < work.words; ++w)
            total[w] = static_cast<std::int64_t>(work.sum[w]);
        fast_words::Normalize(total, work.words, work.digits);
        for (int w = 0; w < work.words; ++w)
            work.sum[w] = static_cast<double>(total[w]);
    }

    // The steps of a pass between two releases of its words, and the fewest
    // steps it goes on with once the pass before has released their words.
    // The pass behind follows at about the length of the wavefront (L steps)
    // plus a block, so T threads need passes of about T times that many words
    // to be busy; each release and look at the other's mark moves a cache
    // line between two processors.
    constexpr int BlockSteps = 128;
    constexpr int MinimumSteps = 32;

    // A pass on its way through the words: the kernel's sync (PassSetup) on
    // the threads of a pipeline, and its zero-limb tests.
    class PassRun {
    public:
        PassRun(const PassOfRow& pass, const PassPlan& plan, const WordLayout& layout,
            const TwoTermRow& twoTerms, const PassSetup& setup, const double* input, int headWords)
            : pass_(pass)
            , plan_(plan)
            , layout_(layout)
            , twoTerms_(twoTerms)
            , setup_(setup)
            , input_(input)
            , headWords_(headWords)
            , after_(pass.before)
            , block_(BlockSteps)
        {
        }

        static int Sync(void* context, int made)
        {
            return static_cast<PassRun*>(context)->Sync(made);
        }

        // The zero-limb tests of the pass's terms, in order, on their powers
        // (the head of the pass), and the row's state after the pass, which
        // they publish.
        void Test();

        const RowState& after() const { return after_; }
        bool tested() const { return tested_; }

    private:
        int Sync(int made);
        void ZeroLimbTests(const auto& word);

        const PassOfRow& pass_;
        const PassPlan& plan_;
        const WordLayout& layout_;
        const TwoTermRow& twoTerms_;
        const PassSetup& setup_;
        const double* input_;
        int headWords_;
        RowState after_;
        int block_;
        bool tested_ = false;
        // The mark of the pass before that this pass has seen.
        int upstream_ = 0;
    };

    int PassRun::Sync(int made)
    {
        if (!tested_ && made >= plan_.headSteps)
            Test();
        // Step s writes the word from + s - (L - 1), so the words before
        // from + made - (L - 1) are done; the tests come first, for they
        // publish the state that begins the next pass's mark.
        if (tested_)
            pass_.pipeline.Release(pass_.pass, setup_.from + made - (plan_.lanes - 1));
        if (made >= plan_.steps)
            return plan_.steps;
        int stop = std::min(plan_.steps, made + block_);
        if (!tested_)
            stop = std::min(stop, plan_.headSteps);
        // Step s reads the power's word from + s + 1 (the words from `end`
        // on are zero and never written): the steps that the words released
        // by the pass before allow. The pass goes on as far as they allow,
        // and waits only when that is less than a few steps.
        const auto allowed
            = [&] { return upstream_ >= setup_.end ? plan_.steps : upstream_ - setup_.from - 1; };
        const int least = std::min(stop, made + MinimumSteps);
        if (allowed() < least)
            upstream_ = pass_.pipeline.WaitForUpstream(
                pass_.pass, std::min(setup_.end, setup_.from + least + 1));
        return std::min(stop, allowed());
    }

    void PassRun::ZeroLimbTests(const auto& word)
    {
        // The same tests, in the same order, at the same limbs as the limb
        // version makes; `word(w)` gives the power's word w.
        const int n = layout_.n;
        int& k = after_.k;
        if (std::vector<int>* starts = pass_.pipeline.starts())
            starts->push_back(k);
        if (k <= n && layout_.LeadingLimbIsZero(k, word))
            ++k;
        if (pass_.row.zeroLimbTests == 2 && k <= n && layout_.LeadingLimbIsZero(k, word)) {
            ++k;
            ++after_.stats.secondTestMoves;
        }
    }

    void PassRun::Test()
    {
        const int n = layout_.n;
        const int first = plan_.first;
        const int lanes = plan_.lanes;
        const int tests = pass_.row.zeroLimbTests;
        std::uint64_t halfStep[HeadWords(2 * Workspace::MaxLanes)];
        for (int t = 0; t < lanes; ++t) {
            const int position = LanePosition(t, lanes, plan_.vectors);
            if (plan_.paired) {
                // The first term's power is the lane's dividend divided by
                // x^2: the input of the pass for the first lane, the quotient
                // of the lane before for the others; its words up to the last
                // that its tests can read.
                const int before = t == 0 ? 0 : LanePosition(t - 1, lanes, plan_.vectors);
                const int count = layout_.LastWordOfLimb(std::min(after_.k + tests, n)) - first + 1;
                assert(count >= 1 && count <= headWords_);
                twoTerms_.HalfStep(
                    [&](int i) -> std::uint64_t {
                        return static_cast<std::uint64_t>(
                            t == 0 ? input_[i] : setup_.head[(i + t - 1) * lanes + before]);
                    },
                    count, halfStep);
                ZeroLimbTests([&](int w) -> std::uint64_t {
                    if (w < first)
                        return 0;
                    assert(w - first < count);
                    return halfStep[w - first];
                });
            }
            ZeroLimbTests([&](int w) -> std::uint64_t {
                if (w < first)
                    return 0;
                assert(w - first < headWords_);
                return static_cast<std::uint64_t>(setup_.head[(w - first + t) * lanes + position]);
            });
            // The row goes on while k < n after a pair.
            if ((plan_.paired || t % 2 == 1) && after_.k >= n) {
                assert(t == lanes - 1);
                after_.ended = true;
            }
        }
        after_.stats.terms += plan_.terms;
        after_.e += 2 * plan_.terms;
        if (after_.ended)
            after_.stats.finalStart = after_.k;
        pass_.pipeline.Publish(pass_.pass, after_);
        tested_ = true;
    }

} // namespace

bool RowFits(int n, int divisor)
{
    // One term of each lane goes into a sum word: the terms that are not zero
    // must stay within the exact integers of a double.
    return fast_words::MaxNonzeroTerms(n, divisor) <= double_words::MaxSumTerms;
}

bool RowPower::Allocate(int lastIndex, const Kernels& kernels)
{
    *this = RowPower {};
    const int w = WordLayout(lastIndex, kernels.digits).words;
    power.reset(new (std::nothrow) double[static_cast<std::size_t>(w + kernels.lanes)]);
    if (!power)
        return false;
    words = w;
    return true;
}

bool Workspace::Allocate(int lastIndex, const Kernels& kernels)
{
    const int passLanes = kernels.lanes;
    assert(passLanes >= 2 && passLanes <= MaxLanes);
    const bool longWords = kernels.digits == double_words::LongDigits;
    *this = Workspace {};
    const int w = WordLayout(lastIndex, kernels.digits).words;
    // Zero words after the last one for the reads of the last steps.
    const auto buffer = static_cast<std::size_t>(w + passLanes);
    const int twoTermLanes = kernels.twoTermLanes;
    const auto headSize
        = static_cast<std::size_t>(std::max((HeadWords(passLanes) + passLanes) * passLanes,
            (HeadWords(2 * twoTermLanes) + twoTermLanes) * twoTermLanes));
    std::unique_ptr<double[]> s(longWords ? nullptr : new (std::nothrow) double[buffer]());
    std::unique_ptr<std::int64_t[]> ls(
        longWords ? new (std::nothrow) std::int64_t[buffer]() : nullptr);
    std::unique_ptr<double[]> h(new (std::nothrow) double[headSize]);
    std::unique_ptr<double[]> c(new (std::nothrow) double[6 * MaxDivisors]());
    // The sums in doubles are brought into range through integers.
    std::unique_ptr<std::int64_t[]> t(
        longWords ? nullptr : new (std::nothrow) std::int64_t[static_cast<std::size_t>(w)]);
    std::unique_ptr<Limb[]> l(new (std::nothrow) Limb[static_cast<std::size_t>(lastIndex) + 1]);
    if (!(s || ls) || !h || !c || !(t || longWords) || !l)
        return false;
    n = lastIndex;
    digits = kernels.digits;
    words = w;
    lanes = passLanes;
    sum = std::move(s);
    longSum = std::move(ls);
    head = std::move(h);
    constants = std::move(c);
    total = std::move(t);
    limbs = std::move(l);
    return true;
}

void LoadPower(const GaussRow& row, Workspace& work, RowPower& power)
{
    assert(power.words == work.words);
    const WordLayout layout(work.n, work.digits);
    Limb* limbs = work.limbs.get();
    std::fill(limbs, limbs + work.n + 1, 0);
    limbs[0] = row.initialPower;
    layout.FromLimbs(limbs, power.power.get());
    std::fill(power.power.get() + power.words, power.power.get() + power.words + work.lanes, 0.0);
}

void EnterRow(const GaussRow& row, Workspace& work)
{
    const int sign = row.firstAdded ? 1 : -1;
    if (sign == work.sign)
        return;
    // The passes add the even terms of a pass; a row whose first operation
    // subtracts is summed negated, so the sum changes its sign with it.
    if (work.longSum) {
        std::int64_t* s = work.longSum.get();
        std::transform(s, s + work.words, s, [](std::int64_t v) { return -v; });
    } else {
        double* s = work.sum.get();
        std::transform(s, s + work.words, s, [](double v) { return -v; });
    }
    work.sign = sign;
}

RowState EvaluatePass(const PassOfRow& pass, Workspace& work)
{
    const Kernels& kernels = pass.kernels;
    const GaussRow& row = pass.row;
    const int n = work.n;
    assert(work.lanes == kernels.lanes && work.digits == kernels.digits);
    assert(row.initialPower >= 0 && row.initialPower < LimbBase);
    assert(row.divisor >= 2 && row.divisor <= MaxDivisor);
    assert(RowFits(n, row.divisor));
    assert(pass.power.words == work.words);
    const WordLayout layout(n, kernels.digits);
    const TwoTermRow twoTerms(kernels, row);
    const PassPlan plan = PlanPass(kernels, layout, twoTerms, pass.before, row.zeroLimbTests);

    PassSetup setup;
    setup.power = pass.power.power.get();
    setup.sum = work.sum.get();
    setup.longSum = work.longSum.get();
    setup.from = plan.first;
    setup.end = work.words;
    setup.powerDivisor
        = plan.paired ? twoTerms.power : MakeDivisorConstants(row.divisor, kernels.digits);
    SetDivisors(plan, row, pass.before.e, kernels.digits, work, setup);
    setup.head = work.head.get();
    setup.headSteps = plan.headSteps;

    const std::int64_t bound
        = work.longSum ? double_words::MaxLongSumTerms : double_words::MaxSumTerms;
    if (work.unnormalized + plan.terms > bound) {
        NormalizeSum(work);
        work.unnormalized = 1;
    }
    work.unnormalized += plan.terms;

    // The first words of the pass's power, which a pass of two terms a lane
    // overwrites before its tests.
    double input[HeadWords(2 * Workspace::MaxLanes)];
    if (plan.paired) {
        const int kept = std::min(plan.headWords, work.words - plan.first);
        if (pass.pipelined)
            pass.pipeline.WaitForUpstream(pass.pass, plan.first + kept);
        std::copy(setup.power + plan.first, setup.power + plan.first + kept, input);
        std::fill(input + kept, input + plan.headWords, 0.0);
    }

    PassRun run(pass, plan, layout, twoTerms, setup, input, plan.headWords);
    if (pass.pipelined) {
        setup.sync = &PassRun::Sync;
        setup.syncContext = &run;
    }
    (plan.paired ? kernels.twoTermPass : plan.lanes == 2 ? kernels.pair : kernels.pass)(setup);
    if (!run.tested()) {
        run.Test();
        pass.pipeline.Release(pass.pass, work.words);
    }
    if (run.after().ended)
        pass.pipeline.MarkDone();
    return run.after();
}

const std::int64_t* FinishSum(Workspace& work)
{
    std::int64_t* total = work.longSum ? work.longSum.get() : work.total.get();
    for (int w = 0; w < work.words; ++w)
        total[w]
            = work.sign * (work.longSum ? work.longSum[w] : static_cast<std::int64_t>(work.sum[w]));
    fast_words::Normalize(total, work.words, work.digits);
    return total;
}

} // namespace wavefront
