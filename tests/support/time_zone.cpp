/*
 * Swaps TZ for a scope and puts the saved value back, calling tzset after each change so the C
 * library notices.
 */
#include "time_zone.h"

#include <cstdlib>
#include <ctime>

ScopedTimeZone::ScopedTimeZone(const char* zone)
{
    if (const char* current = std::getenv("TZ"))
        saved_ = current;
    Use(zone);
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (saved_)
        setenv("TZ", saved_->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

void ScopedTimeZone::Use(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}
