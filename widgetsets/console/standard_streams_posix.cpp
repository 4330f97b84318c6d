/*
 * Returns the standard library's global streams, which callers do not own.
 */
#include "widgetsets/console/standard_streams.h"

#include <iostream>

std::ostream& StandardOutput()
{
    return std::cout;
}

std::ostream& StandardError()
{
    return std::cerr;
}
