/*
 * Reads the standard library's wall clock and its steady clock, the latter cut to whole seconds,
 * through one shared object.
 */
#include "system/clock.h"

#include <chrono>

namespace {

class SystemClockImpl final : public Clock {
public:
    std::time_t WallTime() override { return std::time(nullptr); }
    long long MonotonicSeconds() override
    {
        using namespace std::chrono;
        return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

Clock& SystemClock()
{
    static SystemClockImpl clock;
    return clock;
}
