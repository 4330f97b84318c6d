/*
 * Formats the machine, the program and the chosen evaluation as text, CSV or JSON for the head of
 * a report. All three forms take their engine and path names from the same EvaluationChoice; only
 * the text form, through EngineText, also says where Automatic changes engine.
 */
#include "app/cli/machine_header.h"

#include "app/cli/report_format.h"

namespace {

// The engine as the header names it: "fast (avx512)", "split (gmp)", and for
// the automatic choice where each evaluation is taken.
std::string EngineText(const EvaluationChoice& choice)
{
    const std::string engine
        = std::string(EngineName(choice.engine)) + " (" + choice.PathName() + ")";
    if (choice.engine != Engine::Automatic)
        return engine;
    // Two threads stand for every count above one. While both crossovers are 200,000, the shorter
    // sentence is used: "series, split from 200000 decimals".
    const std::string several = std::to_string(SplitCrossoverDigits(2));
    const std::string one = std::to_string(SplitCrossoverDigits(1));
    if (several == one)
        return engine + ": series、" + several + " 桁から split / series, split from " + several
            + " decimals";
    return engine + ": series、" + several + " 桁から split (1 スレッドでは " + one
        + " 桁から) / series, split from " + several + " decimals (" + one + " on one thread)";
}

} // namespace

std::string MachineFactsText(const MachineReport& machine, const EvaluationChoice& choice)
{
    return FactLine("プロセッサ (processor):", machine.cpu)
        + FactLine("論理プロセッサ (logical processors):", std::to_string(machine.processors))
        + FactLine("システム (system):", machine.os)
        + FactLine("計算 (engine):", EngineText(choice));
}

std::string MachineCsvFields(const MachineReport& machine, const EvaluationChoice& choice)
{
    // The order must match MachineCsvColumns, which is written separately. For Automatic the path
    // column holds the series' path, not "gmp".
    return CsvField(machine.program) + "," + CsvField(machine.version) + "," + CsvField(machine.cpu)
        + "," + std::to_string(machine.processors) + "," + CsvField(machine.os) + ","
        + choice.PathName() + "," + EngineName(choice.engine);
}

std::string MachineJsonMembers(
    const MachineReport& machine, const EvaluationChoice& choice, std::string_view separator)
{
    const std::string between(separator);
    // The separator stands only between members, so the caller adds the braces and whatever
    // follows "engine".
    return "\"program\": " + JsonString(machine.program) + between + "\"version\": "
        + JsonString(machine.version) + between + "\"cpu\": " + JsonString(machine.cpu) + between
        + "\"processors\": " + std::to_string(machine.processors) + between + "\"os\": "
        + JsonString(machine.os) + between + "\"path\": " + JsonString(choice.PathName()) + between
        + "\"engine\": " + JsonString(EngineName(choice.engine));
}
