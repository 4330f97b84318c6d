// The AVX2 path: passes of eight vectors of four doubles (32 terms) over
// words of 15 digits, the sums in 64-bit integer lanes (bignum/double_words.h).
// Only the functions below the target pragma use AVX2 and FMA; the program
// chooses this path at run time when the processor has them.
#include "pi/wavefront.h"

#include <cstdint>
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,fma,prfchw")

#include "pi/wavefront_kernel.h"

namespace {

struct Avx2Ops {
    using Vec = __m256d;
    static constexpr int Lanes = 4;
    static constexpr bool RoundsDown = false;
    static Vec Set1(double x) { return _mm256_set1_pd(x); }
    static Vec Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, Vec v) { _mm256_storeu_pd(p, v); }
    static Vec Fma(Vec a, Vec b, Vec c) { return _mm256_fmadd_pd(a, b, c); }
    static Vec Fnma(Vec a, Vec b, Vec c) { return _mm256_fnmadd_pd(a, b, c); }
    static Vec Add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
    static Vec Floor(Vec x)
    {
        return _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    // [lanes[3], lanes[0], lanes[1], lanes[2]]
    static Vec Rotate(Vec v) { return _mm256_permute4x64_pd(v, _MM_SHUFFLE(2, 1, 0, 3)); }
    static Vec InsertLow(Vec lanes, double x)
    {
        return _mm256_blend_pd(Rotate(lanes), _mm256_set1_pd(x), 1);
    }
    static double Last(Vec v) { return _mm256_cvtsd_f64(_mm256_permute4x64_pd(v, 3)); }
    static void StoreLast(double* p, Vec v) { *p = Last(v); }
    static void StoreLast(std::int64_t* p, Vec v)
    {
        *p = _mm256_extract_epi64(_mm256_castpd_si256(v), 3);
    }
    static Vec AddBits(Vec a, Vec b)
    {
        return _mm256_castsi256_pd(
            _mm256_add_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b)));
    }
    static Vec SubBits(Vec a, Vec b)
    {
        return _mm256_castsi256_pd(
            _mm256_sub_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b)));
    }
};

// More vectors than registers, but the step has then enough divisions at once
// to keep the multiply-add units busy, which four vectors do not
// (docs/performance.md).
constexpr int Vectors = 8;

// Two terms a lane hold six values a vector instead of four.
constexpr int TwoTermVectors = 4;

} // namespace

#pragma GCC pop_options

const wavefront::Kernels wavefront::Avx2Kernels = {
    Vectors * Avx2Ops::Lanes,
    Vectors,
    double_words::LongDigits,
    &wavefront::RunPass<Avx2Ops, Vectors, double_words::LongDigits>,
    &wavefront::RunPass<wavefront::OneLane<Avx2Ops>, 2, double_words::LongDigits>,
    TwoTermVectors* Avx2Ops::Lanes,
    TwoTermVectors,
    &wavefront::RunPass<Avx2Ops, TwoTermVectors, double_words::LongDigits, true>,
};
