/*
 * Decides which arithmetic path a series evaluation runs on, from two independent questions: can
 * this processor run the path, and do the path's words hold the divisors of the rows at last index
 * n. PathHoldsRows answers the second row by row; FastPathForRows joins both, keeping a request
 * that passes and otherwise trying a fixed order of paths. The other functions apply these answers
 * to GaussSeries or map a path to its name, limit or kernels. The only shared state is the
 * availability table, constant once filled.
 */
#include "pi/fast_paths.h"

#include "bignum/double_words.h"
#include "pi/fast_row.h"
#include "pi/lengths.h"
#include "pi/series_bounds.h"
#include "pi/wavefront.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// What the processor and its system report (see FastPathAvailable).
bool ProcessorHas(FastPath path)
{
#if defined(__x86_64__) || defined(__i386__)
    // Fills the data that __builtin_cpu_supports reads, in case a call comes before the runtime's
    // own constructors have run.
    __builtin_cpu_init();
    switch (path) {
    case FastPath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case FastPath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")
            && __builtin_cpu_supports("fma");
    case FastPath::Ifma:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512ifma") && __builtin_cpu_supports("avx2")
            && __builtin_cpu_supports("fma");
    default:
        return true;
    }
#else
    return path == FastPath::Automatic || path == FastPath::Portable;
#endif
}

// What each path holds at the longest length the series compute
// (10,000,000 decimals, its largest divisor 7,966,409, the last odd divisor of
// row 1): the portable path in 12-digit words, AVX2 and AVX-512 in their long
// words; the 10-digit words of IFMA hold 200,000 decimals, not 500,000; the
// plain limb operations hold 269,552 decimals.
static_assert(static_cast<fast_words::Word>(SeriesLargestDivisor(LongestSeriesLength))
    <= fast_words::LargestDivisor(12));
static_assert(SeriesLargestDivisor(LongestSeriesLength) <= double_words::MaxLongDivisor);
static_assert(SeriesLargestDivisor(200'000) <= double_words::MaxShortDivisor
    && SeriesLargestDivisor(500'000) > double_words::MaxShortDivisor);
static_assert(LongestLengthWithin(MaxDivisor) == 269'552);

// Whether the path's words hold the divisors of `rows` at last index n (and
// the sums of its 10-digit words), with the portable path's 14-digit limit
// `wideLimit`.
bool PathHoldsRows(
    FastPath path, int n, const GaussRow* rows, int rowCount, fast_words::Word wideLimit)
{
    for (int r = 0; r < rowCount; ++r) {
        const GaussRow& row = rows[r];
        // A row divides by x^2 and by its odd divisors, which reach at most 2T + 1 for T terms:
        // with x^2 = 324 and T = 1000, 2001 decides.
        const std::int64_t largest
            = std::max<std::int64_t>(row.divisor, 2 * series_bounds::RowTermsBound(n, row) + 1);
        if (path == FastPath::Portable) {
            // The portable limit depends on wideLimit, so it is worked out here and not taken from
            // FastPathLargestDivisor.
            if (PortableNarrowestDigits(n, row, wideLimit) == 0)
                return false;
        } else if (largest > FastPathLargestDivisor(path)
            || (path == FastPath::Ifma && !wavefront::RowFits(n, row.divisor))) {
            // Automatic ends here for any row, since its largest divisor is 0.
            return false;
        }
    }
    return true;
}

} // namespace

bool FastPathAvailable(FastPath path)
{
    // Indexed by the enum's value, so the entries must keep the order of FastPath.
    static const std::array<bool, 5> available = { true, true, ProcessorHas(FastPath::Avx2),
        ProcessorHas(FastPath::Avx512), ProcessorHas(FastPath::Ifma) };
    return available[static_cast<std::size_t>(path)];
}

long long FastPathLargestDivisor(FastPath path)
{
    switch (path) {
    case FastPath::Portable:
        return static_cast<long long>(fast_words::LargestDivisor(fast_words::NarrowestDigits));
    case FastPath::Avx2:
    case FastPath::Avx512:
        return double_words::MaxLongDivisor;
    case FastPath::Ifma:
        return double_words::MaxShortDivisor;
    default:
        return 0;
    }
}

bool FastPathHolds(FastPath path, int n)
{
    const fast_words::Word wideLimit = fast_words::LargestDivisor(fast_words::WideDigits);
    // Automatic is answered by the portable path, which needs no processor feature; availability
    // is not looked at here.
    if (path == FastPath::Automatic)
        return PathHoldsRows(FastPath::Portable, n, GaussSeries, 3, wideLimit);
    return PathHoldsRows(path, n, GaussSeries, 3, wideLimit);
}

FastPath ResolveFastPath(FastPath requested, int n)
{
    const FastPath path = FastPathForRows(
        requested, n, GaussSeries, 3, fast_words::LargestDivisor(fast_words::WideDigits));
    // Automatic here means that no path holds n; callers still get a concrete path, so whether it
    // holds n is for FastPathHolds to tell.
    return path == FastPath::Automatic ? FastPath::Portable : path;
}

const char* FastPathName(FastPath path)
{
    switch (path) {
    case FastPath::Portable:
        return "portable";
    case FastPath::Avx2:
        return "avx2";
    case FastPath::Avx512:
        return "avx512";
    case FastPath::Ifma:
        return "ifma";
    default:
        return "automatic";
    }
}

std::optional<FastPath> FastPathNamed(std::string_view name)
{
    for (const FastPath path : { FastPath::Automatic, FastPath::Portable, FastPath::Avx2,
             FastPath::Avx512, FastPath::Ifma }) {
        if (name == FastPathName(path))
            return path;
    }
    return std::nullopt;
}

int FastPathTermsPerSweep(FastPath path)
{
    // At n = 0 the length hardly limits the choice; null kernels mean the portable path, whose
    // sweep does a pair of terms.
    const wavefront::Kernels* kernels = FastPathKernels(ResolveFastPath(path, 0));
    return kernels != nullptr ? kernels->lanes : 2;
}

FastPath FastPathForRows(
    FastPath requested, int n, const GaussRow* rows, int rowCount, fast_words::Word wideLimit)
{
    if (requested != FastPath::Automatic && FastPathAvailable(requested)
        && PathHoldsRows(requested, n, rows, rowCount, wideLimit))
        return requested;
    // Order of preference. IFMA is not in it, so it runs only on request; a request its 10-digit
    // words cannot hold, as at 500,000 decimals, falls through to these.
    for (const FastPath path : { FastPath::Avx512, FastPath::Avx2, FastPath::Portable }) {
        if (FastPathAvailable(path) && PathHoldsRows(path, n, rows, rowCount, wideLimit))
            return path;
    }
    // Doubles as the failure value: EvaluateRowsOn turns it into SeriesOutcome::NotHeld.
    return FastPath::Automatic;
}

const wavefront::Kernels* FastPathKernels(FastPath path)
{
    switch (path) {
    case FastPath::Avx2:
        return &wavefront::Avx2Kernels;
    case FastPath::Avx512:
        return &wavefront::Avx512Kernels;
    case FastPath::Ifma:
        return &wavefront::IfmaKernels;
    default:
        // Null covers Automatic too, so a caller that reads null as portable must rule out
        // Automatic first.
        return nullptr;
    }
}
