// The program's standard output and error as C++ streams that take UTF-8.
// On Linux they are std::cout and std::cerr. On Windows a console gets the
// text through the wide console API, so Japanese shows whatever the console's
// code page; a pipe or a file gets the UTF-8 bytes unchanged, with no CR put
// before a line feed.
#pragma once

#include <iosfwd>

std::ostream& StandardOutput();
std::ostream& StandardError();
