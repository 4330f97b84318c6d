// The table of the long lengths against Debian's pi program: each digest and
// the twelve decimals after each length (which prove the guard limbs hold,
// pi_digests.cpp), remade from pi's own digits. Debian's pi takes about 20 s
// for the 10,000,000 decimals.
#include "pi/lengths.h"
#include "pi/pi_digests.h"
#include "support/reference_pi.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(LongDigestsTest, EveryLongLengthMatchesTheDecimalsOfTheReferenceProgram)
{
    const std::string decimals = PiDecimals(LongestSeriesLength + 12);
    ASSERT_EQ(decimals.size(), static_cast<std::size_t>(LongestSeriesLength + 12))
        << "the reference program could not be run";
    for (const int digits : LongLengths) {
        if (digits > LongestSeriesLength)
            continue; // the benchmark's, at minutes of the reference program each
        SCOPED_TRACE(digits);
        EXPECT_EQ(
            KnownPiDigest(digits), DigitDigest(decimals.data(), static_cast<std::size_t>(digits)));
        EXPECT_EQ(KnownPiDecimalsAfter(digits),
            std::stoll(decimals.substr(static_cast<std::size_t>(digits), 12)));
    }
}

} // namespace
