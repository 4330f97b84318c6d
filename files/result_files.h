// "pai.dat" and "pi.dat": the rendered digits of a calculation.
#pragma once

#include "bignum/limb_array.h"
#include "files/file_directory.h"

// Renders limbs 0..n-2 of `sum` (the two guard limbs left out) and writes the
// text and a line end to "pai.dat". Returns false when the text buffer cannot
// be allocated or any open, write or close fails.
bool WriteRawResult(const Limb* sum, int n, const FileDirectory& dir = {});

// Copies "pai.dat" into "pi.dat" in blocks of ten digits, ten blocks a line,
// an empty line after every ten lines, then deletes "pai.dat". Stops at the end
// of "pai.dat" when no "e" comes. Returns false when any file step fails.
bool WriteDigitLayout(const FileDirectory& dir = {});
