#include "pi/odd_factors.h"

#include "pi/big_integer.h"

#include <algorithm>

namespace {

// The largest e with p^e dividing an odd number of lo..hi (both odd).
int MaxExponent(std::uint64_t p, std::uint64_t lo, std::uint64_t hi)
{
    int e = 0;
    for (std::uint64_t q = p; q <= hi; q *= p) {
        // The least odd multiple of q from lo.
        std::uint64_t multiple = (lo + q - 1) / q;
        if (multiple % 2 == 0)
            ++multiple;
        if (multiple > hi / q)
            break;
        ++e;
        if (q > hi / p)
            break;
    }
    return e;
}

// The product of words[first..last-1], by halves.
void WordProduct(
    const std::vector<mp_limb_t>& words, std::size_t first, std::size_t last, mpz_ptr out)
{
    if (last - first <= 16) {
        mpz_t view;
        mpz_set_ui(out, 1);
        for (std::size_t i = first; i < last; ++i)
            mpz_mul(out, out, mpz_roinit_n(view, &words[i], 1));
        return;
    }
    const std::size_t middle = first + (last - first) / 2;
    BigInteger upper;
    WordProduct(words, first, middle, out);
    WordProduct(words, middle, last, upper.get());
    mpz_mul(out, out, upper.get());
}

} // namespace

std::vector<std::uint32_t> OddPrimesBelow(std::uint32_t limit)
{
    std::vector<std::uint32_t> primes;
    if (limit <= 3)
        return primes;
    std::uint32_t root = 1;
    while (std::uint64_t { root + 1 } * (root + 1) < limit)
        ++root;
    // The primes up to the root, by a plain sieve: those that cross out.
    std::vector<char> small(root + 1, 1);
    std::vector<std::uint32_t> sievers;
    for (std::uint32_t i = 3; i <= root; i += 2)
        if (small[i]) {
            sievers.push_back(i);
            for (std::uint64_t j = std::uint64_t { i } * i; j <= root; j += 2 * i)
                small[j] = 0;
        }
    // The odd numbers base + 2i, i < Segment, a segment at a time, so that
    // the sieve stays in the cache at any limit.
    constexpr std::uint64_t Segment = 1 << 18;
    std::vector<char> composite(Segment);
    for (std::uint64_t base = 3; base < limit; base += 2 * Segment) {
        std::fill(composite.begin(), composite.end(), 0);
        const std::uint64_t end = std::min<std::uint64_t>(limit, base + 2 * Segment);
        for (const std::uint32_t p : sievers) {
            std::uint64_t first = std::uint64_t { p } * p;
            if (first >= end)
                break;
            if (first < base) {
                first = (base + p - 1) / p * p;
                if (first % 2 == 0)
                    first += p;
            }
            for (std::uint64_t j = first; j < end; j += 2 * std::uint64_t { p })
                composite[(j - base) / 2] = 1;
        }
        for (std::uint64_t j = base; j < end; j += 2)
            if (!composite[(j - base) / 2])
                primes.push_back(static_cast<std::uint32_t>(j));
    }
    return primes;
}

// The product of p^min(e_left, e_right) over the odd primes p, e the largest
// exponent of p in an odd number of each half: the exponent of p in each
// least common multiple. A prime with odd multiples in both halves lies
// below k1 - k0, since two odd multiples of p differ by at least 2p and the
// odd numbers of the range by at most 2 (k1 - k0 - 1).
void CommonOddFactor(const std::vector<std::uint32_t>& primes, std::int64_t k0, std::int64_t middle,
    std::int64_t k1, mpz_ptr g)
{
    const auto lowLeft = static_cast<std::uint64_t>(2 * k0 + 1);
    const auto highLeft = static_cast<std::uint64_t>(2 * middle - 1);
    const auto lowRight = static_cast<std::uint64_t>(2 * middle + 1);
    const auto highRight = static_cast<std::uint64_t>(2 * k1 - 1);
    std::vector<mp_limb_t> words;
    mp_limb_t word = 1;
    for (const std::uint32_t p : primes) {
        if (p >= k1 - k0)
            break;
        const int e
            = std::min(MaxExponent(p, lowRight, highRight), MaxExponent(p, lowLeft, highLeft));
        for (int i = 0; i < e; ++i) {
            if (word > ~mp_limb_t { 0 } / p) {
                words.push_back(word);
                word = 1;
            }
            word *= p;
        }
    }
    words.push_back(word);
    WordProduct(words, 0, words.size(), g);
}
