// The lengths the program computes: 10,000, 20,000, ... 100,000 decimals of
// pi, ten in all. A length's index is its place in that order, which is the
// order of the length selector's items and of the records' slots.
#pragma once

inline constexpr int LengthCount = 10;

// Decimals of the length at `index` (0 ... LengthCount - 1).
constexpr int LengthDigits(int index)
{
    return 10000 * (index + 1);
}

inline constexpr int ShortestLength = LengthDigits(0);
inline constexpr int LongestLength = LengthDigits(LengthCount - 1);

// The index of the length of `digits` decimals, or -1 for any other number.
constexpr int LengthIndex(int digits)
{
    for (int index = 0; index < LengthCount; ++index) {
        if (LengthDigits(index) == digits)
            return index;
    }
    return -1;
}
