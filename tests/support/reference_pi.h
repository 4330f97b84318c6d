// Digits of pi from Debian's pi program (${PI_PROGRAM}), the independent
// reference the tests compare with.
#pragma once

#include <string>

// "3." followed by `decimals` decimals, or an empty string when the program
// cannot be run.
std::string ReferencePi(int decimals);

// The `decimals` decimals alone (no "3."), or an empty string when the
// program cannot be run.
std::string PiDecimals(int decimals);

// The decimals in a "pi.dat": every digit after its first line ("3.").
std::string DecimalsOfLayout(const std::string& layout);
