#include "bignum/double_words.h"
#include "bignum/fast_words.h"
#include "pi/wavefront.h"

#include <algorithm>
#include <cassert>
#include <cmath>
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

    // A word of a term counts this much of a word step in a pass of two terms
    // a lane (three divisions for two terms, and the tests of the first
    // term's power): at 100,000 digits on a Xeon of the Ice Lake kind, 0.85
    // shared the work of two threads best (41.1 ms against 44.3 with 0.65
    // and 44.7 with 1).
    constexpr double TwoTermStepShare = 0.85;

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

        // About the terms of the row that go two a lane: while the largest
        // divisor of a pass, x^2 (e + 4 (lanes - 1)), stays within the bound.
        double Terms() const
        {
            if (!possible_)
                return 0;
            const std::int64_t largestE
                = double_words::MaxLongDivisor / x2_ - 4 * (kernels_.twoTermLanes - 1);
            return largestE > 0 ? static_cast<double>(largestE) / 2 : 0;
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

} // namespace

bool RowFits(int n, int divisor)
{
    // One term of each lane goes into a sum word: the terms that are not zero
    // must stay within the exact integers of a double.
    return fast_words::MaxNonzeroTerms(n, divisor) <= double_words::MaxSumTerms;
}

double RowWork(const Kernels& kernels, int n, const GaussRow& row)
{
    const double words = WordLayout(n, kernels.digits).words;
    const double terms = DigitsPerLimb * (n + 1) / std::log10(static_cast<double>(row.divisor));
    // The first `paired` terms go two a lane, each at TwoTermStepShare of a
    // word step; term j works on about words (1 - j / terms) words.
    const TwoTermRow twoTerms(kernels, row);
    const double paired = std::clamp(twoTerms.Terms(), 0.0, terms);
    return words * terms / 2
        - (1 - TwoTermStepShare) * words * (paired - paired * paired / (2 * terms));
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
    std::unique_ptr<double[]> p(new (std::nothrow) double[buffer]);
    std::unique_ptr<double[]> s(longWords ? nullptr : new (std::nothrow) double[buffer]);
    std::unique_ptr<std::int64_t[]> ls(
        longWords ? new (std::nothrow) std::int64_t[buffer] : nullptr);
    std::unique_ptr<double[]> h(new (std::nothrow) double[headSize]);
    std::unique_ptr<std::int64_t[]> t(new (std::nothrow) std::int64_t[static_cast<std::size_t>(w)]);
    std::unique_ptr<Limb[]> l(new (std::nothrow) Limb[static_cast<std::size_t>(lastIndex) + 1]);
    if (!p || !(s || ls) || !h || !t || !l)
        return false;
    n = lastIndex;
    digits = kernels.digits;
    words = w;
    lanes = passLanes;
    power = std::move(p);
    sum = std::move(s);
    longSum = std::move(ls);
    head = std::move(h);
    total = std::move(t);
    limbs = std::move(l);
    return true;
}

bool RowPosition::Allocate(int lastIndex, const Kernels& kernels)
{
    *this = RowPosition {};
    const int w = WordLayout(lastIndex, kernels.digits).words;
    power.reset(new (std::nothrow) double[static_cast<std::size_t>(w)]);
    if (!power)
        return false;
    words = w;
    return true;
}

SeriesStats EvaluateRow(const Kernels& kernels, int n, const GaussRow& row, Workspace& work,
    LimbArray sum, std::vector<int>* starts, const RowPosition* resume, int to,
    RowPosition* handOff, const PassHook& afterPass)
{
    assert(work.n == n && work.lanes == kernels.lanes && work.digits == kernels.digits);
    assert(row.initialPower >= 0 && row.initialPower < LimbBase);
    assert(row.divisor >= 2 && row.divisor <= MaxDivisor);
    assert(RowFits(n, row.divisor));
    const WordLayout layout(n, kernels.digits);
    const bool longWords = kernels.digits == double_words::LongDigits;
    const int tests = row.zeroLimbTests;

    // The power (c * x, or where the part before left it) and a zero sum,
    // with zero words after the last.
    const int buffer = work.words + work.lanes;
    Limb* limbs = work.limbs.get();
    if (resume != nullptr) {
        assert(resume->words == work.words);
        std::copy(resume->power.get(), resume->power.get() + work.words, work.power.get());
    } else {
        std::fill(limbs, limbs + n + 1, 0);
        limbs[0] = row.initialPower;
        std::uint64_t* words = reinterpret_cast<std::uint64_t*>(work.total.get());
        layout.FromLimbs(limbs, words);
        for (int w = 0; w < work.words; ++w)
            work.power[w] = static_cast<double>(words[w]);
    }
    std::fill(work.power.get() + work.words, work.power.get() + buffer, 0.0);
    if (longWords)
        std::fill(work.longSum.get(), work.longSum.get() + buffer, 0);
    else
        std::fill(work.sum.get(), work.sum.get() + buffer, 0.0);

    const DivisorConstants x2 = MakeDivisorConstants(row.divisor, kernels.digits);
    double divisor[Workspace::MaxDivisors];
    double inverse[Workspace::MaxDivisors];
    double halfInverse[Workspace::MaxDivisors];
    double upInverse[Workspace::MaxDivisors];
    double split[Workspace::MaxDivisors];
    double rest[Workspace::MaxDivisors];
    PassSetup setup;
    setup.power = work.power.get();
    setup.sum = work.sum.get();
    setup.longSum = work.longSum.get();
    setup.end = work.words;
    const auto setDivisor = [&](int at, const DivisorConstants& d) {
        divisor[at] = d.divisor;
        inverse[at] = d.inverse;
        halfInverse[at] = d.halfInverse;
        upInverse[at] = d.upInverse;
        split[at] = d.split;
        rest[at] = d.rest;
    };
    setup.divisor = divisor;
    setup.inverse = inverse;
    setup.halfInverse = halfInverse;
    setup.upInverse = upInverse;
    setup.split = split;
    setup.rest = rest;
    setup.head = work.head.get();

    SeriesStats stats = resume != nullptr ? resume->stats : SeriesStats {};
    int k = resume != nullptr ? resume->k : 0;
    int e = resume != nullptr ? resume->e : 1;
    bool ended = resume != nullptr && resume->ended;
    // Terms added into the integer sum words since they were last brought
    // into 0..B-1.
    std::int64_t unnormalized = 0;
    // The zero-limb tests after a term, on its power: the same tests, in the
    // same order, at the same limbs as the limb version makes; `word(w)`
    // gives the power's word w.
    const auto zeroLimbTests = [&](const auto& word) {
        if (starts != nullptr)
            starts->push_back(k);
        if (k <= n && layout.LeadingLimbIsZero(k, word))
            ++k;
        if (tests == 2 && k <= n && layout.LeadingLimbIsZero(k, word)) {
            ++k;
            ++stats.secondTestMoves;
        }
    };
    const TwoTermRow twoTerms(kernels, row);
    // The first words of a pass's power, which a pass of two terms a lane
    // overwrites before the tests.
    double input[HeadWords(2 * Workspace::MaxLanes)];
    std::uint64_t halfStep[HeadWords(2 * Workspace::MaxLanes)];
    while (!ended && stats.terms < to) {
        // Whole passes while the row cannot end inside one: k moves at most
        // `tests` limbs a term.
        const bool paired = twoTerms.Takes(e, k, n, tests);
        const bool whole = paired || k + tests * kernels.lanes < n;
        const int lanes = paired ? kernels.twoTermLanes : whole ? kernels.lanes : 2;
        const int vectors = paired ? kernels.twoTermVectors : whole ? kernels.vectors : 2;
        const int terms = paired ? 2 * lanes : lanes;
        setup.powerDivisor = paired ? twoTerms.power : x2;
        for (int t = 0; t < lanes; ++t) {
            const int position = LanePosition(t, lanes, vectors);
            if (paired) {
                // Terms 2t and 2t + 1: the first divides the lane's dividend
                // by x^2 (2k + 1), the second the quotient by 2k + 3.
                setDivisor(lanes + position,
                    MakeDivisorConstants(row.divisor * (e + 4 * t), kernels.digits));
                setDivisor(position, MakeDivisorConstants(e + 4 * t + 2, kernels.digits));
            } else {
                setDivisor(position, MakeDivisorConstants(e + 2 * t, kernels.digits));
            }
        }
        if (longWords && unnormalized + terms > double_words::MaxLongSumTerms) {
            fast_words::Normalize(work.longSum.get(), work.words, kernels.digits);
            unnormalized = 1;
        }
        unnormalized += terms;
        const int first = layout.FirstWordOfLimb(k);
        const int headWords = HeadWords(terms);
        setup.from = first;
        setup.headSteps = std::min(work.words - first + lanes - 1, headWords + lanes - 1);
        if (paired) {
            const int kept = std::min(headWords, work.words - first);
            std::copy(work.power.get() + first, work.power.get() + first + kept, input);
            std::fill(input + kept, input + headWords, 0.0);
        }
        (paired ? kernels.twoTermPass : lanes == 2 ? kernels.pair : kernels.pass)(setup);

        // The zero-limb tests of the pass's terms, in order, on their powers.
        for (int t = 0; t < lanes; ++t) {
            const int position = LanePosition(t, lanes, vectors);
            if (paired) {
                // The first term's power is the lane's dividend divided by
                // x^2: the input of the pass for the first lane, the quotient
                // of the lane before for the others.
                // Its words up to the last that its tests can read.
                const int before = t == 0 ? 0 : LanePosition(t - 1, lanes, vectors);
                const int count = layout.LastWordOfLimb(std::min(k + tests, n)) - first + 1;
                assert(count >= 1 && count <= headWords);
                twoTerms.HalfStep(
                    [&](int i) -> std::uint64_t {
                        return static_cast<std::uint64_t>(
                            t == 0 ? input[i] : setup.head[(i + t - 1) * lanes + before]);
                    },
                    count, halfStep);
                zeroLimbTests([&](int w) -> std::uint64_t {
                    if (w < first)
                        return 0;
                    assert(w - first < count);
                    return halfStep[w - first];
                });
            }
            zeroLimbTests([&](int w) -> std::uint64_t {
                if (w < first)
                    return 0;
                assert(w - first < headWords);
                return static_cast<std::uint64_t>(setup.head[(w - first + t) * lanes + position]);
            });
            // The row goes on while k < n after a pair.
            if ((paired || t % 2 == 1) && k >= n) {
                assert(t == lanes - 1);
                ended = true;
            }
        }
        stats.terms += terms;
        e += 2 * terms;
        const long long steps = static_cast<long long>(terms) * (work.words - first);
        if (afterPass && !ended
            && !afterPass(paired ? static_cast<long long>(steps * TwoTermStepShare) : steps))
            break;
    }
    stats.finalStart = k;
    if (handOff != nullptr) {
        assert(handOff->words == work.words);
        handOff->stats = stats;
        handOff->ended = ended;
        handOff->k = k;
        handOff->e = e;
        std::copy(work.power.get(), work.power.get() + work.words, handOff->power.get());
    }

    // The row's sum, carried once. The passes add the even terms; a row whose
    // first operation subtracts has the opposite sum.
    std::int64_t* total = work.total.get();
    const std::int64_t sign = row.firstAdded ? 1 : -1;
    for (int w = 0; w < work.words; ++w)
        total[w] = sign * (longWords ? work.longSum[w] : static_cast<std::int64_t>(work.sum[w]));
    fast_words::Normalize(total, work.words, kernels.digits);
    layout.ToLimbs(reinterpret_cast<const std::uint64_t*>(total), limbs);
    AddLimbs(n, 0, limbs, sum);
    return stats;
}

} // namespace wavefront
