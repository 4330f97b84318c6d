// The machine's facts on Linux: the scheduler's processor set,
// /etc/os-release and uname.
#include "system/machine_facts.h"

#include <fstream>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The value of PRETTY_NAME in an os-release file, with its shell quoting
// undone; empty when the file or the line is missing.
std::string PrettyName(const char* path)
{
    std::ifstream file(path);
    const std::string key = "PRETTY_NAME=";
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value;
        // The quote that is open, or 0 outside quotes. The other kind of quote inside it is an
        // ordinary character: "A's B" in double quotes keeps its apostrophe.
        char quote = 0;
        for (std::size_t i = key.size(); i < line.size(); ++i) {
            const char c = line[i];
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote != '\'' && i + 1 < line.size()) {
                value += line[++i];
            } else {
                value += c;
            }
        }
        return value;
    }
    return {};
}

} // namespace

int LogicalProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity set can be smaller than the machine: under taskset -c 0-3 this gives 4. The
    // call fails when the kernel's CPU mask is larger than cpu_set_t, and the count of online
    // processors then stands in.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

std::string OperatingSystemName()
{
    std::string distribution = PrettyName("/etc/os-release");
    if (distribution.empty())
        distribution = PrettyName("/usr/lib/os-release");
    utsname kernel {};
    if (uname(&kernel) != 0)
        return distribution;
    const std::string release = std::string(kernel.sysname) + " " + kernel.release;
    return distribution.empty() ? release : distribution + ", " + release;
}

bool StandardOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int StandardOutputColumns()
{
    winsize size {};
    // Fails when output goes to a file or a pipe, which gives the 0 for no terminal.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell, which would become a huge number once unsigned.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}
