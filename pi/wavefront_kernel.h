// The wavefront pass (pi/wavefront.h) over any vector type. Included only by
// the files of the vector paths, after their `#pragma GCC target`, once every
// other header is in: each template here is instantiated with a vector type
// of that file's own anonymous namespace, so every instantiation is local to
// its file and compiled for its instruction set only.
//
// Exactness: every quotient comes from double_words::DivideStep, exact for
// every divisor up to MaxDivisor (the reasoning and its static_assert are
// there); a lane's sum adds or subtracts whole words, and the row's sum words
// stay exact integers while the row has at most MaxSumTerms terms, which
// wavefront::RowFits checks before a row is run.
#pragma once

#include "bignum/double_words.h"
#include "pi/wavefront.h"
#include "system/aligned_call.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

namespace wavefront {

// A vector `Ops` provides: Vec, Lanes, Set1, Load, Store, Fma, Fnma, Add,
// Sub, Floor, InsertLow(lanes, x) = [x, lanes[0 .. Lanes - 2]],
// StoreLast(p, v): *p = v[Lanes - 1] (for a double or, bit for bit, a 64-bit
// integer), AddBits and SubBits (wrapping 64-bit integer arithmetic on the
// lanes' bits); and RoundsDown, true when it also has FmaDown, a multiply-add
// rounded toward minus infinity, with which the divisions of long words take
// the quotient that rounds down (bignum/double_words.h).

// One lane in scalar doubles, compiled with the instruction set of `Vector`
// (every path has SSE4.1 and FMA): the pair passes at the end of a row.
template <class Vector> struct OneLane {
    using Vec = double;
    static constexpr int Lanes = 1;
    static constexpr bool RoundsDown = false;
    static Vec Set1(double x) { return x; }
    static Vec Load(const double* p) { return *p; }
    static void Store(double* p, Vec v) { *p = v; }
    static Vec Fma(Vec a, Vec b, Vec c) { return __builtin_fma(a, b, c); }
    static Vec Fnma(Vec a, Vec b, Vec c) { return __builtin_fma(-a, b, c); }
    static Vec Add(Vec a, Vec b) { return a + b; }
    static Vec Sub(Vec a, Vec b) { return a - b; }
    static Vec Floor(Vec x)
    {
        const __m128d v = _mm_set_sd(x);
        return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    }
    static Vec InsertLow(Vec, double x) { return x; }
    static void StoreLast(double* p, Vec v) { *p = v; }
    static void StoreLast(std::int64_t* p, Vec v) { *p = std::bit_cast<std::int64_t>(v); }
    // Wrapping 64-bit integer arithmetic on the bits of two doubles.
    static Vec AddBits(Vec a, Vec b)
    {
        return std::bit_cast<double>(
            std::bit_cast<std::uint64_t>(a) + std::bit_cast<std::uint64_t>(b));
    }
    static Vec SubBits(Vec a, Vec b)
    {
        return std::bit_cast<double>(
            std::bit_cast<std::uint64_t>(a) - std::bit_cast<std::uint64_t>(b));
    }
};

// One pass of V vectors of Ops::Lanes lanes: L = V * Lanes terms. Term t of
// the pass sits in lane t / V of vector t % V (pi/wavefront.h), so a term
// takes its dividend from the same lane of the vector before, and only
// vector 0 shifts its lanes. With V even, the terms of a vector are all even
// or all odd: even vectors add their terms, odd ones subtract them. The loops
// over the vectors are unrolled, so that every vector stays in a register.
// TwoTerms (long words): lane t of the pass makes terms 2t and 2t + 1 of it,
// its power dividing by x^4 (pi/wavefront.h); every lane adds its first term
// and subtracts its second.
template <class Ops, int V, int Digits = double_words::Digits, bool TwoTerms = false>
void RunPass(const PassSetup& p)
{
    using Vec = typename Ops::Vec;
    constexpr int W = Ops::Lanes;
    constexpr int L = V * W;
    static_assert(V % 2 == 0, "a vector holds terms of one sign only when V is even");
    // Long words: 15 digits with sums in 64-bit integers (bignum/double_words.h).
    constexpr bool Long = Digits == double_words::LongDigits;
    static_assert(Long || Digits == double_words::Digits);
    static_assert(Long || !Ops::RoundsDown, "10-digit words take the quotient with a floor");
    static_assert(Long || !TwoTerms, "two terms a lane take the divisors of long words");
    using SumWord = std::conditional_t<Long, std::int64_t, double>;

    if (p.frameOffset != nullptr)
        *p.frameOffset = FrameOffset();
    assert(IsAligned(p.state) && IsAligned(p.head) && IsAligned(p.divisor) && IsAligned(p.inverse)
        && IsAligned(p.halfInverse) && IsAligned(p.upInverse) && IsAligned(p.split)
        && IsAligned(p.rest));
    const Vec base = Ops::Set1(double_words::BaseValue);
    const Vec shift = Ops::Set1(double_words::IntegerShift);
    const DivisorConstants& powerDivisor = p.powerDivisor;
    const Vec x2 = Ops::Set1(powerDivisor.divisor);
    const Vec x2Inverse
        = Ops::Set1(Ops::RoundsDown ? powerDivisor.upInverse : powerDivisor.inverse);
    const Vec x2Half = Ops::Set1(powerDivisor.halfInverse);
    const Vec x2Split = Ops::Set1(powerDivisor.split);
    const Vec x2Rest = Ops::Set1(powerDivisor.rest);
    // One division step: `inverse` is RU(1 / d) where the quotient rounds
    // down, RN(1 / d) with its half otherwise; `split` and `rest` serve long
    // words, whose quotient comes with IntegerShift added when `biased`.
    const auto divide = [&](Vec& remainder, Vec word, Vec divisor, Vec inverse, Vec half, Vec split,
                            Vec rest, bool biased) {
        if constexpr (Long) {
            const auto quotient = [&](Vec x) {
                if constexpr (Ops::RoundsDown)
                    return double_words::QuotientDown<Ops>(x, inverse, shift);
                else
                    return double_words::QuotientNearest<Ops>(x, inverse, half, shift);
            };
            return double_words::LongDivideStep<Ops>(
                remainder, word, divisor, split, rest, quotient, biased);
        } else {
            return double_words::DivideStep<Ops>(remainder, word, divisor, inverse, half, base);
        }
    };
    // A term joins the partial sum; long words add the bits of the biased
    // quotient, whose bias the next term takes off again.
    const auto addTerm = [&](Vec sum, Vec term, bool add) {
        if constexpr (Long)
            return add ? Ops::AddBits(sum, term) : Ops::SubBits(sum, term);
        else
            return add ? Ops::Add(sum, term) : Ops::Sub(sum, term);
    };
    // Per vector: the constants of its lanes' divisors (for two terms a lane,
    // entry 1 those of the first term, which divides the dividend of the
    // power by x^2 (2k + 1), and entry 0 those of the second, which divides
    // the quotient as a single term does). They are read where they are
    // used, from the workspace's fields of them, aligned to BufferAlignment,
    // not held in locals: five of them a vector would take more registers
    // than there are, and the locals that the compiler spills land on the
    // stack, which the Windows ABI aligns to 16 bytes only, so that spilled
    // vectors there straddle two cache lines (half of those of 32 bytes,
    // every one of 64). Read as operands, they leave the registers to the
    // values that change from step to step.
    constexpr int Divisors = TwoTerms ? 2 : 1;
    const double* const inverseField = Ops::RoundsDown ? p.upInverse : p.inverse;
    const auto constant
        = [&](const double* field, int i, int v) { return Ops::Load(field + i * L + v * W); };
    Vec powerRemainder[V];
    Vec termRemainder[Divisors][V];
    Vec quotient[V];
    Vec partial[V];
    // Two terms a lane: the first term's quotient, made with the power's.
    Vec early[V];
    // A pass that goes on where it left off (PassSetup::resume) takes these
    // values back from p.state, where it left them, vector by vector.
    static_assert((4 + Divisors) * V * W <= PassSetup::StateDoubles);
    const bool resumed = p.resume > 0;
    const auto stateAt = [&](int value, int v) { return p.state + (value * V + v) * W; };
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) {
        for (int i = 0; i < Divisors; ++i)
            termRemainder[i][v] = resumed ? Ops::Load(stateAt(4 + i, v)) : Ops::Set1(0.0);
        powerRemainder[v] = resumed ? Ops::Load(stateAt(0, v)) : Ops::Set1(0.0);
        quotient[v] = resumed ? Ops::Load(stateAt(1, v)) : Ops::Set1(0.0);
        partial[v] = resumed ? Ops::Load(stateAt(2, v)) : Ops::Set1(0.0);
        early[v] = resumed ? Ops::Load(stateAt(3, v)) : Ops::Set1(0.0);
    }
    const auto leave = [&] {
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
            for (int i = 0; i < Divisors; ++i)
                Ops::Store(stateAt(4 + i, v), termRemainder[i][v]);
            Ops::Store(stateAt(0, v), powerRemainder[v]);
            Ops::Store(stateAt(1, v), quotient[v]);
            Ops::Store(stateAt(2, v), partial[v]);
            Ops::Store(stateAt(3, v), early[v]);
        }
    };

    double* const power = p.power;
    SumWord* sum = nullptr;
    if constexpr (Long)
        sum = p.longSum;
    else
        sum = p.sum;
    // Step s: term t works on word from + s - t. The last term's word leaves
    // the wavefront from step L - 1 on; the last step ends the last word.
    // The loop is pipelined by half a step: round s makes the term divisions
    // of step s and the power divisions of step s + 1, which need the same
    // quotients of step s but not each other, so that the processor finds
    // work that is ready next to each other in the instruction stream.
    const int steps = p.end - p.from + L - 1;
    // On a pipeline the steps come in blocks, up to `stop` (PassSetup::sync);
    // a stop at the steps made leaves the pass there.
    int s = p.resume;
    int stop = p.sync == nullptr ? steps : p.sync(p.syncContext, s);
    if (stop == s && s < steps) {
        if (resumed)
            leave();
        return;
    }
    // Divides `word` by the divisor of entry i of vector v.
    const auto divideTerm = [&](int i, int v, Vec word) {
        return divide(termRemainder[i][v], word, constant(p.divisor, i, v),
            constant(inverseField, i, v), Ops::RoundsDown ? shift : constant(p.halfInverse, i, v),
            Long ? constant(p.split, i, v) : shift, Long ? constant(p.rest, i, v) : shift, true);
    };
    const auto powerStep = [&](int v, Vec word) {
        quotient[v]
            = divide(powerRemainder[v], word, x2, x2Inverse, x2Half, x2Split, x2Rest, false);
        if constexpr (TwoTerms)
            early[v] = divideTerm(1, v, word);
    };
    if (!resumed) {
        const Vec powerIn0 = Ops::InsertLow(quotient[V - 1], power[p.from]);
#pragma GCC unroll 16
        for (int v = V - 1; v >= 0; --v)
            powerStep(v, v == 0 ? powerIn0 : quotient[v - 1]);
    }
    for (; s < steps; stop = p.sync(p.syncContext, s)) {
        if (stop == s) {
            leave();
            return;
        }
        for (; s < stop; ++s) {
            const int w = p.from + s;
            if (s < p.headSteps) {
#pragma GCC unroll 16
                for (int v = 0; v < V; ++v)
                    Ops::Store(p.head + s * L + v * W, quotient[v]);
            }
            // Vector 0 takes the last vector's quotients and partial sums of the
            // step before, so its inputs are formed first; the others go from the
            // last vector down, each reading the values of the vector below before
            // that one is overwritten, so that every value stays in its own
            // register.
            // The power's words come from the processor of the pass before on a
            // pipeline: asked for ahead, and for writing, which this pass does
            // L steps after it reads them.
            if (w % 8 == 0)
                __builtin_prefetch(power + w + 64, 1);
            const Vec lastQuotient = quotient[V - 1];
            const Vec powerIn0 = Ops::InsertLow(lastQuotient, power[w + 1]);
            const Vec sumIn0 = Ops::InsertLow(partial[V - 1], std::bit_cast<double>(sum[w]));
#pragma GCC unroll 16
            for (int v = V - 1; v >= 0; --v) {
                const Vec term = divideTerm(0, v, quotient[v]);
                const Vec sumIn = v == 0 ? sumIn0 : partial[v - 1];
                if constexpr (TwoTerms)
                    partial[v] = addTerm(addTerm(sumIn, early[v], true), term, false);
                else
                    partial[v] = addTerm(sumIn, term, v % 2 == 0);
                if (v < V - 1)
                    powerStep(v + 1, quotient[v]);
            }
            powerStep(0, powerIn0);
            if (s >= L - 1) {
                Ops::StoreLast(power + w - (L - 1), lastQuotient);
                Ops::StoreLast(sum + w - (L - 1), partial[V - 1]);
            }
        }
        if (p.sync == nullptr)
            break;
    }
}

} // namespace wavefront
