// The constants of the IFMA division (bignum/ifma_words.h), on any processor:
// the two multiply-add instructions are modelled here as the manuals define
// them, and one step of a division is taken as the vector path takes it.
#include "bignum/double_words.h"
#include "bignum/ifma_words.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>

namespace {

using ifma_words::Divider;
using ifma_words::Low52;
using ifma_words::MakeDivider;

__extension__ typedef unsigned __int128 Wide;
using Word = std::uint64_t;

// a + (b * c mod 2^52) and a + floor(b * c / 2^52), on the low 52 bits of b
// and c (vpmadd52luq and vpmadd52huq).
Word Lo(Word a, Word b, Word c)
{
    return a + static_cast<Word>((static_cast<Wide>(b & Low52) * (c & Low52)) & Low52);
}

Word Hi(Word a, Word b, Word c)
{
    return a + static_cast<Word>((static_cast<Wide>(b & Low52) * (c & Low52)) >> 52);
}

constexpr Word B = static_cast<Word>(double_words::Base);

// Every divisor from 1 to the largest the limb operations take, at the
// dividends where a multiplier that is a little off shows first: the top of
// the range, multiples of d and their predecessors, and random ones; each
// reached the way a lane reaches it, from the dividend and quotient of the
// word before.
TEST(IfmaDividerTest, StepGivesTheQuotientAndTheNextDividendForEveryDivisor)
{
    std::mt19937_64 random(1);
    for (Word d = 1; d <= static_cast<Word>(MaxDivisor); ++d) {
        const Divider v = MakeDivider(d);
        const Word top = d * B - 1; // r = d - 1 followed by the word B - 1
        const Word samples[] = { 0, 1, d - 1, d, B - 1, (d - 1) * B, top, top - (top % d),
            top - (top % d) - (d > 1 ? 1 : 0), random() % (top + 1) };
        for (const Word want : samples) {
            // The next word w and a dividend u0 of the word before whose
            // remainder r makes r * B + w = want (r < d, as want < d * B).
            const Word r = want / B;
            const Word w = want % B;
            const Word q0 = random() % B;
            const Word u0 = q0 * d + r;
            const Word u = Lo(Lo(w, u0, B), q0, v.negScaled);
            if ((u & Low52) != want)
                FAIL() << "dividend " << want << " for d = " << d << " came out as " << u;
            const Word q = v.identity ? (u & Low52) : Hi(0, u, v.magic) >> v.shift;
            if (q != want / d)
                FAIL() << want << " / " << d << " gave " << q;
        }
    }
}

} // namespace
