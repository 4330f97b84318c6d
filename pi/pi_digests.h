// Digests of pi's decimals for the ten lengths the program computes, so that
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
// program computes (pi/lengths.h); nothing for any other length.
std::optional<std::uint64_t> KnownPiDigest(int decimals);
