#include "pi/parallel_product.h"

#include "pi/big_integer.h"
#include "pi/task_pool.h"

#include <algorithm>
#include <memory>

namespace {

// The `count` limbs of `x` from limb `first` (fewer, or none, past its end)
// as a read-only integer that shares them.
mpz_srcptr Piece(mpz_t view, mpz_srcptr x, std::size_t first, std::size_t count)
{
    const std::size_t size = mpz_size(x);
    static const mp_limb_t none = 0;
    if (first >= size)
        return mpz_roinit_n(view, &none, 0);
    const std::size_t length = std::min(count, size - first);
    return mpz_roinit_n(view, mpz_limbs_read(x) + first, static_cast<mp_size_t>(length));
}

void Multiply(mpz_ptr result, mpz_srcptr a, mpz_srcptr b, TaskPool& pool, std::size_t cut);

// a * b with b far shorter: slices of a as long as b, each times b as a
// task, added at their places.
void MultiplySlices(mpz_ptr result, mpz_srcptr a, mpz_srcptr b, TaskPool& pool, std::size_t cut)
{
    const std::size_t na = mpz_size(a);
    const std::size_t slice = mpz_size(b);
    const std::size_t count = (na + slice - 1) / slice;
    std::unique_ptr<BigInteger[]> products(new BigInteger[count]);
    std::unique_ptr<__mpz_struct[]> views(new __mpz_struct[count]);
    TaskPool::Group group;
    for (std::size_t i = 0; i < count; ++i) {
        mpz_srcptr piece = Piece(&views[i], a, i * slice, slice);
        BigInteger* product = &products[i];
        if (i + 1 == count)
            Multiply(product->get(), piece, b, pool, cut);
        else
            pool.Spawn(group, [=, &pool] { Multiply(product->get(), piece, b, pool, cut); });
    }
    pool.Wait(group);
    mpz_set_ui(result, 0);
    for (std::size_t i = count; i-- > 0;) {
        mpz_mul_2exp(result, result, slice * GMP_NUMB_BITS);
        mpz_add(result, result, products[i].get());
    }
}

// The operand's three pieces of `k` limbs at 0, 1, -1, -2 and infinity.
void Evaluate(BigInteger (&at)[5], mpz_srcptr x, std::size_t k, mpz_t (&views)[3])
{
    mpz_srcptr x0 = Piece(views[0], x, 0, k);
    mpz_srcptr x1 = Piece(views[1], x, k, k);
    mpz_srcptr x2 = Piece(views[2], x, 2 * k, k);
    mpz_set(at[0].get(), x0);
    mpz_add(at[1].get(), x0, x2); // x0 + x2
    mpz_sub(at[2].get(), at[1].get(), x1); // at -1
    mpz_add(at[1].get(), at[1].get(), x1); // at 1
    mpz_add(at[3].get(), at[2].get(), x2); // x0 - x1 + 2 x2
    mpz_mul_2exp(at[3].get(), at[3].get(), 1);
    mpz_sub(at[3].get(), at[3].get(), x0); // at -2: x0 - 2 x1 + 4 x2
    mpz_set(at[4].get(), x2);
}

void MultiplyToom3(mpz_ptr result, mpz_srcptr a, mpz_srcptr b, TaskPool& pool, std::size_t cut)
{
    const std::size_t k = (std::max(mpz_size(a), mpz_size(b)) + 2) / 3;
    BigInteger pa[5], pb[5], r[5];
    {
        mpz_t viewsA[3], viewsB[3];
        Evaluate(pa, a, k, viewsA);
        Evaluate(pb, b, k, viewsB);
    }
    TaskPool::Group group;
    for (int i = 1; i < 5; ++i)
        pool.Spawn(group, [&, i] {
            Multiply(r[i].get(), pa[i].get(), pb[i].get(), pool, cut);
            pa[i].Release();
            pb[i].Release();
        });
    Multiply(r[0].get(), pa[0].get(), pb[0].get(), pool, cut);
    pa[0].Release();
    pb[0].Release();
    pool.Wait(group);
    // r0..r4 hold the product at 0, 1, -1, -2, infinity; into the
    // coefficients c0..c4 of X^0..X^4 in place (c0 = r0, c4 = r4).
    mpz_ptr r0 = r[0].get();
    mpz_ptr r1 = r[1].get();
    mpz_ptr rm1 = r[2].get();
    mpz_ptr rm2 = r[3].get();
    mpz_ptr rinf = r[4].get();
    mpz_sub(rm2, rm2, r1);
    mpz_divexact_ui(rm2, rm2, 3); // c3' = (r(-2) - r(1)) / 3
    mpz_sub(r1, r1, rm1);
    mpz_tdiv_q_2exp(r1, r1, 1); // c1' = (r(1) - r(-1)) / 2, exact
    mpz_sub(rm1, rm1, r0); // c2' = r(-1) - r(0)
    mpz_sub(rm2, rm1, rm2);
    mpz_tdiv_q_2exp(rm2, rm2, 1); // exact
    mpz_addmul_ui(rm2, rinf, 2); // c3 = (c2' - c3') / 2 + 2 r(inf)
    mpz_add(rm1, rm1, r1);
    mpz_sub(rm1, rm1, rinf); // c2 = c2' + c1' - r(inf)
    mpz_sub(r1, r1, rm2); // c1 = c1' - c3
    const mp_bitcnt_t shift = k * GMP_NUMB_BITS;
    mpz_set(result, rinf);
    for (mpz_ptr c : { rm2, rm1, r1, r0 }) {
        mpz_mul_2exp(result, result, shift);
        mpz_add(result, result, c);
    }
}

void Multiply(mpz_ptr result, mpz_srcptr a, mpz_srcptr b, TaskPool& pool, std::size_t cut)
{
    std::size_t na = mpz_size(a);
    std::size_t nb = mpz_size(b);
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    if (nb < cut) {
        mpz_mul(result, a, b);
        return;
    }
    const bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
    mpz_t absA, absB;
    mpz_srcptr ua = mpz_roinit_n(absA, mpz_limbs_read(a), static_cast<mp_size_t>(na));
    mpz_srcptr ub = mpz_roinit_n(absB, mpz_limbs_read(b), static_cast<mp_size_t>(nb));
    BigInteger product;
    // Toom-3 while the shorter operand fills more than the two lower
    // pieces; past that, slices of the longer.
    if (3 * nb > 2 * na)
        MultiplyToom3(product.get(), ua, ub, pool, cut);
    else
        MultiplySlices(product.get(), ua, ub, pool, cut);
    if (negative)
        mpz_neg(product.get(), product.get());
    mpz_swap(result, product.get());
}

} // namespace

void ParallelMultiply(
    mpz_ptr result, mpz_srcptr a, mpz_srcptr b, TaskPool* pool, std::size_t cutLimbs)
{
    const std::size_t cut
        = cutLimbs == 0 ? ParallelProductLimbs : std::max(cutLimbs, LeastProductCutLimbs);
    if (pool == nullptr || std::min(mpz_size(a), mpz_size(b)) < cut) {
        mpz_mul(result, a, b);
        return;
    }
    Multiply(result, a, b, *pool, cut);
}
