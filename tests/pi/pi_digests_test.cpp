// The digest table against Debian's pi program, and the digest itself.
#include "pi/pi_digests.h"
#include "support/reference_pi.h"
#include "support/series_lengths.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PiDigestsTest, EveryLengthMatchesTheDecimalsOfTheReferenceProgram)
{
    const std::string decimals = PiDecimals(100000);
    ASSERT_EQ(decimals.size(), 100000u) << "the reference program could not be run";
    for (const LengthCase& c : AllLengthCases) {
        SCOPED_TRACE(c.decimals);
        const std::optional<std::uint64_t> known = KnownPiDigest(c.decimals);
        ASSERT_TRUE(known.has_value());
        EXPECT_EQ(*known, DigitDigest(decimals.data(), static_cast<std::size_t>(c.decimals)));
        // One wrong digit, at the first and at the last place, is told.
        std::string wrong = decimals.substr(0, static_cast<std::size_t>(c.decimals));
        for (const std::size_t at : { std::size_t { 0 }, wrong.size() - 1 }) {
            std::string changed = wrong;
            changed[at] = changed[at] == '9' ? '0' : static_cast<char>(changed[at] + 1);
            EXPECT_NE(*known, DigitDigest(changed.data(), changed.size())) << "at " << at;
        }
    }
}

TEST(PiDigestsTest, OnlyTheTenLengthsAreKnown)
{
    for (const int decimals : { 0, 4, 9996, 10004, 15000, 110000, -10000 })
        EXPECT_FALSE(KnownPiDigest(decimals).has_value()) << decimals;
}

// The published FNV-1a test vectors.
TEST(PiDigestsTest, DigestIsFnv1a64)
{
    EXPECT_EQ(DigitDigest("", 0), 0xcbf29ce484222325ULL);
    EXPECT_EQ(DigitDigest("a", 1), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(DigitDigest("foobar", 6), 0x85944171f73967e8ULL);
}

} // namespace
