// The figures of --bench in the three forms: text for a terminal or a log,
// CSV and JSON (UTF-8) for programs, each beginning with the machine header.
#pragma once

#include "app/cli/bench_figures.h"
#include "app/cli/machine_header.h"
#include "app/cli/mode_options.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

// The three forms. Each gets the header once, then every figure when it has
// been measured, then the end.
class BenchWriter {
public:
    BenchWriter(std::ostream& out, const MachineReport& machine, const BenchOptions& options,
        const EvaluationChoice& choice)
        : out_(out)
        , machine_(machine)
        , options_(options)
        , choice_(choice)
    {
    }
    virtual ~BenchWriter() = default;
    // `figures` as they run at the longest length.
    virtual void Header(const std::vector<Figure>& figures) = 0;
    virtual void Progress(int, const Figure&, int) { }
    virtual void Result(int digits, const Figure& figure, std::optional<double> ratio) = 0;
    virtual void End() { }

protected:
    std::ostream& out_;
    const MachineReport& machine_;
    const BenchOptions& options_;
    const EvaluationChoice& choice_;
};

// The writer of `options.format` to `out`; the text rewrites its progress in
// place when `terminal`.
std::unique_ptr<BenchWriter> MakeBenchWriter(std::ostream& out, const MachineReport& machine,
    const BenchOptions& options, const EvaluationChoice& choice, bool terminal);
