// The reports of --stress in its two forms, text for a terminal or a log and
// JSON lines for a program that follows the run, each beginning with the
// machine header: the start, each wrong result, the status and the summary.
#pragma once

#include "app/cli/machine_header.h"
#include "app/cli/mode_options.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

struct WrongResult {
    int digits;
    int processor; // the system's number; -1 when unknown
    bool pinned; // its worker ran pinned to that processor
    double seconds; // since the start
};

struct LengthTally {
    int digits;
    long long evaluations = 0;
    long long wrong = 0;
};

// The sum of `field` over `lengths`.
long long Total(const std::vector<LengthTally>& lengths, long long LengthTally::*field);

// What the summary reports.
struct StressSummary {
    double elapsed = 0; // seconds
    std::vector<LengthTally> lengths;
    int workers = 0;
    int pinned = 0;
    std::map<int, long long> wrongByProcessor; // -1: unknown
    bool outOfMemory = false;
    bool threadRefused = false; // a worker could not be started
};

// How a run ended, as its summary says it.
enum class StressResult { Right, Wrong, OutOfMemory, ThreadRefused, NothingChecked };

// A run with no finished evaluation (stopped within the first one) checked
// nothing, which is no sign that the machine computes right.
StressResult ResultOf(const StressSummary& summary);

// The two forms: text for a terminal or a log, JSON lines for a program that
// follows the run.
class StressWriter {
public:
    StressWriter(std::ostream& out, const MachineReport& machine, const EvaluationChoice& choice)
        : out_(out)
        , machine_(machine)
        , choice_(choice)
    {
    }
    virtual ~StressWriter() = default;
    virtual void Start(const StressOptions& options, const std::vector<int>& processors) = 0;
    virtual void Wrong(const WrongResult& result) = 0;
    // Once per turn of the loop, about ten times a second.
    virtual void Tick(long long second, const std::vector<LengthTally>& lengths) = 0;
    virtual void Summary(const StressSummary& summary) = 0;

protected:
    std::ostream& out_;
    const MachineReport& machine_;
    const EvaluationChoice& choice_;
};

// The writer for `json` or text to `out`; the text rewrites its status in
// place when `terminal`, fitted to the width `columns` tells (empty or 0:
// unknown) at each rewrite.
std::unique_ptr<StressWriter> MakeStressWriter(std::ostream& out, const MachineReport& machine,
    const EvaluationChoice& choice, bool json, bool terminal, std::function<int()> columns = {});
