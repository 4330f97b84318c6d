#include "reference_pi.h"

#include "run_process.h"

#include <algorithm>

std::string ReferencePi(int decimals)
{
    // The program prints the given number of digits, the leading 3 included,
    // and a line end.
    const ProcessOutput run = RunProcess({ PI_PROGRAM_PATH, std::to_string(decimals + 1) });
    if (run.status != 0)
        return {};
    std::string digits;
    for (char c : run.out) {
        if (c != '\n' && c != '\r')
            digits.push_back(c);
    }
    return digits;
}

std::string PiDecimals(int decimals)
{
    const std::string pi = ReferencePi(decimals);
    return pi.size() < 2 ? std::string() : pi.substr(2);
}

std::string DecimalsOfLayout(const std::string& layout)
{
    std::string digits;
    for (std::size_t i = std::min(layout.find('\n'), layout.size()); i < layout.size(); ++i) {
        if (layout[i] >= '0' && layout[i] <= '9')
            digits += layout[i];
    }
    return digits;
}
