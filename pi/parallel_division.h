// Division of large integers over the threads of a task pool. GMP's own
// division runs on one thread; a long division here goes by Newton's
// iteration for the reciprocal of the divisor at doubling precision, the
// quotient in two halves from the numerator times a reciprocal of half the
// quotient's length, and an exact correction from the remainder, every
// product through ParallelMultiply. The result is
// GMP's floor quotient and remainder exactly, whatever the threads.
#pragma once

#include <cstddef>
#include <gmp.h>

class TaskPool;

// The limbs of the divisor and of the quotient from which a division goes by
// the reciprocal (below, GMP's own division is the faster); also the
// precision, in limbs, below which the reciprocal's iteration starts from
// GMP's division.
inline constexpr std::size_t ParallelDivisionLimbs = 150000;

// q = floor(a / d), and r = a - q d when r is non-null; a >= 0, d > 0. q and
// r may be a or d, but not each other. Without a pool, or with a divisor or
// quotient shorter than `cutLimbs` (0: ParallelDivisionLimbs; SIZE_MAX, as
// for a pool of one thread, where the reciprocal's products cost more than
// GMP's division: always), GMP's division. The products inside are cut into
// tasks from the smaller of `cutLimbs` and ParallelProductLimbs.
void ParallelDivide(
    mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d, TaskPool* pool, std::size_t cutLimbs = 0);
