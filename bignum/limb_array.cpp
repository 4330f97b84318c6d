/*
 * Schoolbook arithmetic on base-10000 limbs. Both divisions share one loop that walks from the
 * most significant limb down, handing each quotient limb to a caller's lambda. Addition and
 * subtraction walk the other way, then let a leftover carry or borrow ripple towards limb 0.
 */
#include "bignum/limb_array.h"

#include <cassert>
#include <cstdlib>

LimbArray AllocateLimbArray(int n)
{
    if (n < 0)
        return nullptr;
    // Widening before the + 1 keeps the largest int n from overflowing.
    return static_cast<LimbArray>(std::malloc((static_cast<std::size_t>(n) + 1) * sizeof(Limb)));
}

void ReleaseLimbArray(LimbArray array)
{
    std::free(array);
}

namespace {

void CheckRange(int n, int k)
{
    assert(k >= 0);
    assert(n >= 0);
    (void)n;
    (void)k;
}

void CheckDivisor(int d)
{
    assert(d >= 1 && d <= MaxDivisor);
    (void)d;
}

// The long division of x[k..n] by d, most significant limb first; `store(i,
// q)` puts quotient limb i where the caller wants it.
template <class Store> void DivideLimbs(int n, int k, int d, const Limb* x, Store store)
{
    CheckRange(n, k);
    CheckDivisor(d);
    // Starting from remainder 0 treats the limbs before k as zero; a nonzero one would be left out
    // of the quotient.
    Limb r = 0;
    for (int i = k; i <= n; ++i) {
        const Limb t = x[i] + r * LimbBase;
        const Limb q = t / d;
        r = t - q * d;
        // x[i] has been read by now, so the store may overwrite it.
        store(i, q);
    }
}

} // namespace

void DivideAndCopy(int n, int k, int d, LimbArray x, LimbArray copy)
{
    DivideLimbs(n, k, d, x, [x, copy](int i, Limb q) {
        x[i] = q;
        copy[i] = q;
    });
}

void DivideInPlace(int n, int k, int d, LimbArray x)
{
    DivideLimbs(n, k, d, x, [x](int i, Limb q) { x[i] = q; });
}

void AddLimbs(int n, int k, const Limb* addend, LimbArray sum)
{
    CheckRange(n, k);
    Limb c = 0;
    for (int i = n; i >= k; --i) {
        const Limb s = sum[i] + addend[i] + c;
        // At most 9999 + 9999 + 1 = 19999, so one subtraction normalises the limb and the carry
        // stays 0 or 1.
        if (s >= LimbBase) {
            sum[i] = s - LimbBase;
            c = 1;
        } else {
            sum[i] = s;
            c = 0;
        }
    }
    // Stops at the first limb that absorbs the carry; one leaving limb 0 is dropped.
    for (int i = k - 1; i >= 0 && c == 1; --i) {
        const Limb s = sum[i] + 1;
        if (s >= LimbBase) {
            sum[i] = s - LimbBase;
        } else {
            sum[i] = s;
            c = 0;
        }
    }
}

void SubtractLimbs(int n, int k, const Limb* subtrahend, LimbArray difference)
{
    CheckRange(n, k);
    Limb b = 0;
    for (int i = n; i >= k; --i) {
        const Limb s = difference[i] - subtrahend[i] - b;
        // At worst 0 - 9999 - 1 = -10000, which becomes limb 0 with borrow 1.
        if (s < 0) {
            difference[i] = s + LimbBase;
            b = 1;
        } else {
            difference[i] = s;
            b = 0;
        }
    }
    for (int i = k - 1; i >= 0 && b == 1; --i) {
        const Limb s = difference[i] - 1;
        if (s < 0) {
            difference[i] = s + LimbBase;
        } else {
            difference[i] = s;
            b = 0;
        }
    }
}
