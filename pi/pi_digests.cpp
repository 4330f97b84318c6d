#include "pi/pi_digests.h"

#include "pi/lengths.h"

#include <iterator>

namespace {

// The digests of the lengths in their order, made once from the decimals of
// Debian's pi program; the tests check every entry against it again.
constexpr std::uint64_t KnownDigests[] = {
    0xec7b9ca0dd41a929ULL,
    0xa4774aa17ff56a75ULL,
    0x60b8be7db0604f64ULL,
    0xc15d3d07c4d228eeULL,
    0x58a778b8f9c30c78ULL,
    0x13b41013c54d3663ULL,
    0x41589b12db60b0f6ULL,
    0xd9bd742aa6c27f7bULL,
    0xb5c8bb8701130eedULL,
    0x787173ef15c2f208ULL,
};
static_assert(std::size(KnownDigests) == LengthCount);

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
    const int index = LengthIndex(decimals);
    if (index < 0)
        return std::nullopt;
    return KnownDigests[index];
}
