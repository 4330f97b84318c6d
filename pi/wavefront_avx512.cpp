// The AVX-512 path: passes of six vectors of eight doubles (48 terms). Only
// the functions below the target pragma use AVX-512; the program chooses this
// path at run time when the processor has it.
#include "pi/wavefront.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx2,fma")

#include "pi/wavefront_kernel.h"

namespace {

struct Avx512Ops {
    using Vec = __m512d;
    static constexpr int Lanes = 8;
    static Vec Set1(double x) { return _mm512_set1_pd(x); }
    static Vec Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm512_storeu_pd(p, v); }
    static Vec Fma(Vec a, Vec b, Vec c) { return _mm512_fmadd_pd(a, b, c); }
    static Vec Fnma(Vec a, Vec b, Vec c) { return _mm512_fnmadd_pd(a, b, c); }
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
    static double Last(Vec v)
    {
        return _mm512_cvtsd_f64(_mm512_permutexvar_pd(_mm512_set1_epi64(7), v));
    }
};

// Six vectors keep both multiply-add units of the development machine busy:
// with four, the step waits on the chain of a division (three multiply-adds
// and a rounding, one after the other); with eight, the registers run out.
constexpr int Vectors = 6;

} // namespace

#pragma GCC pop_options

const wavefront::Kernels wavefront::Avx512Kernels = {
    Vectors * Avx512Ops::Lanes,
    Vectors,
    &wavefront::RunPass<Avx512Ops, Vectors>,
    &wavefront::RunPass<wavefront::OneLane<Avx512Ops>, 2>,
};
