// Base-10000 fixed-point numbers and the four in-place operations the
// arctangent series are built from.
//
// A LimbArray for N decimals has indices 0..n with n = N/4 + g: element 0 is
// the integer part, elements 1..n the fractional limbs (most significant
// first), each 0..9999. The last g limbs are guard limbs: two for the lengths
// of the window, as many as the error bound needs for longer ones
// (pi/series_bounds.h).
//
// Every operation takes the last index n first, the start index k second,
// works on limbs k..n and puts the array that receives the result last.
// The operations allocate nothing and trust their callers' limits; a debug
// build checks those limits.
#pragma once

#include <cstdint>

using Limb = std::int32_t;
using LimbArray = Limb*;

inline constexpr Limb LimbBase = 10000;
inline constexpr int DigitsPerLimb = 4;
// Largest divisor for which x[i] + r * 10000 still fits a signed 32-bit int.
inline constexpr int MaxDivisor = 214748;

// Last index of an array that carries `digits` decimals plus `guardLimbs`
// guard limbs.
constexpr int LastLimbIndex(int digits, int guardLimbs = 2)
{
    return digits / DigitsPerLimb + guardLimbs;
}

// Heap block of n + 1 limbs (contents unset), or nullptr when memory runs out.
LimbArray AllocateLimbArray(int n);
void ReleaseLimbArray(LimbArray array);

// x <- x / d over limbs k..n, truncated after limb n; each quotient limb is
// also stored into copy[i]. Limbs of copy outside k..n are left alone.
void DivideAndCopy(int n, int k, int d, LimbArray x, LimbArray copy);

// x <- x / d over limbs k..n, truncated after limb n.
void DivideInPlace(int n, int k, int d, LimbArray x);

// sum <- sum + addend, reading limbs k..n of addend; a carry left after limb
// k runs on into the limbs before k.
void AddLimbs(int n, int k, const Limb* addend, LimbArray sum);

// difference <- difference - subtrahend, reading limbs k..n of subtrahend; a
// borrow left after limb k runs on into the limbs before k.
void SubtractLimbs(int n, int k, const Limb* subtrahend, LimbArray difference);
