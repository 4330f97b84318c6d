// Digests of pi's decimals for every length the program computes, so that
// a run can tell whether its digits are right without another program: a
// machine that computes wrongly (a bad overclock, a failing memory module)
// gives a different digest.
//
// The digest is the 64-bit FNV-1a hash of the decimals as ASCII digits,
// without the leading "3.". It detects corrupted digits, not a forgery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// FNV-1a, 64 bits, of `count` bytes.
std::uint64_t DigitDigest(const char* text, std::size_t count);

// The digest of pi's first `decimals` decimals for each of the lengths the
// program computes (pi/lengths.h: the ten and the long ones); nothing for
// any other length.
std::optional<std::uint64_t> KnownPiDigest(int decimals);

// The twelve decimals of pi after the first `decimals`, as a number, for the
// same lengths: what the guard limbs hold in pi itself.
std::optional<std::int64_t> KnownPiDecimalsAfter(int decimals);
