// The AVX-512 path: passes of six vectors of eight doubles (48 terms) over
// words of 15 digits, each division rounding down in its multiply-add, the
// sums in 64-bit integer lanes (bignum/double_words.h). Only the functions
// below the target pragma use AVX-512; the program chooses this path at run
// time when the processor has it.
#include "pi/wavefront.h"

#include <cstdint>
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx2,fma,prfchw")

#include "pi/wavefront_kernel.h"

namespace {

struct Avx512Ops {
    using Vec = __m512d;
    static constexpr int Lanes = 8;
    static constexpr bool RoundsDown = true;
    static Vec Set1(double x) { return _mm512_set1_pd(x); }
    static Vec Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm512_storeu_pd(p, v); }
    static Vec Fma(Vec a, Vec b, Vec c) { return _mm512_fmadd_pd(a, b, c); }
    static Vec Fnma(Vec a, Vec b, Vec c) { return _mm512_fnmadd_pd(a, b, c); }
    static Vec FmaDown(Vec a, Vec b, Vec c)
    {
        return _mm512_fmadd_round_pd(a, b, c, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    static Vec Add(Vec a, Vec b) { return _mm512_add_pd(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm512_sub_pd(a, b); }
    static Vec Floor(Vec x)
    {
        return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    static Vec InsertLow(Vec lanes, double x)
    {
        return _mm512_castsi512_pd(_mm512_alignr_epi64(
            _mm512_castpd_si512(lanes), _mm512_castpd_si512(_mm512_set1_pd(x)), 7));
    }
    // Lane 7 alone, by a masked store of the vector that ends at *p: the
    // masked lanes are neither written nor read, wherever they would lie, so
    // their address is formed as an integer.
    static void* EndingAt(void* p)
    {
        return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) - 7 * sizeof(double));
    }
    static void StoreLast(double* p, Vec v) { _mm512_mask_storeu_pd(EndingAt(p), 0x80, v); }
    static void StoreLast(std::int64_t* p, Vec v)
    {
        _mm512_mask_storeu_epi64(EndingAt(p), 0x80, _mm512_castpd_si512(v));
    }
    static Vec AddBits(Vec a, Vec b)
    {
        return _mm512_castsi512_pd(
            _mm512_add_epi64(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
    }
    static Vec SubBits(Vec a, Vec b)
    {
        return _mm512_castsi512_pd(
            _mm512_sub_epi64(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
    }
};

// Six vectors keep both multiply-add units busy: with four, the step waits on
// the chain of a division (four multiply-adds and a subtraction, one after
// the other); with eight, the registers run out (docs/performance.md).
constexpr int Vectors = 6;

// Two terms a lane hold six values a vector instead of four.
constexpr int TwoTermVectors = 4;

} // namespace

#pragma GCC pop_options

const wavefront::Kernels wavefront::Avx512Kernels = {
    Vectors * Avx512Ops::Lanes,
    Vectors,
    double_words::LongDigits,
    &wavefront::RunPass<Avx512Ops, Vectors, double_words::LongDigits>,
    &wavefront::RunPass<wavefront::OneLane<Avx512Ops>, 2, double_words::LongDigits>,
    TwoTermVectors* Avx512Ops::Lanes,
    TwoTermVectors,
    &wavefront::RunPass<Avx512Ops, TwoTermVectors, double_words::LongDigits, true>,
};
