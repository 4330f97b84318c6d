// GMP as the builds link it (Debian's shared library on Linux; on Windows the
// static fat library, whose kernels are chosen for the processor when the
// program starts): its products against a schoolbook product of our own, at
// sizes that reach each of its multiplication methods up to Toom-Cook.
#include <cstddef>
#include <gmp.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Limbs = std::vector<mp_limb_t>;

// The product of a and b, limb by limb, with a 128-bit accumulator.
Limbs SchoolbookProduct(const Limbs& a, const Limbs& b)
{
    static_assert(GMP_NUMB_BITS == 64 && sizeof(mp_limb_t) == 8);
    __extension__ using Wide = unsigned __int128;
    Limbs product(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        mp_limb_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const Wide sum = static_cast<Wide>(a[i]) * b[j] + product[i + j] + carry;
            product[i + j] = static_cast<mp_limb_t>(sum);
            carry = static_cast<mp_limb_t>(sum >> 64);
        }
        product[i + b.size()] = carry;
    }
    return product;
}

Limbs GmpProduct(const Limbs& a, const Limbs& b)
{
    // mpn_mul wants the longer operand first.
    const Limbs& longer = a.size() >= b.size() ? a : b;
    const Limbs& shorter = a.size() >= b.size() ? b : a;
    Limbs product(a.size() + b.size());
    mpn_mul(product.data(), longer.data(), static_cast<mp_size_t>(longer.size()), shorter.data(),
        static_cast<mp_size_t>(shorter.size()));
    return product;
}

enum class Fill { Random, AllOnes, HighLimbOnly };

Limbs Operand(std::size_t size, Fill fill, std::mt19937_64& random)
{
    Limbs limbs(size);
    for (mp_limb_t& limb : limbs) {
        switch (fill) {
        case Fill::Random:
            limb = random();
            break;
        case Fill::AllOnes:
            limb = ~mp_limb_t { 0 };
            break;
        case Fill::HighLimbOnly:
            limb = 0;
            break;
        }
    }
    if (fill == Fill::HighLimbOnly) {
        limbs.back() = mp_limb_t { 1 } << 63;
    }
    return limbs;
}

struct ProductCase {
    std::size_t a_size;
    std::size_t b_size;
    Fill fill;
};

TEST(GmpMultiplyTest, ProductsMatchTheSchoolbookProduct)
{
    const ProductCase cases[] = {
        { 1, 1, Fill::Random },
        { 2, 1, Fill::Random },
        { 1, 7, Fill::Random },
        { 29, 29, Fill::Random },
        { 64, 64, Fill::AllOnes },
        { 300, 300, Fill::Random },
        { 300, 300, Fill::AllOnes },
        { 300, 300, Fill::HighLimbOnly },
        { 1000, 13, Fill::Random },
        { 777, 400, Fill::Random },
        { 2000, 2000, Fill::Random },
        { 2000, 2000, Fill::AllOnes },
    };
    std::mt19937_64 random(37);
    for (const ProductCase& c : cases) {
        const Limbs a = Operand(c.a_size, c.fill, random);
        const Limbs b = Operand(c.b_size, c.fill, random);
        EXPECT_EQ(GmpProduct(a, b), SchoolbookProduct(a, b))
            << c.a_size << " x " << c.b_size << " limbs, fill " << static_cast<int>(c.fill);
    }
}

// The mpz layer over it, through the decimal conversion: (10^n - 1)^2 is
// n - 1 nines, an 8, n - 1 zeros and a 1.
TEST(GmpMultiplyTest, SquareOfNinesInDecimal)
{
    const unsigned long n = 5000;
    mpz_t nines;
    mpz_init(nines);
    mpz_ui_pow_ui(nines, 10, n);
    mpz_sub_ui(nines, nines, 1);
    mpz_mul(nines, nines, nines);
    std::string text(mpz_sizeinbase(nines, 10) + 1, '\0');
    mpz_get_str(text.data(), 10, nines);
    mpz_clear(nines);
    text.resize(text.find('\0'));
    EXPECT_EQ(text, std::string(n - 1, '9') + "8" + std::string(n - 1, '0') + "1");
}

} // namespace
