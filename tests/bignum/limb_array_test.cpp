#include "bignum/limb_array.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

enum class Op { DivideAndCopy, DivideInPlace, Add, Subtract };

// One call of an operation: `a` is the first array argument, `b` the second
// (the copy, the sum or the difference; unused for DivideInPlace).
struct LimbCase {
    const char* name;
    Op op;
    int n;
    int k;
    int d;
    std::vector<Limb> a;
    std::vector<Limb> b;
    std::vector<Limb> wantA;
    std::vector<Limb> wantB;
};

void Apply(const LimbCase& c, std::vector<Limb>& a, std::vector<Limb>& b)
{
    switch (c.op) {
    case Op::DivideAndCopy:
        DivideAndCopy(c.n, c.k, c.d, a.data(), b.data());
        break;
    case Op::DivideInPlace:
        DivideInPlace(c.n, c.k, c.d, a.data());
        break;
    case Op::Add:
        AddLimbs(c.n, c.k, a.data(), b.data());
        break;
    case Op::Subtract:
        SubtractLimbs(c.n, c.k, a.data(), b.data());
        break;
    }
}

class LimbOperationTest : public ::testing::TestWithParam<LimbCase> { };

TEST_P(LimbOperationTest, GivesExactLimbs)
{
    const LimbCase& c = GetParam();
    std::vector<Limb> a = c.a;
    std::vector<Limb> b = c.b;
    Apply(c, a, b);
    EXPECT_EQ(a, c.wantA);
    EXPECT_EQ(b, c.wantB);
}

const std::vector<Limb> untouched = { 77, 77, 77, 77 };

INSTANTIATE_TEST_SUITE_P(EdgeCases, LimbOperationTest,
    ::testing::Values(
        // Empty ranges change nothing.
        LimbCase { "DivideEmptyRange", Op::DivideAndCopy, 3, 4, 7, { 1, 2, 3, 4 }, untouched,
            { 1, 2, 3, 4 }, untouched },
        LimbCase { "DivideInPlaceEmptyRange", Op::DivideInPlace, 3, 4, 7, { 1, 2, 3, 4 }, {},
            { 1, 2, 3, 4 }, {} },
        LimbCase { "AddEmptyRange", Op::Add, 3, 4, 0, { 1, 1, 1, 1 }, { 0, 9999, 9999, 9999 },
            { 1, 1, 1, 1 }, { 0, 9999, 9999, 9999 } },
        LimbCase { "SubtractEmptyRange", Op::Subtract, 3, 4, 0, { 1, 1, 1, 1 }, { 1, 0, 0, 0 },
            { 1, 1, 1, 1 }, { 1, 0, 0, 0 } },
        // k = n works on the last limb only; the copy keeps its other limbs and
        // limbs of the source before k are not read.
        LimbCase { "DivideLastLimbOnly", Op::DivideAndCopy, 3, 3, 3, { 0, 0, 0, 10 }, untouched,
            { 0, 0, 0, 3 }, { 77, 77, 77, 3 } },
        LimbCase { "AddLastLimbOnly", Op::Add, 3, 3, 0, { 5, 5, 5, 4 }, { 1, 2, 3, 3 },
            { 5, 5, 5, 4 }, { 1, 2, 3, 7 } },
        LimbCase { "SubtractLastLimbOnly", Op::Subtract, 3, 3, 0, { 5, 5, 5, 4 }, { 1, 2, 3, 7 },
            { 5, 5, 5, 4 }, { 1, 2, 3, 3 } },
        // d = 1 keeps x and copies limbs k..n.
        LimbCase { "DivideByOneCopies", Op::DivideAndCopy, 3, 1, 1, { 0, 12, 34, 56 }, untouched,
            { 0, 12, 34, 56 }, { 77, 12, 34, 56 } },
        // Truncation after limb n, never rounding.
        LimbCase { "OneThird", Op::DivideInPlace, 2, 0, 3, { 1, 0, 0 }, {}, { 0, 3333, 3333 }, {} },
        LimbCase { "FirstPowerOfRowOne", Op::DivideAndCopy, 2, 0, 324, { 864, 0, 0 }, { 0, 0, 0 },
            { 2, 6666, 6666 }, { 2, 6666, 6666 } },
        // Zero limbs before k: the division from k equals the one from 0.
        LimbCase { "DivideFromZero", Op::DivideInPlace, 3, 0, 7, { 0, 0, 5, 0 }, {},
            { 0, 0, 0, 7142 }, {} },
        LimbCase { "DivideFromStart", Op::DivideInPlace, 3, 2, 7, { 0, 0, 5, 0 }, {},
            { 0, 0, 0, 7142 }, {} },
        // Carries and borrows run on past the start limb.
        LimbCase { "CarryIntoIntegerPart", Op::Add, 2, 0, 0, { 0, 0, 1 }, { 0, 9999, 9999 },
            { 0, 0, 1 }, { 1, 0, 0 } },
        LimbCase { "CarryBeyondStart", Op::Add, 3, 2, 0, { 0, 0, 0, 1 }, { 0, 9999, 9999, 9999 },
            { 0, 0, 0, 1 }, { 1, 0, 0, 0 } },
        LimbCase { "CarryStopsAtFirstNonFullLimb", Op::Add, 3, 2, 0, { 0, 0, 0, 1 },
            { 3, 5, 9999, 9999 }, { 0, 0, 0, 1 }, { 3, 6, 0, 0 } },
        LimbCase { "BorrowBeyondStart", Op::Subtract, 3, 2, 0, { 0, 0, 0, 1 }, { 1, 0, 0, 0 },
            { 0, 0, 0, 1 }, { 0, 9999, 9999, 9999 } },
        LimbCase { "BorrowStopsAtFirstNonZeroLimb", Op::Subtract, 3, 2, 0, { 0, 0, 0, 1 },
            { 3, 5, 0, 0 }, { 0, 0, 0, 1 }, { 3, 4, 9999, 9999 } },
        // Large intermediate values: remainder d - 1 meets a limb 9999.
        LimbCase { "RowThreeDivisorLargestIntermediate", Op::DivideInPlace, 2, 0, 57121,
            { 5, 7120, 9999 }, {}, { 0, 0, 9999 }, {} },
        LimbCase { "LastOddDivisorLargestIntermediate", Op::DivideInPlace, 2, 0, 79671,
            { 7, 9670, 9999 }, {}, { 0, 0, 9999 }, {} },
        LimbCase { "LargestAllowedDivisor", Op::DivideInPlace, 2, 0, MaxDivisor, { 21, 4747, 9999 },
            {}, { 0, 0, 9999 }, {} }),
    [](const ::testing::TestParamInfo<LimbCase>& info) { return std::string(info.param.name); });

// Division followed by multiplication back must give the dividend minus the
// dropped remainder; checks the quotient limbs of many divisors, including the
// ones the series use, against that identity on a dense dividend.
TEST(LimbDivision, QuotientTimesDivisorPlusRemainderIsDividend)
{
    for (int d : { 2, 3, 7, 324, 3249, 9999, 10000, 10001, 57121, 79671, MaxDivisor }) {
        const int n = 6;
        std::vector<Limb> x = { 0, 9999, 1234, 0, 5678, 9999, 42 };
        std::vector<Limb> q = x;
        DivideInPlace(n, 1, d, q.data());
        // q * d + r == x, computed limb by limb from the least significant end.
        long long carry = 0;
        std::vector<Limb> back(x.size());
        for (int i = n; i >= 0; --i) {
            long long v = static_cast<long long>(q[i]) * d + carry;
            back[i] = static_cast<Limb>(v % LimbBase);
            carry = v / LimbBase;
        }
        // The remainder is below d, so x - back is below d in units of limb n.
        long long diff = 0;
        for (int i = 0; i <= n; ++i)
            diff = diff * LimbBase + (x[i] - back[i]);
        EXPECT_GE(diff, 0) << "divisor " << d;
        EXPECT_LT(diff, d) << "divisor " << d;
        for (int i = 0; i <= n; ++i)
            EXPECT_LT(q[i], LimbBase) << "divisor " << d << " limb " << i;
    }
}

TEST(LimbArrayAllocation, GivesBlockOfNPlusOneLimbsOrNothing)
{
    LimbArray a = AllocateLimbArray(LastLimbIndex(10000));
    ASSERT_NE(a, nullptr);
    a[0] = 1;
    a[LastLimbIndex(10000)] = 2; // the last element exists
    ReleaseLimbArray(a);
    EXPECT_EQ(AllocateLimbArray(-1), nullptr);
    EXPECT_EQ(LastLimbIndex(10000), 2502);
    EXPECT_EQ(LastLimbIndex(100000), 25002);
}

} // namespace
