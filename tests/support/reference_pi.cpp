#include "reference_pi.h"

#include "run_process.h"

#include <algorithm>

#if defined(PI_DIGITS_FILE)
#include "scratch_files.h"
#endif

namespace {

// What the program prints for `digits` digits, the leading 3 included, and a
// line end. A build for another system, whose programs cannot start this
// machine's pi, reads what the build had it print into PI_DIGITS_FILE.
std::string PiProgramOutput(int digits)
{
#if defined(PI_DIGITS_FILE)
    // The program prints "3." and the decimals on one line.
    const std::size_t length = static_cast<std::size_t>(digits) + 1;
    const std::string all = ReadFile(PI_DIGITS_FILE).value_or("");
    if (all.size() < length)
        return {};
    return all.substr(0, length) + "\n";
#else
    const ProcessOutput run = RunProcess({ PI_PROGRAM_PATH, std::to_string(digits) });
    return run.status == 0 ? run.out : std::string();
#endif
}

} // namespace

std::string ReferencePi(int decimals)
{
    std::string digits;
    for (char c : PiProgramOutput(decimals + 1)) {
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
