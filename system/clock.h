// The two clocks of a calculation: the wall clock gives the date value that the
// start line and the run log show; the monotonic clock measures the elapsed
// seconds, so a clock set back during a run cannot give a negative time.
#pragma once

#include <ctime>

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::time_t WallTime() = 0;
    // Whole seconds since an arbitrary fixed origin; never goes back.
    virtual long long MonotonicSeconds() = 0;
};

// The system's clocks.
Clock& SystemClock();
