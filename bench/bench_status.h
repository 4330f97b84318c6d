// What the benchmarks of the products and the division share: their clock,
// and the status line of the measurement under way.
#pragma once

#include "system/machine_facts.h"

#include <chrono>
#include <cstdio>

using BenchClock = std::chrono::steady_clock;

inline double BenchSeconds(BenchClock::time_point from, BenchClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One measurement's status on the terminal, rewritten in place (nothing
// where the standard error is no terminal).
inline void ShowBenchStatus(const char* what, int limbs, int threads, int run, int repeat)
{
    if (!StandardErrorIsTerminal())
        return;
    std::fprintf(stderr, "\r%-70s", "");
    std::fprintf(stderr, "\r%d limbs: %s, %d thread%s, run %d of %d", limbs, what, threads,
        threads == 1 ? "" : "s", run + 1, repeat);
    std::fflush(stderr);
}

// Clears the status line.
inline void ClearBenchStatus()
{
    if (StandardErrorIsTerminal())
        std::fprintf(stderr, "\r%-70s\r", "");
}
