#include "app/cli/machine_header.h"

#include "app/cli/report_format.h"

std::string MachineFactsText(const MachineReport& machine, const EvaluationChoice& choice)
{
    return FactLine("プロセッサ (processor):", machine.cpu)
        + FactLine("論理プロセッサ (logical processors):", std::to_string(machine.processors))
        + FactLine("システム (system):", machine.os)
        + FactLine("計算 (engine):",
            std::string(EngineName(choice.engine)) + " (" + choice.PathName() + ")");
}

std::string MachineCsvFields(const MachineReport& machine, const EvaluationChoice& choice)
{
    return CsvField(machine.program) + "," + CsvField(machine.version) + "," + CsvField(machine.cpu)
        + "," + std::to_string(machine.processors) + "," + CsvField(machine.os) + ","
        + choice.PathName() + "," + EngineName(choice.engine);
}

std::string MachineJsonMembers(
    const MachineReport& machine, const EvaluationChoice& choice, std::string_view separator)
{
    const std::string between(separator);
    return "\"program\": " + JsonString(machine.program) + between + "\"version\": "
        + JsonString(machine.version) + between + "\"cpu\": " + JsonString(machine.cpu) + between
        + "\"processors\": " + std::to_string(machine.processors) + between + "\"os\": "
        + JsonString(machine.os) + between + "\"path\": " + JsonString(choice.PathName()) + between
        + "\"engine\": " + JsonString(EngineName(choice.engine));
}
