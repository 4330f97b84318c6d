// The tuning of the fast series' threads, in one place: each constant decides
// how the work is shared out, not what is computed (every setting gives the
// same limbs, terms and start indices). What they were measured at is in
// docs/performance.md.
#pragma once

#include <algorithm>

namespace series_tuning {

// Below this last limb index (30,000 decimals) an evaluation takes one
// thread unless told otherwise: starting and waking more costs more than
// they save in a process that has just begun.
inline constexpr int SmallSeriesLimbs = 7500;

// Consecutive passes of a row that a thread runs at once, taking turns
// block by block (the vector paths, up to four).
inline constexpr int PassesAtOnce = 1;

// The limbs of a row's power left for each pass in flight, below which the
// row takes no more threads: near a row's end its threads would only wait
// for each other's passes.
inline constexpr int LimbsPerPassInFlight = 400;

// How much sooner a row must end, with one thread fewer, than another row
// with one more, for a thread to move from the one to the other.
inline constexpr double RebalanceMargin = 1.25;

// Passes in a row whose waits blocked, one after the other, after which a
// thread leaves the evaluation (a single wait says little: the system takes
// a processor away for a moment now and then).
inline constexpr int RetireAfterBlockedPasses = 3;

// A thread's first pass after another thread's begins once that one has gone
// 1 / (LeadShare threads) of the words ahead, so that the passes in flight
// spread over the words.
inline constexpr int LeadShare = 2;

// How long a waiting thread spins before it blocks, in microseconds: longer than a pass
// ahead that has its processor takes to release the next words, shorter
// than a wake-up is worth.
inline constexpr int SpinMicroseconds = 200;

// The steps of a vector pass between two releases of its words, and the
// fewest it goes on with once the pass before has released them: each
// release and look at the other's mark moves a cache line between two
// processors.
inline constexpr int WavefrontBlockSteps = 128;
inline constexpr int WavefrontMinimumSteps = 32;

// The words of a portable pass between two releases, for a pass over
// `words` words: a sixteenth of them, 64 to 1,024.
constexpr int PortableBlockWords(int words)
{
    return std::clamp(words / 16, 64, 1024);
}

} // namespace series_tuning

// What the tests set to steer an evaluation through its edges (more passes
// in flight than processors, every thread kept in a row to its end, the
// portable words' change-over at small lengths); an evaluation takes the
// measured defaults unless handed another.
struct FastSeriesPolicy {
    // The processors the threads share: an evaluation keeps at most this
    // many passes in flight, and threads beyond it wait, blocked, for one
    // to end (a pass that waits for one that has no processor would hold up
    // every pass behind it). 0 means the logical processors the process may
    // run on.
    int processors = 0;
    // See series_tuning::LimbsPerPassInFlight; 1 keeps every thread in every
    // row to its end.
    int limbsPerPassInFlight = series_tuning::LimbsPerPassInFlight;
    // See series_tuning::PassesAtOnce; at most four, and one on the portable
    // path or on one thread.
    int passesAtOnce = series_tuning::PassesAtOnce;
    // The portable path only: largest divisor for its 14-digit words; a row
    // whose divisors pass it goes on in narrower words. 0 means the largest
    // the arithmetic allows (92,233, above every divisor of the ten lengths);
    // lower takes the narrow words and the change-over through small cases
    // (each digit less then holds ten times more).
    int wideLimit = 0;
};
