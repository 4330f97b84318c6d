#include "pi/render_decimal.h"

#include <cstdio>

void RenderDecimal(int limbCount, int digitsPerLimb, const Limb* number, char* text)
{
    // Integer part: its digitsPerLimb lowest digits into positions
    // 1..digitsPerLimb, least significant last; pos is the first non-zero one.
    int pos = digitsPerLimb;
    Limb value = number[0];
    for (int p = digitsPerLimb; p >= 1; --p) {
        const Limb digit = value % 10;
        value /= 10;
        text[p] = static_cast<char>('0' + digit);
        if (digit != 0)
            pos = p;
    }

    // Leading digit, point, then the rest of the integer part moved down.
    const int exponent = digitsPerLimb - pos;
    text[0] = text[pos];
    text[1] = '.';
    for (int p = pos + 1; p <= digitsPerLimb; ++p)
        text[p - pos + 1] = text[p];

    // Fraction: every element as exactly digitsPerLimb digits.
    char* out = text + exponent + 2;
    for (int i = 1; i < limbCount; ++i) {
        Limb limb = number[i];
        for (int p = digitsPerLimb - 1; p >= 0; --p) {
            out[p] = static_cast<char>('0' + limb % 10);
            limb /= 10;
        }
        out += digitsPerLimb;
    }

    *out++ = 'e';
    std::snprintf(out, 12, "%d", exponent);
}
