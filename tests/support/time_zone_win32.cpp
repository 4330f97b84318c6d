// The time zone of a test on Windows: the run-time library's TZ variable
// ("JST-9", "UTC0"), which takes precedence over the system's zone.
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
    // An empty value removes the variable: the system's zone again.
    _putenv_s("TZ", saved_ ? saved_->c_str() : "");
    _tzset();
}

void ScopedTimeZone::Use(const char* zone)
{
    _putenv_s("TZ", zone);
    _tzset();
}
