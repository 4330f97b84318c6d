#include "bignum/double_words.h"
#include "bignum/fast_words.h"
#include "pi/wavefront.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace wavefront {

namespace {

    using fast_words::WordLayout;

    // A divisor with the constants of its division step in words of `digits`
    // digits.
    struct DoubleDivider {
        double divisor;
        double inverse; // RN(1 / divisor)
        double halfInverse; // inverse / 2, exact
        double upInverse; // RU(1 / divisor)
        double split; // floor(B / divisor)
        double rest; // B mod divisor
    };

    DoubleDivider MakeDoubleDivider(int d, int digits)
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

    // Whether limb k (k <= n) of the power of term t of a pass is zero, the
    // limbs before k being zero: the term's word from + i is
    // head[(i + t) * lanes + position]; words before `from` are zero.
    bool HeadLimbIsZero(const WordLayout& layout, const double* head, int lanes, int t,
        int position, int from, int k)
    {
        return layout.LeadingLimbIsZero(k, [&](int w) -> std::uint64_t {
            if (w < from)
                return 0;
            assert(w - from < HeadWords(lanes));
            return static_cast<std::uint64_t>(head[(w - from + t) * lanes + position]);
        });
    }

} // namespace

bool RowFits(int n, int divisor)
{
    // One term of each lane goes into a sum word: the terms that are not zero
    // must stay within the exact integers of a double.
    return fast_words::MaxNonzeroTerms(n, divisor) <= double_words::MaxSumTerms;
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
    const auto headSize = static_cast<std::size_t>((HeadWords(passLanes) + passLanes) * passLanes);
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

    const DoubleDivider x2 = MakeDoubleDivider(row.divisor, kernels.digits);
    double divisor[Workspace::MaxLanes];
    double inverse[Workspace::MaxLanes];
    double halfInverse[Workspace::MaxLanes];
    double upInverse[Workspace::MaxLanes];
    double split[Workspace::MaxLanes];
    double rest[Workspace::MaxLanes];
    PassSetup setup;
    setup.power = work.power.get();
    setup.sum = work.sum.get();
    setup.longSum = work.longSum.get();
    setup.end = work.words;
    setup.x2 = x2.divisor;
    setup.x2Inverse = x2.inverse;
    setup.x2HalfInverse = x2.halfInverse;
    setup.x2UpInverse = x2.upInverse;
    setup.x2Split = x2.split;
    setup.x2Rest = x2.rest;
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
    while (!ended && stats.terms < to) {
        // Whole passes while the row cannot end inside one: k moves at most
        // `tests` limbs a term.
        const bool whole = k + tests * kernels.lanes < n;
        const int lanes = whole ? kernels.lanes : 2;
        const int vectors = whole ? kernels.vectors : 2;
        for (int t = 0; t < lanes; ++t) {
            const DoubleDivider d = MakeDoubleDivider(e + 2 * t, kernels.digits);
            const int position = LanePosition(t, lanes, vectors);
            divisor[position] = d.divisor;
            inverse[position] = d.inverse;
            halfInverse[position] = d.halfInverse;
            upInverse[position] = d.upInverse;
            split[position] = d.split;
            rest[position] = d.rest;
        }
        if (longWords && unnormalized + lanes > double_words::MaxLongSumTerms) {
            fast_words::Normalize(work.longSum.get(), work.words, kernels.digits);
            unnormalized = 1;
        }
        unnormalized += lanes;
        const int first = layout.FirstWordOfLimb(k);
        setup.from = first;
        setup.headSteps = std::min(work.words - first + lanes - 1, HeadWords(lanes) + lanes - 1);
        (lanes == 2 ? kernels.pair : kernels.pass)(setup);

        // The zero-limb tests of the pass's terms, in order, on their powers.
        for (int t = 0; t < lanes; ++t) {
            if (starts != nullptr)
                starts->push_back(k);
            const int position = LanePosition(t, lanes, vectors);
            if (k <= n && HeadLimbIsZero(layout, setup.head, lanes, t, position, first, k))
                ++k;
            if (tests == 2 && k <= n
                && HeadLimbIsZero(layout, setup.head, lanes, t, position, first, k)) {
                ++k;
                ++stats.secondTestMoves;
            }
            // The row goes on while k < n after a pair.
            if (t % 2 == 1 && k >= n) {
                assert(t == lanes - 1);
                ended = true;
            }
        }
        stats.terms += lanes;
        e += 2 * lanes;
        if (afterPass && !ended && !afterPass(static_cast<long long>(lanes) * (work.words - first)))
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
