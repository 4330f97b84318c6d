#include "pi_digits.h"

#include <cstdio>
#include <string>

std::string ReferencePi(int decimals)
{
    // The program prints the given number of digits, the leading 3 included.
    const std::string command = std::string(PI_PROGRAM_PATH) + " " + std::to_string(decimals + 1);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string out;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n' && c != '\r')
            out.push_back(static_cast<char>(c));
    }
    if (pclose(pipe) != 0)
        return {};
    return out;
}
