// The processor's own report, which does not depend on the system.
#include "system/machine_facts.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>

std::string ProcessorModelName()
{
    std::string name;
#if defined(__x86_64__) || defined(__i386__)
    // Leaves 0x80000002 to 0x80000004 hold the 48 bytes of the brand string,
    // NUL-padded.
    unsigned registers[4] = {};
    if (__get_cpuid(0x80000000U, &registers[0], &registers[1], &registers[2], &registers[3]) == 0
        || registers[0] < 0x80000004U)
        return name;
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        __get_cpuid(0x80000002U + leaf, &registers[0], &registers[1], &registers[2], &registers[3]);
        std::memcpy(brand + 16 * leaf, registers, sizeof registers);
    }
    name = brand;
#endif
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}
