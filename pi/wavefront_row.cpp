#include "bignum/double_words.h"
#include "bignum/fast_words.h"
#include "pi/row_scheduler.h"
#include "pi/series_tuning.h"
#include "pi/wavefront.h"
#include "system/aligned_call.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <optional>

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
    // LanePosition, into `c`, field by field.
    void SetDivisors(
        const PassPlan& plan, const GaussRow& row, int e, int digits, double* c, PassSetup& setup)
    {
        constexpr int M = Workspace::MaxDivisors;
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

    // A pass on its way through the words: its plan and its kernel's setup,
    // the kernel's sync (PassSetup) on the threads of a pipeline, and its
    // zero-limb tests. A pass that shares its thread with the next passes of
    // its row (interleaved) leaves off after every block, so that they follow
    // it on the same processor, and the pass after it there never waits for
    // it but leaves off too.
    class PassRun {
    public:
        PassRun(const PassOfRow& pass, Workspace& work, Workspace::PassBuffers& buffers,
            bool interleaved, bool localUpstream);
        PassRun(const PassRun&) = delete;
        PassRun& operator=(const PassRun&) = delete;

        static int Sync(void* context, int made)
        {
            return static_cast<PassRun*>(context)->Sync(made);
        }

        // Runs the pass on from where it left off; true once it has ended.
        bool Continue();

        const RowState& after() const { return after_; }
        bool tested() const { return tested_; }

    private:
        int Sync(int made);
        // The zero-limb tests of the pass's terms, in order, on their powers
        // (the head of the pass), and the row's state after the pass, which
        // they publish.
        void Test();

        PassOfRow pass_;
        WordLayout layout_;
        TwoTermRow twoTerms_;
        PassPlan plan_;
        row_scheduler::PassDriver driver_;
        PassSetup setup_;
        // The first words of the pass's power, which a pass of two terms a
        // lane overwrites before its tests.
        double input_[HeadWords(2 * Workspace::MaxLanes)] = {};
        RowState after_;
        bool localUpstream_;
        bool begun_ = false;
        bool tested_ = false;
        // The thread's paddings of the kernels' frames (Workspace).
        unsigned* framePadding_;
        // The step the kernel last reached.
        int made_ = 0;
    };

    PassRun::PassRun(const PassOfRow& pass, Workspace& work, Workspace::PassBuffers& buffers,
        bool interleaved, bool localUpstream)
        : pass_(pass)
        , layout_(work.n, pass.kernels.digits)
        , twoTerms_(pass.kernels, pass.row)
        , plan_(PlanPass(pass.kernels, layout_, twoTerms_, pass.before, pass.row.zeroLimbTests))
        // Step s writes the word from + s - (L - 1) and reads the power's word
        // from + s + 1. The pass behind follows at about the length of the
        // wavefront (L steps) plus a block, so T threads need passes of about
        // T times that many words to be busy.
        , driver_(pass.pipeline, pass.pass,
              { plan_.first, work.words, plan_.steps, plan_.headSteps, 1, plan_.lanes - 1,
                  series_tuning::WavefrontBlockSteps, series_tuning::WavefrontMinimumSteps },
              interleaved, localUpstream)
        , after_(pass.before)
        , localUpstream_(localUpstream)
        , framePadding_(work.framePadding)
    {
        const Kernels& kernels = pass.kernels;
        const GaussRow& row = pass.row;
        setup_.power = pass.power.power.get();
        setup_.sum = work.sum.get();
        setup_.longSum = work.longSum.get();
        setup_.from = plan_.first;
        setup_.end = work.words;
        setup_.powerDivisor
            = plan_.paired ? twoTerms_.power : MakeDivisorConstants(row.divisor, kernels.digits);
        SetDivisors(plan_, row, pass.before.e, kernels.digits, buffers.constants.get(), setup_);
        setup_.head = buffers.head.get();
        setup_.headSteps = plan_.headSteps;
        setup_.state = buffers.state.get();
        if (pass.pipelined) {
            setup_.sync = &PassRun::Sync;
            setup_.syncContext = this;
        }
    }

    bool PassRun::Continue()
    {
        if (!begun_) {
            if (pass_.pipelined && !localUpstream_)
                driver_.FollowLead(pass_.threadsInRow);
            if (plan_.paired) {
                const int kept = std::min(plan_.headWords, setup_.end - plan_.first);
                if (pass_.pipelined) {
                    const int mark = plan_.first + kept;
                    if (localUpstream_ && pass_.pipeline.Upstream(pass_.pass) < mark)
                        return false;
                    pass_.pipeline.WaitForUpstream(pass_.pass, mark);
                }
                std::copy(setup_.power + plan_.first, setup_.power + plan_.first + kept, input_);
                std::fill(input_ + kept, input_ + plan_.headWords, 0.0);
            }
            begun_ = true;
        }
        const Kernels& kernels = pass_.kernels;
        driver_.Resume(setup_.resume);
        // The kernel's frame at the same place modulo FrameAlignment on every
        // call, so that the vectors it spills stay within their cache lines
        // (system/aligned_call.h).
        const int kind = plan_.paired ? 2 : plan_.lanes == 2 ? 1 : 0;
        unsigned frameOffset = 0;
        setup_.frameOffset = &frameOffset;
        CallWithFramePadding(plan_.paired ? kernels.twoTermPass
                : plan_.lanes == 2        ? kernels.pair
                                          : kernels.pass,
            static_cast<const PassSetup&>(setup_), framePadding_[kind]);
        framePadding_[kind] = NextFramePadding(framePadding_[kind], frameOffset);
        if (!pass_.pipelined) {
            Test();
            pass_.pipeline.Release(pass_.pass, setup_.end);
        } else if (made_ < plan_.steps) {
            setup_.resume = made_;
            return false;
        }
        if (after_.ended)
            pass_.pipeline.MarkDone();
        return true;
    }

    int PassRun::Sync(int made)
    {
        made_ = made;
        if (!tested_ && made >= plan_.headSteps)
            Test();
        return driver_.Next(made, tested_);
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
                assert(count >= 1 && count <= plan_.headWords);
                twoTerms_.HalfStep(
                    [&](int i) -> std::uint64_t {
                        return static_cast<std::uint64_t>(
                            t == 0 ? input_[i] : setup_.head[(i + t - 1) * lanes + before]);
                    },
                    count, halfStep);
                ZeroLimbTests(pass_.row, layout_, pass_.pipeline.starts(), after_,
                    [&](int w) -> std::uint64_t {
                        if (w < first)
                            return 0;
                        assert(w - first < count);
                        return halfStep[w - first];
                    });
            }
            ZeroLimbTests(
                pass_.row, layout_, pass_.pipeline.starts(), after_, [&](int w) -> std::uint64_t {
                    if (w < first)
                        return 0;
                    assert(w - first < plan_.headWords);
                    return static_cast<std::uint64_t>(
                        setup_.head[(w - first + t) * lanes + position]);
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

void AlignedFree::operator()(double* doubles) const
{
    ::operator delete[](doubles, std::align_val_t { BufferAlignment });
}

AlignedDoubles AllocateAligned(std::size_t count)
{
    void* memory = ::operator new[](
        count * sizeof(double), std::align_val_t { BufferAlignment }, std::nothrow);
    if (memory == nullptr)
        return nullptr;
    double* const doubles = static_cast<double*>(memory);
    std::fill_n(doubles, count, 0.0);
    return AlignedDoubles(doubles);
}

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
    for (PassBuffers& b : passes) {
        b.head = AllocateAligned(headSize);
        b.constants = AllocateAligned(6 * MaxDivisors);
        b.state = AllocateAligned(PassSetup::StateDoubles);
        if (!b.head || !b.constants || !b.state)
            return false;
    }
    // The sums in doubles are brought into range through integers.
    std::unique_ptr<std::int64_t[]> t(
        longWords ? nullptr : new (std::nothrow) std::int64_t[static_cast<std::size_t>(w)]);
    if (!(s || ls) || !(t || longWords))
        return false;
    n = lastIndex;
    digits = kernels.digits;
    words = w;
    lanes = passLanes;
    sum = std::move(s);
    longSum = std::move(ls);
    total = std::move(t);
    return true;
}

void LoadPower(const GaussRow& row, Workspace& work, RowPower& power)
{
    assert(power.words == work.words);
    WordLayout(work.n, work.digits).FromInteger(row.initialPower, power.power.get());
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

RowState EvaluatePasses(const PassOfRow& first, int count, Workspace& work)
{
    assert(count >= 1 && count <= Workspace::MaxPassesAtOnce);
    assert(count == 1 || first.pipelined);
    assert(work.lanes == first.kernels.lanes && work.digits == first.kernels.digits);
    assert(first.row.initialPower >= 0 && first.row.initialPower < LimbBase);
    assert(first.row.divisor >= 2 && first.row.divisor <= MaxDivisor);
    assert(work.longSum || RowFits(work.n, first.row.divisor));
    assert(first.power.words == work.words);

    // The sum words stay within their bound for every term the passes can
    // add; they are brought into range only while no pass of this thread is
    // under way, for a pass holds the partial sums of the words it works on.
    const std::int64_t bound
        = work.longSum ? double_words::MaxLongSumTerms : double_words::MaxSumTerms;
    const std::int64_t mostTerms = std::int64_t { count } * Workspace::MaxDivisors;
    if (work.unnormalized + mostTerms > bound) {
        NormalizeSum(work);
        work.unnormalized = 1;
    }
    work.unnormalized += mostTerms;

    // The passes begin one after the other, each once the one before has
    // made its tests, and take turns block by block until all have ended.
    std::optional<PassRun> runs[Workspace::MaxPassesAtOnce];
    bool ended[Workspace::MaxPassesAtOnce] = {};
    RowState last = first.before;
    int begun = 0;
    int over = 0;
    while (over < count) {
        if (begun < count && (begun == 0 || runs[begun - 1]->tested())) {
            PassOfRow pass = first;
            pass.pass = first.pass + begun;
            pass.before = begun == 0 ? first.before : runs[begun - 1]->after();
            if (pass.before.ended) {
                // Passes after the row's last pass the end on; those that
                // did begin go on to their ends.
                for (int i = begun; i < count; ++i)
                    first.pipeline.Publish(first.pass + i, pass.before);
                count = begun;
            } else {
                runs[begun].emplace(pass, work, work.passes[begun], count > 1, begun > 0);
                ++begun;
            }
        }
        for (int i = over; i < begun; ++i) {
            if (!ended[i] && runs[i]->Continue())
                ended[i] = true;
        }
        while (over < begun && ended[over]) {
            last = runs[over]->after();
            ++over;
        }
    }
    return last;
}

std::int64_t* FinishSum(Workspace& work)
{
    std::int64_t* total = work.longSum ? work.longSum.get() : work.total.get();
    for (int w = 0; w < work.words; ++w)
        total[w]
            = work.sign * (work.longSum ? work.longSum[w] : static_cast<std::int64_t>(work.sum[w]));
    fast_words::Normalize(total, work.words, work.digits);
    return total;
}

} // namespace wavefront
