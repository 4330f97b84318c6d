#include "pi/gauss_series.h"

#include "pi/series_bounds.h"

#include <algorithm>

bool AllocateSeriesArrays(int digits, SeriesArrays& arrays)
{
    const int n = SeriesLastIndex(digits);
    SeriesArrays a;
    a.n = n;
    a.power = AllocateLimbArray(n);
    a.term = AllocateLimbArray(n);
    a.sum = AllocateLimbArray(n);
    if (a.power == nullptr || a.term == nullptr || a.sum == nullptr) {
        ReleaseSeriesArrays(a);
        return false;
    }
    std::fill(a.sum, a.sum + n + 1, 0);
    arrays = a;
    return true;
}

bool AllocateSumArray(int n, SeriesArrays& arrays)
{
    SeriesArrays a;
    a.n = n;
    a.sum = AllocateLimbArray(n);
    if (a.sum == nullptr)
        return false;
    std::fill(a.sum, a.sum + n + 1, 0);
    arrays = a;
    return true;
}

void ReleaseSeriesArrays(SeriesArrays& arrays)
{
    ReleaseLimbArray(arrays.sum);
    ReleaseLimbArray(arrays.term);
    ReleaseLimbArray(arrays.power);
    arrays = SeriesArrays {};
}

namespace {

// Moves k past a zero leading limb of the power array; never looks past n.
bool SkipZeroLimb(int n, const Limb* power, int& k)
{
    if (k <= n && power[k] == 0) {
        ++k;
        return true;
    }
    return false;
}

} // namespace

SeriesStats EvaluateArctanSeries(int n, const GaussRow& row, LimbArray power, LimbArray term,
    LimbArray sum, SeriesObserver* observer)
{
    power[0] = row.initialPower;
    std::fill(power + 1, power + n + 1, 0);
    std::fill(term, term + n + 1, 0);

    SeriesStats stats;
    int k = 0;
    int e = 1;
    // One term: divide the power by x^2 into the term, divide the term by the
    // odd divisor, add or subtract it, then skip the zero leading limbs.
    auto step = [&](bool add) {
        DivideAndCopy(n, k, row.divisor, power, term);
        DivideInPlace(n, k, e, term);
        if (add)
            AddLimbs(n, k, term, sum);
        else
            SubtractLimbs(n, k, term, sum);
        if (observer != nullptr)
            observer->OnTerm(stats.terms, k, term);
        ++stats.terms;
        e += 2;
        SkipZeroLimb(n, power, k);
        if (row.zeroLimbTests == 2 && SkipZeroLimb(n, power, k))
            ++stats.secondTestMoves;
    };
    do {
        step(row.firstAdded);
        step(!row.firstAdded);
    } while (k < n);
    stats.finalStart = k;
    return stats;
}
