/*
 * Answers where workers run, falling back to -1 or false when the processor list or a callback is
 * empty.
 */
#include "app/cli/run_surroundings.h"

int ProcessorPlacement::ProcessorOf(int worker) const
{
    if (processors.empty())
        return -1;
    return processors[static_cast<std::size_t>(worker) % processors.size()];
}

bool ProcessorPlacement::Pin(int processor) const
{
    return pin && processor >= 0 && pin(processor);
}

int ProcessorPlacement::Current() const
{
    return current ? current() : -1;
}
