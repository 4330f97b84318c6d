// nobelune-cli --stress [--seconds S] [--format text|json]: keeps every
// logical processor computing pi, one worker per processor pinned to it
// where the system allows, one evaluation on one thread at a time, the ten
// lengths in turn, each result checked against the digest of its length,
// until S seconds have passed or the caller's stopRequested says so
// (Ctrl-C).
//
// A wrong result is reported at once with its length, the processor that
// computed it (by the system's number; where it ended when its worker could
// not be pinned) and its time, and the run goes on. In text a status line
// (elapsed time, evaluations done, wrong results) is rewritten in place once
// a second on a terminal; elsewhere a plain line comes at the start and
// every ten seconds. At the end a summary: evaluations and wrong results per
// length, the processors with wrong results, the elapsed time, the machine's
// facts. It is printed as soon as the run stops; evaluations still running
// then are not counted. With --format json every report is one JSON object
// on a line of its own, its "event" saying which: "start" (the header's
// facts), "wrong", "status" (every ten seconds) and "summary". Writes no
// file and touches no record.
#pragma once

#include "app/cli/run_surroundings.h"

#include <ostream>
#include <string_view>
#include <vector>

// BenchRight when every result was right, BenchWrong when one was wrong or
// memory ran out, BenchInvalidArguments for invalid arguments.
BenchStatus RunStressMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err);
