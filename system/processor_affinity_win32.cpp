// Processors on Windows: the active processors of every processor group, a
// thread bound with SetThreadAffinityMask in a machine of one group and with
// SetThreadGroupAffinity in one of several (more than 64 processors), and
// GetCurrentProcessorNumberEx.
#include "system/processor_affinity.h"

#include <windows.h>

namespace {

constexpr int GroupBits = 64;

// The number of the first processor of `group`: the active processors of the
// groups before it.
int FirstOfGroup(WORD group)
{
    int first = 0;
    for (WORD g = 0; g < group; ++g)
        first += static_cast<int>(GetActiveProcessorCount(g));
    return first;
}

} // namespace

std::vector<int> AllowedProcessors()
{
    std::vector<int> processors;
    const WORD groups = GetActiveProcessorGroupCount();
    if (groups <= 1) {
        DWORD_PTR process = 0;
        DWORD_PTR system = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
            for (int bit = 0; bit < GroupBits; ++bit) {
                if ((process >> bit) & 1)
                    processors.push_back(bit);
            }
        }
    } else {
        int number = 0;
        for (WORD group = 0; group < groups; ++group) {
            const int count = static_cast<int>(GetActiveProcessorCount(group));
            for (int k = 0; k < count; ++k)
                processors.push_back(number++);
        }
    }
    if (processors.empty())
        processors.push_back(0);
    return processors;
}

bool PinCurrentThread(int processor)
{
    if (processor < 0)
        return false;
    const WORD groups = GetActiveProcessorGroupCount();
    if (groups <= 1) {
        if (processor >= GroupBits)
            return false;
        return SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << processor) != 0;
    }
    int first = 0;
    for (WORD group = 0; group < groups; ++group) {
        const int count = static_cast<int>(GetActiveProcessorCount(group));
        if (processor < first + count) {
            GROUP_AFFINITY affinity {};
            affinity.Group = group;
            affinity.Mask = KAFFINITY(1) << (processor - first);
            return SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr) != 0;
        }
        first += count;
    }
    return false;
}

int CurrentProcessor()
{
    PROCESSOR_NUMBER number {};
    GetCurrentProcessorNumberEx(&number);
    return FirstOfGroup(number.Group) + number.Number;
}
