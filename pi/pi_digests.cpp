#include "pi/pi_digests.h"

namespace {

struct KnownDigest {
    int decimals;
    std::uint64_t digest;
};

// Made once from the decimals of Debian's pi program; the tests check every
// entry against it again.
constexpr KnownDigest KnownDigests[] = {
    { 10000, 0xec7b9ca0dd41a929ULL },
    { 20000, 0xa4774aa17ff56a75ULL },
    { 30000, 0x60b8be7db0604f64ULL },
    { 40000, 0xc15d3d07c4d228eeULL },
    { 50000, 0x58a778b8f9c30c78ULL },
    { 60000, 0x13b41013c54d3663ULL },
    { 70000, 0x41589b12db60b0f6ULL },
    { 80000, 0xd9bd742aa6c27f7bULL },
    { 90000, 0xb5c8bb8701130eedULL },
    { 100000, 0x787173ef15c2f208ULL },
};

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
    for (const KnownDigest& known : KnownDigests) {
        if (known.decimals == decimals)
            return known.digest;
    }
    return std::nullopt;
}
