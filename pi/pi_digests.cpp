#include "pi/pi_digests.h"

#include "pi/lengths.h"
#include "pi/series_bounds.h"
#include "pi/split_series.h"

#include <iterator>

namespace {

// What Debian's pi program gives for a length: the digest of its decimals
// and the twelve decimals that follow them, as a number.
struct KnownLength {
    int decimals;
    std::uint64_t digest;
    std::int64_t next12;
};

// The lengths in their order, the ten first, made once from the decimals of
// Debian's pi program; the tests check every entry against it again. The
// long ones were remade with
//   pi 10000021 | python3 -c 'import sys; d = sys.stdin.read().strip()[2:]
//     for n in (200000, 500000, 1000000, 2000000, 5000000, 10000000):
//       h = 0xcbf29ce484222325
//       for c in d[:n].encode(): h = ((h ^ c) * 0x100000001b3) % 2**64
//       print(n, hex(h), d[n:n + 12])'
// and those beyond 10,000,000 with `pi 100000021` the same way.
constexpr KnownLength KnownLengths[] = {
    { 10000, 0xec7b9ca0dd41a929ULL, 566722796619 },
    { 20000, 0xa4774aa17ff56a75ULL, 203856539099 },
    { 30000, 0x60b8be7db0604f64ULL, 357290569198 },
    { 40000, 0xc15d3d07c4d228eeULL, 192990156109 },
    { 50000, 0x58a778b8f9c30c78ULL, 300936918892 },
    { 60000, 0x13b41013c54d3663ULL, 33315227481 },
    { 70000, 0x41589b12db60b0f6ULL, 131252014109 },
    { 80000, 0xd9bd742aa6c27f7bULL, 948284366299 },
    { 90000, 0xb5c8bb8701130eedULL, 196916048099 },
    { 100000, 0x787173ef15c2f208ULL, 412600243796 },
    { 200000, 0x181e7e119d0c786bULL, 520207278604 },
    { 500000, 0x3d000a8608330e8bULL, 697391017563 },
    { 1000000, 0xce04279c6807286bULL, 309275628320 },
    { 2000000, 0x1a397186cc561031ULL, 612173125117 },
    { 5000000, 0x255e7fd1fd233109ULL, 568376168842 },
    { 10000000, 0x7aa8fd23725da239ULL, 259151336126 },
    { 20000000, 0x662f6b1e0b563663ULL, 173139336581 },
    { 50000000, 0x07d2d5ad24b9c46cULL, 564521168336 },
    { 100000000, 0x49457188ff109037ULL, 215058809578 },
    { 200000000, 0x6ac8617e8a6a7b9fULL, 56511129871 },
    { 500000000, 0xf404d6df9c0d2d33ULL, 473424327662 },
};
static_assert(std::size(KnownLengths) == LengthCount + LongLengthCount);

// Every length's shown decimals are exact: pi's decimals in its guard limbs
// lie further from either end of their range than the error bound reaches
// (pi/series_bounds.h for the series, pi/split_series.h for the splitting,
// which computes every long length), so the computed sum, within that bound
// of pi, has the same decimals before them.
constexpr bool GuardLimbsHold(int limbs, std::int64_t bound, const KnownLength& known)
{
    const std::int64_t range = series_bounds::GuardRange(limbs);
    // The decimals of the guard limbs: the first 4 * limbs of the twelve.
    const std::int64_t guard = known.next12 / (series_bounds::GuardRange(3) / range);
    return bound <= guard && guard + 1 + bound <= range;
}

constexpr bool GuardLimbsHold(const KnownLength& known)
{
    const int n = SplitLastIndex(known.decimals);
    if (!GuardLimbsHold(n - known.decimals / DigitsPerLimb, split_bounds::ErrorUnits, known))
        return false;
    if (known.decimals > LongestSeriesLength)
        return true;
    return GuardLimbsHold(SeriesGuardLimbs(known.decimals),
        series_bounds::SumErrorBound(SeriesLastIndex(known.decimals)), known);
}

constexpr bool EveryLengthHolds()
{
    for (int index = 0; index < LengthCount; ++index) {
        const KnownLength& known = KnownLengths[index];
        if (known.decimals != LengthDigits(index) || !GuardLimbsHold(known))
            return false;
    }
    for (int index = 0; index < LongLengthCount; ++index) {
        const KnownLength& known = KnownLengths[LengthCount + index];
        if (known.decimals != LongLengths[index]
            || SplitLastIndex(known.decimals) - known.decimals / DigitsPerLimb > 3
            || !GuardLimbsHold(known))
            return false;
    }
    return true;
}
static_assert(EveryLengthHolds(), "a length's guard limbs would not hold its error bound");

} // namespace

std::uint64_t DigitDigest(const char* text, std::size_t count)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::optional<std::uint64_t> KnownPiDigest(int decimals)
{
    for (const KnownLength& known : KnownLengths) {
        if (known.decimals == decimals)
            return known.digest;
    }
    return std::nullopt;
}

std::optional<std::int64_t> KnownPiDecimalsAfter(int decimals)
{
    for (const KnownLength& known : KnownLengths) {
        if (known.decimals == decimals)
            return known.next12;
    }
    return std::nullopt;
}
