// The exact product of two large integers by a number-theoretic transform,
// its passes spread over the threads of a task pool.
//
// Each 64-bit limb of an operand is one coefficient of a polynomial; the
// product of the two polynomials is computed modulo three primes of the form
// c * 2^k + 1 just below 2^62 by transforms of a power-of-two length, put back
// together by the Chinese remainder theorem, and its coefficients added at
// their limbs with the carries. Why that is exact, and up to which length, is
// in ntt_product.cpp beside the primes.
//
// The transforms are cut four-step fashion into columns and rows that fit in
// a processor's second-level cache; the columns, the rows, the point-wise
// products and the carries run as tasks of the pool. The work and its result
// are the same whatever the threads: only who runs which piece changes.
#pragma once

#include <cstddef>
#include <gmp.h>

class TaskPool;

// The most coefficients a product may have (limbs of a plus limbs of b less
// one): the longest transform the primes allow.
inline constexpr std::size_t NttMaxCoefficients = std::size_t { 1 } << 28;

// Whether NttMultiply holds the product of operands of `aLimbs` and `bLimbs`
// limbs.
constexpr bool NttHolds(std::size_t aLimbs, std::size_t bLimbs)
{
    return aLimbs + bLimbs <= NttMaxCoefficients + 1;
}

// result = a * b (result may be a or b; signs as usual); a product that
// the transform does not hold (NttHolds) is GMP's. Without a pool, on the
// calling thread; with one, its passes are tasks of the pool, and the calling
// thread takes its share of them and waits for the rest.
void NttMultiply(mpz_ptr result, mpz_srcptr a, mpz_srcptr b, TaskPool* pool);
