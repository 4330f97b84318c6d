// What the benchmarks of the products and the division share: their clock,
// and the status line of the measurement under way.
#pragma once

#include "app/cli/command_numbers.h"
#include "system/machine_facts.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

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

// Reads the command line of a benchmark of sizes: `--repeat R` (1 to 100),
// `--threads T` (1 to 1024) where `threads` is given, and sizes in limbs from
// 1,000 to `largest`. False, for the usage, on anything else.
inline bool ReadBenchArguments(
    int argc, char** argv, int largest, int& repeat, int* threads, std::vector<int>& sizes)
{
    for (int i = 1; i < argc; ++i) {
        int* target = nullptr;
        int high = 0;
        if (std::strcmp(argv[i], "--repeat") == 0) {
            target = &repeat;
            high = 100;
        } else if (threads != nullptr && std::strcmp(argv[i], "--threads") == 0) {
            target = threads;
            high = 1024;
        }
        if (target == nullptr) {
            const std::optional<int> limbs = ParseWholeNumber(argv[i], 1000, largest);
            if (!limbs)
                return false;
            sizes.push_back(*limbs);
            continue;
        }
        const std::optional<int> value
            = i + 1 < argc ? ParseWholeNumber(argv[++i], 1, high) : std::nullopt;
        if (!value)
            return false;
        *target = *value;
    }
    return true;
}
