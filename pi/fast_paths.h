// The paths of the fast series and what the processor offers of them: which
// paths this processor and this build can run, the divisors each path's words
// hold, which path an evaluation of a length takes, and their names.
#pragma once

#include "bignum/fast_words.h"
#include "pi/gauss_series.h"

#include <optional>
#include <string_view>

namespace wavefront {
struct Kernels;
}

enum class FastPath {
    Automatic, // the fastest path the processor has
    Portable,
    Avx2,
    Avx512,
    Ifma, // the AVX-512 wavefront with its divisions in 52-bit integer multiply-adds
};

// Whether the processor (and the build) can run `path`. Automatic and
// Portable always can. The others need an x86 build and, as the processor
// and its system report them (the system must also keep the vector
// registers' state):
//  - avx2: AVX2 and FMA;
//  - avx512: AVX-512F, with AVX2 and FMA (the rows' ends run in AVX2);
//  - ifma: AVX-512F, AVX-512DQ and AVX-512IFMA, with AVX2 and FMA.
// The answer is read once, at the first call.
bool FastPathAvailable(FastPath path);

// The largest divisor a division step of `path` holds exactly (its words'
// bound, bignum/): the portable path's narrowest words, the 15-digit long
// words of AVX2 and AVX-512, the 10-digit words of IFMA. The plain limb
// operations hold MaxDivisor.
long long FastPathLargestDivisor(FastPath path);

// Whether `path` holds every divisor and every sum of an evaluation at last
// limb index n (Automatic: some path does).
bool FastPathHolds(FastPath path, int n);

// The path an evaluation with `requested` runs at last index n: Automatic, a
// path the processor lacks or one that does not hold n gives the fastest
// path the processor has that holds it (n = 0: the fastest it has).
FastPath ResolveFastPath(FastPath requested, int n = 0);

// The path for the rows `rows` at last index n, with the portable path's
// 14-digit words limited to divisors up to `wideLimit`: `requested` where the
// processor has it and it holds them, else the fastest that does; Automatic
// when none does.
FastPath FastPathForRows(
    FastPath requested, int n, const GaussRow* rows, int rowCount, fast_words::Word wideLimit);

// "portable", "avx2", "avx512", "ifma" ("automatic" for Automatic).
const char* FastPathName(FastPath path);

// The path of that name (as FastPathName gives it), or nothing.
std::optional<FastPath> FastPathNamed(std::string_view name);

// Terms a path computes in one sweep over the words (2 for the portable one).
int FastPathTermsPerSweep(FastPath path);

// The vector kernels of `path` (pi/wavefront.h); null for the portable path
// and Automatic.
const wavefront::Kernels* FastPathKernels(FastPath path);
