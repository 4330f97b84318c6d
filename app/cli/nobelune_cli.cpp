// nobelune-cli: the program's form on a terminal.
//
//   nobelune-cli DIGITS     selects the item for DIGITS and clicks 計算
//   nobelune-cli --records  clicks 記録
//   nobelune-cli --help     prints the usage
//   nobelune-cli --version  prints the program's name and version
//
// Display lines and message box texts go to standard output as UTF-8, one per
// line; the text of a warning or error box goes to standard error.
//
// This file holds no Shift-JIS: its own texts are UTF-8 and written as they are.
#include "app/console_session.h"
#include "form/command_environment.h"
#include "nobelune_version.h"

#include <charconv>
#include <iostream>
#include <string_view>

namespace {

enum ExitStatus {
    ExitFinished = 0,
    ExitFileNotWritten = 1,
    ExitInvalidDigits = 2,
};

constexpr std::string_view ShortUsage
    = "使い方 / usage: nobelune-cli DIGITS | --records | --help | --version\n";

constexpr std::string_view Usage
    = "使い方: nobelune-cli 桁数 | --records | --help | --version\n"
      "  桁数       10000, 20000, … 100000 のどれか。円周率をその桁数まで計算し、\n"
      "             現在のディレクトリの pi.dat に書き出して、pi.log と kiroku.dat を\n"
      "             更新します。\n"
      "  --records  桁数ごとの最短計算時間を表示します。\n"
      "  --help     この説明を表示します。\n"
      "  --version  バージョンを表示します。\n"
      "終了状態: 0 計算が終わり全ファイルを書き込んだ、1 計算できなかった、または\n"
      "          書き込めないファイルがあった、2 桁数がない、または正しくない。\n"
      "\n"
      "Usage: nobelune-cli DIGITS | --records | --help | --version\n"
      "  DIGITS     one of 10000, 20000, ... 100000: computes pi to that many decimals,\n"
      "             writes them to pi.dat in the current directory and updates pi.log\n"
      "             and kiroku.dat.\n"
      "  --records  lists the best time for each length.\n"
      "  --help     shows this text.\n"
      "  --version  shows the version.\n"
      "Exit status: 0 finished with every file written, 1 out of memory or a file\n"
      "             could not be written, 2 DIGITS missing or invalid.\n";

// The selector's index for DIGITS (10000 -> 0 ... 100000 -> 9), or -1.
int SelectionForDigits(std::string_view text)
{
    if (text.empty() || text.size() > 6)
        return -1;
    for (char c : text)
        if (c < '0' || c > '9')
            return -1;
    int digits = 0;
    std::from_chars(text.data(), text.data() + text.size(), digits);
    if (digits < 10000 || digits > 100000 || digits % 10000 != 0)
        return -1;
    return digits / 10000 - 1;
}

int Calculate(ConsoleSession& session, int selection)
{
    // An invalid length leaves the selector empty: the command then loads the
    // records and shows its warning, exactly as a click in the window does.
    session.Form().ComboBox1->ItemIndex = selection;
    session.Click(session.Form().Button1);
    switch (LastCalculationReport().outcome) {
    case CalculationOutcome::Finished:
        return ExitFinished;
    case CalculationOutcome::NoSelection:
        std::cerr << ShortUsage << std::flush;
        return ExitInvalidDigits;
    default:
        return ExitFileNotWritten;
    }
}

int ShowRecords(ConsoleSession& session)
{
    session.Click(session.Form().Button2);
    const RecordsReport& report = LastRecordsReport();
    return report.ran && report.recordsFileReady ? ExitFinished : ExitFileNotWritten;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view argument = argc == 2 ? std::string_view(argv[1]) : std::string_view();
    if (argument == "--help" || argument == "-h") {
        std::cout << Usage << std::flush;
        return ExitFinished;
    }
    if (argument == "--version") {
        std::cout << "nobelune-cli " NOBELUNE_VERSION "\n" << std::flush;
        return ExitFinished;
    }

    ConsoleSession session(std::cout, std::cerr);
    if (argument == "--records")
        return ShowRecords(session);
    return Calculate(session, argc == 2 ? SelectionForDigits(argument) : -1);
}
