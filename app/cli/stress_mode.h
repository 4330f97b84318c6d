// nobelune-cli --stress [--seconds S]: keeps every logical processor
// computing pi, one evaluation on one thread per processor, the ten lengths
// in turn, each result checked against the digest of its length, until S
// seconds have passed or the caller's stopRequested says so (Ctrl-C).
//
// A status line (elapsed time, evaluations done, wrong results) is rewritten
// in place once a second on a terminal; elsewhere a plain line comes at the
// start and every ten seconds. A wrong result is reported at once with its
// length, thread and time, and the run goes on. At the end a summary:
// evaluations and wrong results per length, the elapsed time, the machine's
// facts. It is printed as soon as the run stops; evaluations still running
// then are not counted. Writes no file and touches no record.
#pragma once

#include "app/cli/bench_mode.h"

// BenchRight when every result was right, BenchWrong when one was wrong or
// memory ran out, BenchInvalidArguments for invalid arguments.
BenchStatus RunStressMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err);
