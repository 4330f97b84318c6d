// Products of large integers over the threads of a task pool. GMP's own
// products run on one thread; a product whose operands are both long is cut
// Toom-Cook fashion into three pieces each, whose five products at 0, 1, -1,
// -2 and infinity run as tasks (themselves cut again while they are long),
// and put together again by the exact interpolation. A product of a long
// and a short operand is cut into slices of the long one, one task each.
// The product is the exact one whatever the threads: the pieces change the
// order of the work, not its result.
#pragma once

#include <cstddef>
#include <gmp.h>

class TaskPool;

// The operand limbs, of the shorter operand, from which a product is cut
// into tasks.
inline constexpr std::size_t ParallelProductLimbs = 40000;

// The least cut: Toom-3's pieces of operands shorter than this, one limb
// longer than a third for their carries, would be no shorter than the
// operands themselves.
inline constexpr std::size_t LeastProductCutLimbs = 8;

// result = a * b (result may be a or b). Without a pool, or with operands
// shorter than `cutLimbs` (0: ParallelProductLimbs; at least
// LeastProductCutLimbs), GMP's product.
void ParallelMultiply(
    mpz_ptr result, mpz_srcptr a, mpz_srcptr b, TaskPool* pool, std::size_t cutLimbs = 0);
