// The factors that the odd divisors 2k + 1 of neighbouring ranges of an
// arctangent series share. A range's integers in the binary splitting
// (pi/split_series.cpp) carry the product of its odd divisors, where their
// least common multiple would do; two neighbours that divide out the
// greatest common divisor of their least common multiples keep integers
// that are, a few levels up the tree, half as long or less.
#pragma once

#include <cstdint>
#include <gmp.h>
#include <vector>

// The odd primes below `limit`, in order.
std::vector<std::uint32_t> OddPrimesBelow(std::uint32_t limit);

// g = gcd(L(k0, middle), L(middle, k1)), L(a, b) the least common multiple
// of the odd numbers 2k + 1 for a <= k < b; 0 <= k0 < middle < k1. `primes`
// holds the odd primes below k1 - k0 at least (more are ignored).
void CommonOddFactor(const std::vector<std::uint32_t>& primes, std::int64_t k0, std::int64_t middle,
    std::int64_t k1, mpz_ptr g);
