// The facts every report of --bench and --stress begins with, from which
// every figure can be reproduced: the machine, the program and the
// evaluation chosen for the run, written once for text, CSV and JSON.
#pragma once

#include "app/cli/evaluation_choice.h"

#include <cstdint>
#include <string>
#include <string_view>

// The machine and the program.
struct MachineReport {
    std::string program; // "nobelune-cli"
    std::string version;
    std::string cpu; // the processor's model name, as it reports it
    int processors = 1; // logical processors
    std::string os; // the system's name and version
    // The physical memory in bytes, which a length's evaluations must fit
    // in; 0: unknown, nothing refused.
    std::uint64_t memory = 0;
};

// The header's lines in Japanese and English: processor, logical
// processors, system, then the engine and its path.
std::string MachineFactsText(const MachineReport& machine, const EvaluationChoice& choice);

// The header's columns of a CSV line, "program,…,engine", and their values.
inline constexpr std::string_view MachineCsvColumns
    = "program,version,cpu,processors,os,path,engine";
std::string MachineCsvFields(const MachineReport& machine, const EvaluationChoice& choice);

// The header's JSON members, `"program": "nobelune-cli"` to `"engine": …`,
// each after the one before and `separator` (", " on one line).
std::string MachineJsonMembers(
    const MachineReport& machine, const EvaluationChoice& choice, std::string_view separator);

// What a run that found wrong digits says at its end, on standard error.
inline constexpr std::string_view WrongDigitsWarning
    = "計算結果が正しくない実行がありました。この計算機は正しく計算できていません"
      "(クロック設定やメモリを確認してください)。\n"
      "Some runs gave wrong digits: this machine does not compute reliably (check its "
      "clock settings and memory).\n";
