// Code page 932 to Unicode, as tables made when the program is built, from
// the system's own converter (vcl/shift_jis_table_maker.cpp): converting the
// program's texts then needs no converter to be loaded at run time.
#pragma once

#include <cstdint>

namespace shift_jis_table {

// U+FFFE and U+FFFF are not characters, so no byte maps to them.
inline constexpr std::uint16_t LeadByte = 0xFFFE;
inline constexpr std::uint16_t NotMapped = 0xFFFF;

// What a byte is on its own: the character it maps to, LeadByte for the
// first byte of a two-byte character, or NotMapped.
extern const std::uint16_t Single[256];

// For a lead byte: its row of Double, counted from 1 (0 for other bytes).
extern const std::uint8_t LeadRow[256];

// Double[LeadRow[lead] - 1][trail]: the character of a lead and a trail
// byte, or NotMapped.
extern const std::uint16_t Double[][256];

} // namespace shift_jis_table
