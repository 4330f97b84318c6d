/*
 * Holds one environment and the two last reports for the whole process, each in a function-local
 * static, and hands out references to them. The accessors look at the environment afresh on each
 * call and choose a default where the clock or a function is empty, so a swapped environment takes
 * effect at the next call.
 */
#include "form/command_environment.h"

#include <utility>

namespace {

CommandEnvironment& Environment()
{
    static CommandEnvironment environment;
    return environment;
}

CalculationReport& CalculationState()
{
    static CalculationReport report;
    return report;
}

RecordsReport& RecordsState()
{
    static RecordsReport report;
    return report;
}

} // namespace

const CommandEnvironment& CurrentCommandEnvironment()
{
    return Environment();
}

Clock& CommandClock()
{
    // The clock is borrowed, so it must outlive its time in the environment.
    Clock* clock = Environment().clock;
    return clock != nullptr ? *clock : SystemClock();
}

const FileDirectory& CommandDirectory()
{
    return Environment().directory;
}

bool AllocateCommandArrays(int digits, SeriesArrays& arrays)
{
    const auto& allocate = Environment().allocateArrays;
    return allocate ? allocate(digits, arrays) : AllocateSeriesArrays(digits, arrays);
}

bool EvaluateCommandSeries(SeriesArrays& arrays, const RowDoneCallback& rowDone)
{
    const auto& evaluate = Environment().evaluateSeries;
    return evaluate ? evaluate(arrays, rowDone) : EvaluateGaussSeries(arrays, rowDone);
}

// Scopes must end in reverse order: with B made inside A, B puts A's environment back, then A the
// one before it.
ScopedCommandEnvironment::ScopedCommandEnvironment(CommandEnvironment environment)
    : previous_(std::exchange(Environment(), std::move(environment)))
{
}

ScopedCommandEnvironment::~ScopedCommandEnvironment()
{
    Environment() = std::move(previous_);
}

const CalculationReport& LastCalculationReport()
{
    return CalculationState();
}
const RecordsReport& LastRecordsReport()
{
    return RecordsState();
}

void ResetCommandReports()
{
    // Assigned in place, so references handed out earlier stay valid and now show NotRun and 0
    // digits.
    CalculationState() = CalculationReport {};
    RecordsState() = RecordsReport {};
}

void SetLastCalculationReport(const CalculationReport& report)
{
    CalculationState() = report;
}
void SetLastRecordsReport(const RecordsReport& report)
{
    RecordsState() = report;
}
