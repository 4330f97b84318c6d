// The local time zone (TZ) for a test, and the one before put back after it.
#pragma once

#include <optional>
#include <string>

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Switches to another zone; the one before the first stays the one put back.
    static void Use(const char* zone);

private:
    std::optional<std::string> saved_;
};
