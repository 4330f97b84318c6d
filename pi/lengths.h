// The lengths the window computes: 10,000, 20,000, ... 100,000 decimals of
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

// The long lengths, which only the console offers: 200,000 ... 500,000,000
// decimals, for runs long enough to time a machine by. They have no slot in
// the records. The term-by-term series compute them up to
// LongestSeriesLength (their time grows with the square of the length); the
// binary splitting (pi/split_series.h) every one.
inline constexpr int LongLengthCount = 11;
inline constexpr int LongLengths[LongLengthCount] = { 200'000, 500'000, 1'000'000, 2'000'000,
    5'000'000, 10'000'000, 20'000'000, 50'000'000, 100'000'000, 200'000'000, 500'000'000 };
inline constexpr int LongestSeriesLength = 10'000'000;
inline constexpr int LongestConsoleLength = LongLengths[LongLengthCount - 1];

// The index of the long length of `digits` decimals, or -1.
constexpr int LongLengthIndex(int digits)
{
    for (int index = 0; index < LongLengthCount; ++index) {
        if (LongLengths[index] == digits)
            return index;
    }
    return -1;
}

// Whether the console computes `digits` decimals: one of the ten or a long
// length.
constexpr bool ConsoleLength(int digits)
{
    return LengthIndex(digits) >= 0 || LongLengthIndex(digits) >= 0;
}
