// Decimal text of a LimbArray in exponent form: "3.1415...e0".
#pragma once

#include "bignum/limb_array.h"

// Writes elements 0..limbCount-1 of `number` into `text` as the first
// significant digit of the integer part, ".", the rest of the integer part,
// every fractional element as exactly digitsPerLimb digits, "e" and the
// exponent, then a NUL. `text` must hold limbCount * 4 + 4 bytes for
// digitsPerLimb 4; positions 1..digitsPerLimb double as working space.
void RenderDecimal(int limbCount, int digitsPerLimb, const Limb* number, char* text);

// Bytes of the buffer RenderDecimal needs for `limbCount` elements, NUL
// included (element 0, the integer part, is written even for a count of 0).
constexpr int RenderedTextCapacity(int limbCount, int digitsPerLimb)
{
    return (limbCount > 1 ? limbCount : 1) * digitsPerLimb + 4;
}
