// What --bench and --stress print about the machine and their figures: the
// header's facts, and the text, CSV and JSON forms of the figures. Every
// text is UTF-8.
#pragma once

#include <array>
#include <string>
#include <string_view>

// The facts in the header: every figure is reproducible from them.
struct MachineReport {
    std::string program; // "nobelune-cli"
    std::string version;
    std::string cpu; // the processor's model name, as it reports it
    int processors = 1; // logical processors
    std::string os; // the system's name and version
};

// `text` with every byte that is not part of well-formed UTF-8 replaced by
// "?", so that a system text in another encoding cannot break the JSON or
// CSV.
std::string WellFormedUtf8(std::string_view text);

// `value` with `decimals` decimals, a point whatever the locale.
std::string FixedPoint(double value, int decimals);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// `text` as one CSV field: quoted when it holds a comma, a quote or a line
// end.
std::string CsvField(std::string_view text);

// Whole seconds as H:MM:SS.
std::string ClockTime(long long seconds);

// One line of facts in a text header or summary: two spaces, `label`, and
// `value` in the column after the widest label, counted as a terminal shows
// it (a Japanese character two columns wide), and a line end.
std::string FactLine(std::string_view label, std::string_view value);

// The machine's lines of a text header, in Japanese and English: processor,
// logical processors, system.
std::string MachineFactsText(const MachineReport& machine);

// What a run that found wrong digits says at its end, on standard error.
inline constexpr std::string_view WrongDigitsWarning
    = "計算結果が正しくない実行がありました。この計算機は正しく計算できていません"
      "(クロック設定やメモリを確認してください)。\n"
      "Some runs gave wrong digits: this machine does not compute reliably (check its "
      "clock settings and memory).\n";
