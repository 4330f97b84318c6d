#include "pi/fast_row.h"

#include <algorithm>
#include <cassert>
#include <new>

using fast_words::Divider;
using fast_words::NarrowDigits;
using fast_words::SignedWord;
using fast_words::WideDigits;
using fast_words::Word;
using fast_words::WordLayout;

bool FastRowWorkspace::Allocate(int lastIndex)
{
    *this = FastRowWorkspace {};
    const int words = WordLayout(lastIndex, NarrowDigits).words;
    const auto size = static_cast<std::size_t>(words);
    std::unique_ptr<Word[]> p(new (std::nothrow) Word[size]);
    std::unique_ptr<Word[]> f(new (std::nothrow) Word[size]);
    std::unique_ptr<SignedWord[]> s(new (std::nothrow) SignedWord[size]);
    std::unique_ptr<Limb[]> l(new (std::nothrow) Limb[static_cast<std::size_t>(lastIndex) + 1]);
    if (!p || !f || !s || !l)
        return false;
    n = lastIndex;
    capacity = words;
    power = std::move(p);
    firstPower = std::move(f);
    sum = std::move(s);
    limbs = std::move(l);
    return true;
}

namespace {

// One pair of terms in one sweep from word `from` to the end. With the power
// P of the previous term on entry, it computes in one pass, word by word:
//   P1 = P / x^2     (the first term's power, kept in firstPower),
//   T1 = P1 / e1     (the first term),
//   P2 = P1 / x^2    (the second term's power, left in power),
//   T2 = P2 / e2     (the second term),
// and adds T1 - T2 (or T2 - T1) to the sum words without carrying. Each of the
// four divisions runs its own remainder from word to word exactly as the limb
// division does, so every quotient word is the truncated quotient of the same
// integer. The words before `from` are zero in P and so in every result.
template <int Digits, bool UnitFirst, bool AddFirst>
void SweepPair(Word* power, Word* firstPower, SignedWord* sum, int from, int to,
    const Divider& x2Divider, const Divider& firstDivider, const Divider& secondDivider)
{
    // Local copies: the compiler need not reload them after every store.
    const Divider byX2 = x2Divider;
    const Divider byFirst = firstDivider;
    const Divider bySecond = secondDivider;
    constexpr Word base = fast_words::Pow10[Digits];
    // r * base for each division: the part of the next step's dividend that
    // the remainder brings.
    Word c1 = 0;
    Word c2 = 0;
    Word c3 = 0;
    Word c4 = 0;
    for (int i = from; i < to; ++i) {
        const Word u1 = c1 + power[i];
        const Word q1 = Quotient(u1, byX2);
        c1 = u1 * base - q1 * byX2.scaledDivisor;

        Word q2 = q1;
        if constexpr (!UnitFirst) {
            const Word u2 = c2 + q1;
            q2 = Quotient(u2, byFirst);
            c2 = u2 * base - q2 * byFirst.scaledDivisor;
        }

        const Word u3 = c3 + q1;
        const Word q3 = Quotient(u3, byX2);
        c3 = u3 * base - q3 * byX2.scaledDivisor;

        const Word u4 = c4 + q3;
        const Word q4 = Quotient(u4, bySecond);
        c4 = u4 * base - q4 * bySecond.scaledDivisor;

        firstPower[i] = q1;
        power[i] = q3;
        const SignedWord delta = static_cast<SignedWord>(q2) - static_cast<SignedWord>(q4);
        sum[i] += AddFirst ? delta : -delta;
    }
    (void)c2;
    (void)byFirst;
}

using SweepFunction
    = void (*)(Word*, Word*, SignedWord*, int, int, const Divider&, const Divider&, const Divider&);

template <int Digits> SweepFunction PickSweep(bool unitFirst, bool addFirst)
{
    if (unitFirst)
        return addFirst ? SweepPair<Digits, true, true> : SweepPair<Digits, true, false>;
    return addFirst ? SweepPair<Digits, false, true> : SweepPair<Digits, false, false>;
}

SweepFunction PickSweep(int digits, bool unitFirst, bool addFirst)
{
    return digits == WideDigits ? PickSweep<WideDigits>(unitFirst, addFirst)
                                : PickSweep<NarrowDigits>(unitFirst, addFirst);
}

} // namespace

SeriesStats EvaluateRowFast(int n, const GaussRow& row, FastRowWorkspace& work, LimbArray sum,
    Word limit, std::vector<int>* starts)
{
    assert(work.n == n);
    assert(row.initialPower >= 0 && row.initialPower < LimbBase);
    assert(row.divisor >= 2 && row.divisor <= MaxDivisor);
    assert(limit >= 1 && limit <= fast_words::LargestDivisor(WideDigits));
    assert(fast_words::MaxNonzeroTerms(n, row.divisor) / 2 + 1
        <= fast_words::MaxDeferredPairs(WideDigits));
    const Word x2 = static_cast<Word>(row.divisor);

    int digits = x2 <= limit ? WideDigits : NarrowDigits;
    WordLayout layout(n, digits);
    Word* power = work.power.get();
    Word* firstPower = work.firstPower.get();
    SignedWord* rowSum = work.sum.get();
    Limb* limbs = work.limbs.get();
    std::fill(limbs, limbs + n + 1, 0);
    limbs[0] = row.initialPower;
    layout.FromLimbs(limbs, power);
    std::fill(firstPower, firstPower + work.capacity, Word { 0 });
    std::fill(rowSum, rowSum + work.capacity, SignedWord { 0 });
    Divider byX2 = fast_words::MakeDivider(x2, digits);

    // The row's sum read as non-negative words (after Normalize): the signed
    // and unsigned forms of one integer type may alias.
    Word* rowSumWords = reinterpret_cast<Word*>(rowSum);

    SeriesStats stats;
    int k = 0;
    int e = 1;
    // The zero-limb tests after a term, on that term's power: the same tests,
    // in the same order, at the same limbs as the limb version makes.
    const auto zeroLimbTests = [&](const Word* number) {
        const auto word = [number](int w) { return number[w]; };
        if (k <= n && layout.LeadingLimbIsZero(k, word))
            ++k;
        if (row.zeroLimbTests == 2 && k <= n && layout.LeadingLimbIsZero(k, word)) {
            ++k;
            ++stats.secondTestMoves;
        }
    };
    do {
        const Word e1 = static_cast<Word>(e);
        const Word e2 = static_cast<Word>(e) + 2;
        if (digits == WideDigits && e2 > limit) {
            // Go on in narrow words: the same digits, regrouped.
            const WordLayout narrow(n, NarrowDigits);
            layout.ToLimbs(power, limbs);
            narrow.FromLimbs(limbs, power);
            fast_words::Normalize(rowSum, layout.words, digits);
            layout.ToLimbs(rowSumWords, limbs);
            narrow.FromLimbs(limbs, rowSumWords);
            digits = NarrowDigits;
            layout = narrow;
            byX2 = fast_words::MakeDivider(x2, digits);
        }
        assert(e2 <= fast_words::LargestDivisor(digits));
        const bool unitFirst = e1 == 1;
        const Divider byFirst = unitFirst ? Divider {} : fast_words::MakeDivider(e1, digits);
        const Divider bySecond = fast_words::MakeDivider(e2, digits);

        if (starts != nullptr)
            starts->push_back(k);
        const SweepFunction sweep = PickSweep(digits, unitFirst, row.firstAdded);
        sweep(power, firstPower, rowSum, layout.FirstWordOfLimb(k), layout.words, byX2, byFirst,
            bySecond);
        zeroLimbTests(firstPower);
        if (starts != nullptr)
            starts->push_back(k);
        zeroLimbTests(power);
        stats.terms += 2;
        e += 4;
    } while (k < n);
    stats.finalStart = k;

    fast_words::Normalize(rowSum, layout.words, digits);
    layout.ToLimbs(rowSumWords, limbs);
    AddLimbs(n, 0, limbs, sum);
    return stats;
}
