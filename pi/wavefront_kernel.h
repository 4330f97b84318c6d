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

#include <immintrin.h>

namespace wavefront {

// A vector `Ops` provides: Vec, Lanes, Set1, Load, Store, Fma, Fnma, Add,
// Sub, Floor, InsertLow(lanes, x) = [x, lanes[0 .. Lanes - 2]] and
// Last(v) = v[Lanes - 1].

// One lane in scalar doubles, compiled with the instruction set of `Vector`
// (every path has SSE4.1 and FMA): the pair passes at the end of a row.
template <class Vector> struct OneLane {
    using Vec = double;
    static constexpr int Lanes = 1;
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
    static double Last(Vec v) { return v; }
};

// One pass of V vectors of Ops::Lanes lanes: L = V * Lanes terms. Term t of
// the pass sits in lane t / V of vector t % V (pi/wavefront.h), so a term
// takes its dividend from the same lane of the vector before, and only
// vector 0 shifts its lanes. With V even, the terms of a vector are all even
// or all odd: even vectors add their terms, odd ones subtract them. The loops
// over the vectors are unrolled, so that every vector stays in a register.
template <class Ops, int V> void RunPass(const PassSetup& p)
{
    using Vec = typename Ops::Vec;
    constexpr int W = Ops::Lanes;
    constexpr int L = V * W;
    static_assert(V % 2 == 0, "a vector holds terms of one sign only when V is even");

    const Vec base = Ops::Set1(double_words::BaseValue);
    const Vec x2 = Ops::Set1(p.x2);
    const Vec x2Inverse = Ops::Set1(p.x2Inverse);
    const Vec x2Half = Ops::Set1(p.x2HalfInverse);
    Vec divisor[V];
    Vec inverse[V];
    Vec halfInverse[V];
    Vec powerRemainder[V];
    Vec termRemainder[V];
    Vec quotient[V];
    Vec partial[V];
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) {
        divisor[v] = Ops::Load(p.divisor + v * W);
        inverse[v] = Ops::Load(p.inverse + v * W);
        halfInverse[v] = Ops::Load(p.halfInverse + v * W);
        powerRemainder[v] = Ops::Set1(0.0);
        termRemainder[v] = Ops::Set1(0.0);
        quotient[v] = Ops::Set1(0.0);
        partial[v] = Ops::Set1(0.0);
    }

    double* const power = p.power;
    double* const sum = p.sum;
    // Step s: term t works on word from + s - t. The last term's word leaves
    // the wavefront from step L - 1 on; the last step ends the last word.
    const int steps = p.end - p.from + L - 1;
    for (int s = 0; s < steps; ++s) {
        const int w = p.from + s;
        // Vector 0 takes the last vector's quotients of the step before, so its
        // dividend is formed first; the others go from the last vector down,
        // each reading the quotient of the vector below before that one is
        // overwritten, so that every value stays in its own register.
        const Vec powerIn0 = Ops::InsertLow(quotient[V - 1], power[w]);
        const Vec sumIn0 = Ops::InsertLow(partial[V - 1], sum[w]);
#pragma GCC unroll 16
        for (int v = V - 1; v >= 0; --v) {
            quotient[v] = double_words::DivideStep<Ops>(powerRemainder[v],
                v == 0 ? powerIn0 : quotient[v - 1], x2, x2Inverse, x2Half, base);
            const Vec term = double_words::DivideStep<Ops>(
                termRemainder[v], quotient[v], divisor[v], inverse[v], halfInverse[v], base);
            const Vec sumIn = v == 0 ? sumIn0 : partial[v - 1];
            partial[v] = v % 2 == 0 ? Ops::Add(sumIn, term) : Ops::Sub(sumIn, term);
        }
        if (s >= L - 1) {
            power[w - (L - 1)] = Ops::Last(quotient[V - 1]);
            sum[w - (L - 1)] = Ops::Last(partial[V - 1]);
        }
        if (s < p.headSteps) {
#pragma GCC unroll 16
            for (int v = 0; v < V; ++v)
                Ops::Store(p.head + s * L + v * W, quotient[v]);
        }
    }
}

} // namespace wavefront
