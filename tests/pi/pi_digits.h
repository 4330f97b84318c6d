// Digits of pi from Debian's pi program, the independent reference the tests
// compare with.
#pragma once

#include <string>

// "3." followed by `decimals` decimals, or an empty string when the program
// cannot be run.
std::string ReferencePi(int decimals);
