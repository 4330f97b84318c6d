#include "pi/fast_row.h"

#include "pi/row_scheduler.h"
#include "pi/series_bounds.h"
#include "pi/series_tuning.h"

#include <algorithm>
#include <cassert>
#include <new>

using fast_words::Divider;
using fast_words::SignedWord;
using fast_words::WideDigits;
using fast_words::Word;
using fast_words::WordLayout;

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
// `carries` holds the four r * base from one block of words to the next.
template <int Digits, bool UnitFirst, bool AddFirst>
void SweepPair(Word* power, Word* firstPower, SignedWord* sum, int from, int to,
    const Divider& x2Divider, const Divider& firstDivider, const Divider& secondDivider,
    Word* carries)
{
    // Local copies: the compiler need not reload them after every store.
    const Divider byX2 = x2Divider;
    const Divider byFirst = firstDivider;
    const Divider bySecond = secondDivider;
    constexpr Word base = fast_words::Pow10[Digits];
    // r * base for each division: the part of the next step's dividend that
    // the remainder brings.
    Word c1 = carries[0];
    Word c2 = carries[1];
    Word c3 = carries[2];
    Word c4 = carries[3];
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
    carries[0] = c1;
    carries[1] = c2;
    carries[2] = c3;
    carries[3] = c4;
    (void)byFirst;
}

using SweepFunction = void (*)(
    Word*, Word*, SignedWord*, int, int, const Divider&, const Divider&, const Divider&, Word*);

template <int Digits> SweepFunction PickSweep(bool unitFirst, bool addFirst)
{
    if (unitFirst)
        return addFirst ? SweepPair<Digits, true, true> : SweepPair<Digits, true, false>;
    return addFirst ? SweepPair<Digits, false, true> : SweepPair<Digits, false, false>;
}

SweepFunction PickSweep(int digits, bool unitFirst, bool addFirst)
{
    switch (digits) {
    case 14:
        return PickSweep<14>(unitFirst, addFirst);
    case 13:
        return PickSweep<13>(unitFirst, addFirst);
    case 12:
        return PickSweep<12>(unitFirst, addFirst);
    case 11:
        return PickSweep<11>(unitFirst, addFirst);
    default:
        assert(digits == fast_words::NarrowestDigits);
        return PickSweep<fast_words::NarrowestDigits>(unitFirst, addFirst);
    }
}

} // namespace

namespace {

using row_pipeline::RowState;

// The words of the pass whose first odd divisor is e: the widest whose limit
// x^2 and the pair's second divisor e + 2 stay within (the odd divisor only
// grows, so the words only narrow); 0 when even the narrowest would not hold.
int DigitsOfPass(const GaussRow& row, Word wideLimit, std::int64_t e)
{
    return PortableWordDigits(
        std::max(static_cast<Word>(row.divisor), static_cast<Word>(e) + 2), wideLimit);
}

// The words a row's power is in before the pass whose first odd divisor is
// e: those of the pass before, or at the row's start those of its first pass.
int DigitsBeforePass(const GaussRow& row, Word wideLimit, int pass, int e)
{
    return DigitsOfPass(row, wideLimit, pass == 0 ? e : e - 4);
}

// number (in words of `from` digits, each 0..B-1) <- the same number in
// words of `to` digits, through `scratch` (room for the narrower words).
void RegroupInPlace(Word* number, int n, int from, int to, Word* scratch)
{
    const WordLayout target(n, to);
    fast_words::Regroup(WordLayout(n, from), number, target, scratch);
    std::copy(scratch, scratch + target.words, number);
}

// Brings the thread's sum into the words of `digits`, each 0..B-1.
void NormalizeSum(FastRowWorkspace& work, int digits)
{
    fast_words::Normalize(work.sum.get(), WordLayout(work.n, work.sumDigits).words, work.sumDigits);
    if (digits != work.sumDigits) {
        // Every word is 0..B-1 now, a Word as well.
        RegroupInPlace(reinterpret_cast<Word*>(work.sum.get()), work.n, work.sumDigits, digits,
            work.firstPower.get());
        work.sumDigits = digits;
    }
    work.unnormalized = 1;
}

} // namespace

int PortableWordDigits(Word divisor, Word wideLimit)
{
    for (int digits = WideDigits; digits >= fast_words::NarrowestDigits; --digits) {
        Word limit = fast_words::LargestDivisor(digits);
        // A limit below the arithmetic's (tests) is ten times more for every
        // digit less.
        if (wideLimit < fast_words::LargestDivisor(WideDigits))
            limit = std::min(limit, wideLimit * fast_words::Pow10[WideDigits - digits]);
        if (divisor <= limit)
            return digits;
    }
    return 0;
}

int PortableNarrowestDigits(int n, const GaussRow& row, Word wideLimit)
{
    // The last pass's second odd divisor is at most 2T + 1 for T terms.
    return PortableWordDigits(std::max(static_cast<Word>(row.divisor),
                                  static_cast<Word>(2 * series_bounds::RowTermsBound(n, row) + 1)),
        wideLimit);
}

bool FastRowPower::Allocate(int lastIndex, int narrowestDigits)
{
    *this = FastRowPower {};
    const int words = WordLayout(lastIndex, narrowestDigits).words;
    power.reset(new (std::nothrow) Word[static_cast<std::size_t>(words)]);
    if (!power)
        return false;
    capacity = words;
    return true;
}

bool FastRowWorkspace::Allocate(int lastIndex, int narrowestDigits)
{
    *this = FastRowWorkspace {};
    const int words = WordLayout(lastIndex, narrowestDigits).words;
    const auto size = static_cast<std::size_t>(words);
    std::unique_ptr<Word[]> f(new (std::nothrow) Word[size]());
    std::unique_ptr<SignedWord[]> s(new (std::nothrow) SignedWord[size]());
    if (!f || !s)
        return false;
    n = lastIndex;
    capacity = words;
    firstPower = std::move(f);
    sum = std::move(s);
    return true;
}

void LoadFastRowPower(
    const GaussRow& row, Word wideLimit, FastRowWorkspace& work, FastRowPower& power)
{
    assert(power.capacity == work.capacity);
    WordLayout(work.n, DigitsBeforePass(row, wideLimit, 0, 1))
        .FromInteger(row.initialPower, power.power.get());
}

RowState EvaluateFastRowPass(const FastRowPass& pass, FastRowWorkspace& work)
{
    const GaussRow& row = pass.row;
    const int n = work.n;
    assert(row.initialPower >= 0 && row.initialPower < LimbBase);
    assert(row.divisor >= 2 && row.divisor <= MaxDivisor);
    assert(pass.wideLimit >= 1 && pass.wideLimit <= fast_words::LargestDivisor(WideDigits));
    assert(DigitsOfPass(row, pass.wideLimit, pass.before.e) != 0);
    assert(pass.power.capacity == work.capacity);
    RowState after = pass.before;
    const int e = after.e;
    const int digits = DigitsOfPass(row, pass.wideLimit, e);
    const WordLayout layout(n, digits);
    Word* power = pass.power.power.get();

    // Where the odd divisor passes the limit, the power goes on in narrow
    // words: the same digits, regrouped, once the pass before has done all of
    // them.
    const int powerDigits = DigitsBeforePass(row, pass.wideLimit, pass.pass, e);
    if (powerDigits != digits) {
        if (pass.pipelined)
            pass.pipeline.WaitForUpstream(pass.pass, WordLayout(n, powerDigits).words);
        RegroupInPlace(power, n, powerDigits, digits, work.firstPower.get());
    }
    // The thread's sum in the pass's words, within the bound of its deferred
    // carries.
    if (work.sumDigits != digits || work.unnormalized + 1 > fast_words::MaxDeferredPairs(digits))
        NormalizeSum(work, digits);
    ++work.unnormalized;

    const Word e1 = static_cast<Word>(e);
    const Word e2 = static_cast<Word>(e) + 2;
    assert(e2 <= fast_words::LargestDivisor(digits));
    const bool unitFirst = e1 == 1;
    const Divider byX2 = fast_words::MakeDivider(static_cast<Word>(row.divisor), digits);
    const Divider byFirst = unitFirst ? Divider {} : fast_words::MakeDivider(e1, digits);
    const Divider bySecond = fast_words::MakeDivider(e2, digits);
    const SweepFunction sweep = PickSweep(digits, unitFirst, row.firstAdded);
    Word carries[4] = {};
    const int first = layout.FirstWordOfLimb(after.k);

    // The zero-limb tests after a term, on that term's power.
    const auto zeroLimbTests = [&](const Word* number) {
        ZeroLimbTests(
            row, layout, pass.pipeline.starts(), after, [number](int w) { return number[w]; });
    };
    const auto test = [&] {
        zeroLimbTests(work.firstPower.get());
        zeroLimbTests(power);
        after.stats.terms += 2;
        after.e += 4;
        after.ended = after.k >= n;
        if (after.ended)
            after.stats.finalStart = after.k;
        pass.pipeline.Publish(pass.pass, after);
    };
    const auto sweepTo = [&](int from, int to) {
        sweep(power, work.firstPower.get(), work.sum.get(), from, to, byX2, byFirst, bySecond,
            carries);
    };
    if (!pass.pipelined) {
        sweepTo(first, layout.words);
        test();
        pass.pipeline.Release(pass.pass, layout.words);
    } else {
        // The head: the words that the tests read (the start index moves at
        // most `zeroLimbTests` limbs a term); then blocks of words, each once
        // the pass before has done them, released as they are done.
        const int head
            = layout.LastWordOfLimb(std::min(pass.before.k + 2 * row.zeroLimbTests, n)) + 1;
        const int steps = layout.words - first;
        const int block = series_tuning::PortableBlockWords(steps);
        const row_scheduler::PassWalk walk { first, layout.words, steps,
            std::min(steps, head - first), 0, 0, block, block };
        row_scheduler::PassDriver driver(pass.pipeline, pass.pass, walk);
        // After a change-over the pass before has done every word.
        if (powerDigits != digits)
            driver.UpstreamDone();
        else
            driver.FollowLead(pass.threadsInRow);
        driver.Walk(test, [&](int from, int to) { sweepTo(first + from, first + to); });
    }
    if (after.ended)
        pass.pipeline.MarkDone();
    return after;
}

std::int64_t* FinishFastRowSum(FastRowWorkspace& work)
{
    NormalizeSum(work, WideDigits);
    return work.sum.get();
}
