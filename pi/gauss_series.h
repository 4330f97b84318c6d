// Gauss's formula pi = 48 atan(1/18) + 32 atan(1/57) - 20 atan(1/239), each
// arctangent summed term by term into one base-10000 sum array.
#pragma once

#include "bignum/limb_array.h"

struct GaussRow {
    int reciprocal; // x of atan(1/x)
    int coefficient; // c
    int initialPower; // c * x, element 0 of the power array at the start
    int divisor; // x * x, one division per term
    bool firstAdded; // the first term is added (rows 1, 2) or subtracted (row 3)
    int zeroLimbTests; // tests of the power array's leading limb after each term
};

inline constexpr GaussRow GaussSeries[3] = {
    { 18, 48, 864, 324, true, 1 },
    { 57, 32, 1824, 3249, true, 1 },
    { 239, 20, 4780, 57121, false, 2 },
};

// What one row did: the number of terms, the start index when it ended and how
// often a second zero-limb test moved the start index.
struct SeriesStats {
    int terms = 0;
    int finalStart = 0;
    int secondTestMoves = 0;
};

// Sees every term right after it has been added to or subtracted from the sum:
// its index j (0, 1, 2, ...), the start index its operations used and the term
// array.
class SeriesObserver {
public:
    virtual ~SeriesObserver() = default;
    virtual void OnTerm(int j, int start, const Limb* term) = 0;
};

// The power, term and sum arrays of one run, each of n + 1 limbs.
struct SeriesArrays {
    int n = 0;
    LimbArray power = nullptr;
    LimbArray term = nullptr;
    LimbArray sum = nullptr;
};

// Allocates the three arrays for `digits` decimals (power, term, sum) and sets
// the sum to zero. Returns false, with nothing left allocated, when memory
// runs out.
bool AllocateSeriesArrays(int digits, SeriesArrays& arrays);

// Allocates the sum alone, limbs 0..n, set to zero (power and term stay
// null): what an evaluation that keeps its own working memory needs.
// Returns false, with nothing allocated, when memory runs out.
bool AllocateSumArray(int n, SeriesArrays& arrays);

// Releases the arrays in the order sum, term, power and empties `arrays`.
void ReleaseSeriesArrays(SeriesArrays& arrays);

// Runs one row of GaussSeries to its end and adds it into `sum`, one term at a
// time with the four limb operations. Resets the power and term arrays first;
// never resets the sum.
SeriesStats EvaluateArctanSeries(int n, const GaussRow& row, LimbArray power, LimbArray term,
    LimbArray sum, SeriesObserver* observer = nullptr);
