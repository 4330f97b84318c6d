// "pai.dat" and "pi.dat": the rendered digits of a calculation.
#pragma once

#include "bignum/limb_array.h"
#include "files/file_directory.h"

// Renders limbs 0..n-2 of `sum` (the two guard limbs left out) and writes the
// text and a line end to "pai.dat". Returns false when the text buffer cannot
// be allocated or any open, write or close fails; no "pai.dat" (partly
// written, or left by an interrupted earlier run) is left then.
bool WriteRawResult(const Limb* sum, int n, const FileDirectory& dir = {});

// Copies "pai.dat" into "pi.dat" in blocks of ten digits, ten blocks a line,
// an empty line after every ten lines, then deletes "pai.dat". "pi.dat" is
// replaced as a whole (through "pi.dat.tmp"): when it cannot be written, the
// earlier "pi.dat" stays. Stops at the end of "pai.dat" when no "e" comes; the
// digits read are then in "pi.dat" but the call returns false. Returns false
// when "pai.dat" cannot be opened or read, when "pi.dat" cannot be written,
// or when "pai.dat" cannot be deleted. Once opened, "pai.dat" is deleted in
// every case.
bool WriteDigitLayout(const FileDirectory& dir = {});
