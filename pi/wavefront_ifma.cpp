// The IFMA path: the wavefront in six vectors of eight lanes (48 terms a
// pass) over words of 10 digits, with every division done in 64-bit integer
// lanes by the 52-bit multiply-add (bignum/ifma_words.h) instead of in
// doubles. A step of a division is then three multiply-adds and a shift whose
// chain from one word to the next is two multiply-adds and the shift long,
// against three fused multiply-adds and a rounding in doubles; the sums are
// integer additions.
//
// The buffers stay those of the paths in doubles of 10 digits (exact
// integers, see pi/wavefront.h): a pass reads one power word and one sum word
// a step and writes one of each, converting them, and stores the head in
// doubles. The passes of one pair at the end of a row are in scalar doubles.
// Only the functions below the target pragma use AVX-512; the program
// chooses this path at run time when the processor has IFMA.
#include "pi/wavefront.h"

#include <cassert>
#include <cstdint>
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512ifma,avx2,fma,prfchw")

#include "bignum/ifma_words.h"
#include "pi/wavefront_kernel.h"

namespace {

using Vec = __m512i;
constexpr int Lanes = 8;
constexpr int Vectors = 6;

// [below[7], lanes[0 .. 6]]
inline Vec ShiftIn(Vec lanes, Vec below)
{
    return _mm512_alignr_epi64(lanes, below, 7);
}

inline std::int64_t Last(Vec v)
{
    return _mm_cvtsi128_si64(
        _mm512_castsi512_si128(_mm512_permutexvar_epi64(_mm512_set1_epi64(7), v)));
}

// The constants of the divisions of eight lanes.
struct Divisors {
    Vec magic;
    Vec shift;
    Vec negScaled;
    __mmask8 identity = 0;
};

// One step of the divisions of eight lanes: `dividend` and `quotient` hold
// the lanes' u and q of the word before (zero before the first), `word` the
// next word; both are moved on to it (bignum/ifma_words.h).
inline void Step(Vec& dividend, Vec& quotient, Vec word, const Divisors& d, Vec base)
{
    const Vec u
        = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(word, dividend, base), quotient, d.negScaled);
    Vec q = _mm512_srlv_epi64(_mm512_madd52hi_epu64(_mm512_setzero_si512(), u, d.magic), d.shift);
    if (d.identity != 0)
        q = _mm512_mask_and_epi64(q, d.identity, u, _mm512_set1_epi64(ifma_words::Low52));
    dividend = u;
    quotient = q;
}

void RunIfmaPass(const wavefront::PassSetup& p)
{
    constexpr int L = Vectors * Lanes;
    const Vec base = _mm512_set1_epi64(double_words::Base);

    const ifma_words::Divider x2
        = ifma_words::MakeDivider(static_cast<std::uint64_t>(p.powerDivisor.divisor));
    Divisors power;
    power.magic = _mm512_set1_epi64(static_cast<long long>(x2.magic));
    power.shift = _mm512_set1_epi64(static_cast<long long>(x2.shift));
    power.negScaled = _mm512_set1_epi64(static_cast<long long>(x2.negScaled));

    // The lanes' constants come in the order of wavefront::LanePosition.
    // They are made into p.state, after the values (aligned to
    // wavefront::BufferAlignment), and read from there where they are used,
    // so that the registers are left to the values that change from step to
    // step (pi/wavefront_kernel.h: the Windows ABI aligns spilled vectors to
    // 16 bytes only).
    if (p.frameOffset != nullptr)
        *p.frameOffset = FrameOffset();
    assert(wavefront::IsAligned(p.state) && wavefront::IsAligned(p.head));
    constexpr int ValueDoubles = 5 * Vectors * Lanes;
    static_assert(ValueDoubles + 3 * Vectors * Lanes <= wavefront::PassSetup::StateDoubles);
    double* const termMagic = p.state + ValueDoubles;
    double* const termShift = termMagic + Vectors * Lanes;
    double* const termNegScaled = termShift + Vectors * Lanes;
    __mmask8 identity[Vectors] = {};
    for (int v = 0; v < Vectors; ++v) {
        alignas(64) std::uint64_t magic[Lanes];
        alignas(64) std::uint64_t shift[Lanes];
        alignas(64) std::uint64_t negScaled[Lanes];
        for (int lane = 0; lane < Lanes; ++lane) {
            const ifma_words::Divider d
                = ifma_words::MakeDivider(static_cast<std::uint64_t>(p.divisor[v * Lanes + lane]));
            magic[lane] = d.magic;
            shift[lane] = d.shift;
            negScaled[lane] = d.negScaled;
            if (d.identity)
                identity[v] |= static_cast<__mmask8>(1U << lane);
        }
        // Stored as vectors, whose type may alias the doubles of p.state.
        _mm512_store_si512(termMagic + v * Lanes, _mm512_load_si512(magic));
        _mm512_store_si512(termShift + v * Lanes, _mm512_load_si512(shift));
        _mm512_store_si512(termNegScaled + v * Lanes, _mm512_load_si512(negScaled));
    }
    const auto term = [&](int v) {
        Divisors d;
        d.magic = _mm512_load_si512(termMagic + v * Lanes);
        d.shift = _mm512_load_si512(termShift + v * Lanes);
        d.negScaled = _mm512_load_si512(termNegScaled + v * Lanes);
        d.identity = identity[v];
        return d;
    };

    Vec powerDividend[Vectors];
    Vec quotient[Vectors];
    Vec termDividend[Vectors];
    Vec termQuotient[Vectors];
    Vec partial[Vectors];
    // A pass that goes on where it left off (PassSetup::resume) takes these
    // values back from p.state, where it left them.
    static_assert(5 * Vectors * Lanes <= wavefront::PassSetup::StateDoubles);
    Vec* const values[5] = { powerDividend, quotient, termDividend, termQuotient, partial };
    const bool resumed = p.resume > 0;
    const auto stateAt = [&](int value, int v) { return p.state + (value * Vectors + v) * Lanes; };
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; ++v) {
        for (int i = 0; i < 5; ++i)
            values[i][v] = resumed ? _mm512_loadu_si512(stateAt(i, v)) : _mm512_setzero_si512();
    }
    const auto leave = [&] {
#pragma GCC unroll 16
        for (int v = 0; v < Vectors; ++v) {
            for (int i = 0; i < 5; ++i)
                _mm512_storeu_si512(stateAt(i, v), values[i][v]);
        }
    };

    double* const powerWords = p.power;
    double* const sumWords = p.sum;
    // Step s: term t works on word from + s - t, in lane t / Vectors of vector
    // t % Vectors, as in pi/wavefront_kernel.h; even vectors add their terms.
    const int steps = p.end - p.from + L - 1;
    // On a pipeline the steps come in blocks, up to `stop` (PassSetup::sync);
    // a stop at the steps made leaves the pass there.
    int s = p.resume;
    int stop = p.sync == nullptr ? steps : p.sync(p.syncContext, s);
    for (; s < steps; stop = p.sync(p.syncContext, s)) {
        if (stop == s) {
            leave();
            return;
        }
        for (; s < stop; ++s) {
            const int w = p.from + s;
            Vec powerIn[Vectors];
            Vec sumIn[Vectors];
            powerIn[0] = ShiftIn(
                quotient[Vectors - 1], _mm512_set1_epi64(static_cast<std::int64_t>(powerWords[w])));
            sumIn[0] = ShiftIn(
                partial[Vectors - 1], _mm512_set1_epi64(static_cast<std::int64_t>(sumWords[w])));
#pragma GCC unroll 16
            for (int v = 1; v < Vectors; ++v) {
                powerIn[v] = quotient[v - 1];
                sumIn[v] = partial[v - 1];
            }
#pragma GCC unroll 16
            for (int v = 0; v < Vectors; ++v) {
                Step(powerDividend[v], quotient[v], powerIn[v], power, base);
                Step(termDividend[v], termQuotient[v], quotient[v], term(v), base);
                partial[v] = v % 2 == 0 ? _mm512_add_epi64(sumIn[v], termQuotient[v])
                                        : _mm512_sub_epi64(sumIn[v], termQuotient[v]);
            }
            if (s >= L - 1) {
                powerWords[w - (L - 1)] = static_cast<double>(Last(quotient[Vectors - 1]));
                sumWords[w - (L - 1)] = static_cast<double>(Last(partial[Vectors - 1]));
            }
            if (s < p.headSteps) {
#pragma GCC unroll 16
                for (int v = 0; v < Vectors; ++v)
                    _mm512_storeu_pd(p.head + s * L + v * Lanes, _mm512_cvtepi64_pd(quotient[v]));
            }
        }
        if (p.sync == nullptr)
            break;
    }
}

// The pair passes at the end of a row, in scalar doubles.
struct ScalarTag { };

} // namespace

#pragma GCC pop_options

const wavefront::Kernels wavefront::IfmaKernels = {
    Vectors * Lanes,
    Vectors,
    double_words::Digits,
    &RunIfmaPass,
    &wavefront::RunPass<wavefront::OneLane<ScalarTag>, 2>,
};
