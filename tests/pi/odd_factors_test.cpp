// The odd primes and the common factor of two neighbouring ranges' odd
// divisors, against a plain sieve and GMP's own lcm and gcd.
#include "pi/odd_factors.h"

#include <cstdint>
#include <gmp.h>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

std::vector<std::uint32_t> PlainOddPrimes(std::uint32_t limit)
{
    std::vector<char> composite(limit + 1, 0);
    std::vector<std::uint32_t> primes;
    for (std::uint32_t i = 3; i < limit; i += 2) {
        if (composite[i])
            continue;
        primes.push_back(i);
        for (std::uint64_t j = std::uint64_t { i } * i; j < limit; j += i)
            composite[j] = 1;
    }
    return primes;
}

// The least common multiple of 2k + 1 for k0 <= k < k1.
void OddLcm(mpz_t lcm, std::int64_t k0, std::int64_t k1)
{
    mpz_set_ui(lcm, 1);
    for (std::int64_t k = k0; k < k1; ++k)
        mpz_lcm_ui(lcm, lcm, static_cast<unsigned long>(2 * k + 1));
}

TEST(OddPrimesTest, MatchesAPlainSieve)
{
    // Small limits, each side of a prime and of a square, and limits past
    // the sieve's first segments (2^19 odd numbers and more).
    for (std::uint32_t limit : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 25u, 26u, 49u, 50u,
             (1u << 19) + 1, (1u << 19) + 7, 1'300'003u })
        EXPECT_EQ(OddPrimesBelow(limit), PlainOddPrimes(limit)) << "limit " << limit;
}

TEST(CommonOddFactorTest, IsTheGcdOfTheHalvesLeastCommonMultiples)
{
    const std::vector<std::uint32_t> primes = OddPrimesBelow(20'000);
    struct Case {
        std::int64_t k0, middle, k1;
    };
    std::vector<Case> cases = {
        { 0, 1, 2 }, // 1 | 3: nothing shared
        { 1, 2, 3 }, // 3 | 5
        { 0, 2, 5 }, // 1 3 | 5 7 9: 3 shared
        { 12, 13, 14 }, // 25 | 27
        { 4, 13, 20 }, // 9 ... 25 | 27 ... 39: 3^2, 5 shared, 3^3 on the right only
        { 0, 16, 32 },
        { 3, 40, 77 },
        { 100, 150, 200 },
        { 0, 500, 1000 },
        { 121, 122, 365 }, // 243 = 3^5 alone on the left
        { 1'000'000, 1'000'032, 1'000'064 }, // far out: only small primes shared
        { 2'000'000, 2'000'001, 2'000'003 },
    };
    std::mt19937_64 random(37);
    for (int i = 0; i < 40; ++i) {
        const auto k0 = static_cast<std::int64_t>(random() % 5000);
        const auto length = static_cast<std::int64_t>(2 + random() % 3000);
        const auto middle = k0 + 1 + static_cast<std::int64_t>(random() % (length - 1));
        cases.push_back({ k0, middle, k0 + length });
    }
    mpz_t left, right, expected, g;
    mpz_inits(left, right, expected, g, nullptr);
    for (const Case& c : cases) {
        OddLcm(left, c.k0, c.middle);
        OddLcm(right, c.middle, c.k1);
        mpz_gcd(expected, left, right);
        CommonOddFactor(primes, c.k0, c.middle, c.k1, g);
        EXPECT_EQ(mpz_cmp(g, expected), 0) << c.k0 << ".." << c.middle << ".." << c.k1;
    }
    // Primes only as far as the range needs: the same factor.
    const std::vector<std::uint32_t> fewer = OddPrimesBelow(1000);
    OddLcm(left, 0, 500);
    OddLcm(right, 500, 1000);
    mpz_gcd(expected, left, right);
    CommonOddFactor(fewer, 0, 500, 1000, g);
    EXPECT_EQ(mpz_cmp(g, expected), 0);
    mpz_clears(left, right, expected, g, nullptr);
}

} // namespace
