#include "pi/parallel_division.h"

#include "pi/big_integer.h"
#include "pi/parallel_product.h"

#include <algorithm>
#include <cassert>

namespace {

// Guard bits of the reciprocal's iteration (G below) and of the quotient's
// estimate (g below); a few would do, these make the bounds' slack tiny.
constexpr mp_bitcnt_t NewtonGuardBits = 32;
constexpr mp_bitcnt_t QuotientGuardBits = 64;
// ParallelMultiply's Toom-3 pieces of operands of fewer limbs need not be
// shorter than the operands; the products are never cut below this.
constexpr std::size_t ShortestProductCut = 8;
// The pieces of a product are not cut again below this share of it.
constexpr std::size_t ProductCutShare = 2;
// The estimate is within one of the floor quotient (below), so the
// correction adds or takes away d at most once.
constexpr int MostAdjustments = 1;

struct Division {
    TaskPool* pool;
    std::size_t productCut;
    // Reciprocals of at most this many bits come from GMP's division.
    mp_bitcnt_t baseBits;

    // The product's Toom-3 cut goes one level deep: each level makes five
    // products of a third, which on one thread cost more than GMP's one
    // product of the whole, so that each level more adds work on every
    // thread, which divisions running at once pay for.
    void Multiply(mpz_ptr result, mpz_srcptr a, mpz_srcptr b) const
    {
        const std::size_t shorter = std::min(mpz_size(a), mpz_size(b));
        ParallelMultiply(result, a, b, pool, std::max(productCut, shorter / ProductCutShare));
    }
};

// x with 2^(2p)/D - 2 < x <= 2^(2p)/D, for D of exactly p bits
// (2^(p-1) <= D < 2^p).
//
// Write R = 2^(2p) / D (2^p < R <= 2^(p+1)). With l = ceil(p/2) + G and D_l
// the top l bits of D, Y is the reciprocal of D_l to l bits (by the same
// bound, 2^(2l)/D_l - 2 < Y <= 2^(2l)/D_l) and Y' = Y 2^(p-l) is R (1 - δ):
// D_l 2^(p-l) <= D < (D_l + 1) 2^(p-l) puts 2^(p+l)/D_l between R and
// R (1 + 1/D_l), and Y's own error of less than 2 moves Y' by less than
// 2^(p-l+1) <= R 2^(1-l); so |δ| < 2^(1-l). Newton's step
//     X* = Y' (2 - D Y' / 2^(2p)) = R (1 - δ^2)
// lies in (R - R 2^(2-2l), R], and R 2^(2-2l) <= 2^(p+3-2l) <= 2^(3-2G).
// In integers: with E = 2^(p+l) - D Y, X* = Y 2^(p-l) + Y E / 2^(2l).
// E is cut to E_t = floor(E / 2^v), v = l - G - 1, which takes less than
// Y 2^v / 2^(2l) < 2^(-G) from the second term, and the floor of the second
// term less than 1 more. So R - X < 1 + 2^(-G) + 2^(3-2G) < 2.
void Reciprocal(mpz_ptr x, mpz_srcptr divisor, mp_bitcnt_t p, const Division& division)
{
    if (p <= division.baseBits) {
        BigInteger power;
        mpz_setbit(power.get(), 2 * p);
        mpz_tdiv_q(x, power.get(), divisor);
        return;
    }
    const mp_bitcnt_t l = (p + 1) / 2 + NewtonGuardBits; // below p: p > baseBits >= 4G
    BigInteger y;
    {
        BigInteger top;
        mpz_tdiv_q_2exp(top.get(), divisor, p - l);
        Reciprocal(y.get(), top.get(), l, division);
    }
    BigInteger e;
    division.Multiply(e.get(), divisor, y.get());
    // E = 2^(p+l) - D Y, of either sign and below 2^(p+1) in size.
    mpz_neg(e.get(), e.get());
    BigInteger power;
    mpz_setbit(power.get(), p + l);
    mpz_add(e.get(), e.get(), power.get());
    power.Release();
    const mp_bitcnt_t v = l - NewtonGuardBits - 1;
    mpz_fdiv_q_2exp(e.get(), e.get(), v);
    division.Multiply(e.get(), e.get(), y.get());
    mpz_fdiv_q_2exp(e.get(), e.get(), 2 * l - v);
    mpz_mul_2exp(x, y.get(), p - l);
    mpz_add(x, x, e.get());
}

// The reciprocal of the divisor d (of nd bits) to p bits: D, d's top p
// bits (or d shifted up to p bits), and x as Reciprocal gives it for D.
struct DivisorReciprocal {
    BigInteger x;
    mp_bitcnt_t p = 0;
    mp_bitcnt_t nd = 0;
};

void MakeReciprocal(
    DivisorReciprocal& reciprocal, mpz_srcptr d, mp_bitcnt_t p, const Division& division)
{
    reciprocal.p = p;
    reciprocal.nd = mpz_sizeinbase(d, 2);
    BigInteger top;
    if (reciprocal.nd > p)
        mpz_tdiv_q_2exp(top.get(), d, reciprocal.nd - p);
    else
        mpz_mul_2exp(top.get(), d, p - reciprocal.nd);
    Reciprocal(reciprocal.x.get(), top.get(), p, division);
}

// floor(a / d) to within one, for a >= 0 of at most na bits whose quotient
// by d has at most m = na - nd + 1 bits, with d's reciprocal to p >= m + g
// bits.
//
// With d = D 2^s + d_low, 0 <= d_low < 2^s, s = nd - p (d_low = 0 where
// s < 0): 2^(2p+s)/d lies within 4 of 2^(2p)/D (exactly on it where s < 0;
// else 2^(2p)/D minus 2^(2p)/(D+1), which is below 2^(2p)/D^2 <= 4), and X
// within 2 of that: so a X / 2^(p+nd) differs from a / d by less than
// 4 a / 2^(p+nd) < 2^(m+1-p) <= 2^(1-g). The numerator is cut to
// A = floor(a / 2^u), u = nd - g (or 0), which takes less than
// 2^u X / 2^(p+nd) <= 2^(1-g) more. The floor of A X / 2^(p+nd-u) is then
// within (a/d - 2^(2-g) - 1, a/d + 2^(1-g)), and so within one of
// floor(a / d).
//
// Returns whether q is floor(a / d) for certain: with t = A X / 2^(p+nd-u),
// a / d lies in (t - 2^(1-g), t + 2^(2-g)), which holds no integer when t's
// fraction is at least 2^(1-g) and at most 1 - 2^(2-g); that is, when the
// fraction's top g bits F_g satisfy 2 <= F_g <= 2^g - 5.
bool EstimateQuotient(
    mpz_ptr q, mpz_srcptr a, const DivisorReciprocal& reciprocal, const Division& division)
{
    const mp_bitcnt_t nd = reciprocal.nd;
    assert(mpz_sizeinbase(a, 2) + QuotientGuardBits <= reciprocal.p + nd - 1);
    const mp_bitcnt_t u = nd > QuotientGuardBits ? nd - QuotientGuardBits : 0;
    BigInteger numerator;
    mpz_tdiv_q_2exp(numerator.get(), a, u);
    division.Multiply(q, numerator.get(), reciprocal.x.get());
    numerator.Release();
    const mp_bitcnt_t shift = reciprocal.p + nd - u;
    BigInteger fraction;
    mpz_tdiv_q_2exp(fraction.get(), q, shift - QuotientGuardBits);
    mpz_tdiv_r_2exp(fraction.get(), fraction.get(), QuotientGuardBits);
    mpz_tdiv_q_2exp(q, q, shift);
    if (mpz_cmp_ui(fraction.get(), 2) < 0)
        return false;
    mpz_add_ui(fraction.get(), fraction.get(), 4); // below 2^g when F_g <= 2^g - 5
    return mpz_sizeinbase(fraction.get(), 2) <= QuotientGuardBits;
}

// q and r = a - q d from an estimate q within MostAdjustments of
// floor(a / d): r computed, then q moved to the floor quotient. Should the
// bound fail, GMP's division of the remainder still makes the result exact.
void Correct(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d, const Division& division)
{
    division.Multiply(r, q, d);
    mpz_sub(r, a, r);
    int adjustments = 0;
    for (; mpz_sgn(r) < 0 && adjustments < MostAdjustments; ++adjustments) {
        mpz_sub_ui(q, q, 1);
        mpz_add(r, r, d);
    }
    for (; mpz_cmp(r, d) >= 0 && adjustments < MostAdjustments; ++adjustments) {
        mpz_add_ui(q, q, 1);
        mpz_sub(r, r, d);
    }
    if (mpz_sgn(r) < 0 || mpz_cmp(r, d) >= 0) {
        assert(!"the quotient's estimate is off by more than its bound");
        BigInteger more;
        mpz_fdiv_qr(more.get(), r, r, d);
        mpz_add(q, q, more.get());
    }
}

} // namespace

void ParallelDivide(
    mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d, TaskPool* pool, std::size_t cutLimbs)
{
    assert(mpz_sgn(a) >= 0 && mpz_sgn(d) > 0 && q != r);
    const std::size_t cut = cutLimbs == 0 ? ParallelDivisionLimbs : cutLimbs;
    const std::size_t divisorLimbs = mpz_size(d);
    const std::size_t numeratorLimbs = mpz_size(a);
    if (pool == nullptr || divisorLimbs < cut || numeratorLimbs < divisorLimbs + cut) {
        if (r == nullptr)
            mpz_fdiv_q(q, a, d);
        else
            mpz_fdiv_qr(q, r, a, d);
        return;
    }
    const Division division { pool, std::clamp(cut, ShortestProductCut, ParallelProductLimbs),
        std::max<mp_bitcnt_t>(cut * GMP_NUMB_BITS, 4 * NewtonGuardBits) };
    // The quotient's m bits in two blocks, the upper of m - w bits and the
    // lower of w, both from one reciprocal to the upper block's precision:
    // each block's products are half as long as the whole's, and the
    // reciprocal's iteration stops one step short of the whole's precision.
    const mp_bitcnt_t m = mpz_sizeinbase(a, 2) - mpz_sizeinbase(d, 2) + 1;
    const mp_bitcnt_t w = (m - 1) / 2;
    DivisorReciprocal reciprocal;
    MakeReciprocal(reciprocal, d, m - w + QuotientGuardBits, division);
    // The upper block exactly, with its remainder: floor(a_hi / d) of
    // a_hi = floor(a / 2^w), which has at most m - w bits.
    BigInteger upper, rest;
    {
        BigInteger high;
        mpz_tdiv_q_2exp(high.get(), a, w);
        EstimateQuotient(upper.get(), high.get(), reciprocal, division);
        Correct(upper.get(), rest.get(), high.get(), d, division);
    }
    // The lower block: floor(a_w / d) of a_w = (a_hi - q_hi d) 2^w + (a mod
    // 2^w), below d 2^w, so of at most w bits, within the reciprocal's.
    mpz_mul_2exp(rest.get(), rest.get(), w);
    {
        BigInteger low;
        mpz_tdiv_r_2exp(low.get(), a, w);
        mpz_add(rest.get(), rest.get(), low.get());
    }
    BigInteger lower, remainder;
    const bool certain = EstimateQuotient(lower.get(), rest.get(), reciprocal, division);
    reciprocal.x.Release();
    if (!certain || r != nullptr)
        Correct(lower.get(), remainder.get(), rest.get(), d, division);
    rest.Release();
    mpz_mul_2exp(upper.get(), upper.get(), w);
    mpz_add(upper.get(), upper.get(), lower.get());
    mpz_swap(q, upper.get());
    if (r != nullptr)
        mpz_swap(r, remainder.get());
}
