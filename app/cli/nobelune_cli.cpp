// nobelune-cli: the program's form on a terminal.
//
//   nobelune-cli DIGITS     selects the item for DIGITS and clicks 計算
//   nobelune-cli --records  clicks 記録
//   nobelune-cli --bench [--repeat R] [DIGITS ...]   times the evaluation (bench_mode.h)
//   nobelune-cli --help     prints the usage
//   nobelune-cli --version  prints the program's name and version
//
// Display lines and message box texts go to standard output as UTF-8, one per
// line; the text of a warning or error box goes to standard error.
//
// This file holds no Shift-JIS: its own texts are UTF-8 and written as they are.
#include "app/cli/bench_mode.h"
#include "app/console_session.h"
#include "form/command_context.h"
#include "nobelune_version.h"
#include "pi/lengths.h"
#include "widgetsets/console/standard_streams.h"

#include <charconv>
#include <ostream>
#include <string_view>
#include <vector>

namespace {

enum ExitStatus {
    ExitFinished = 0,
    ExitFileNotWritten = 1,
    ExitInvalidDigits = 2,
};

constexpr std::string_view ShortUsage = "使い方 / usage: nobelune-cli DIGITS | --records | --bench "
                                        "[--repeat R] [DIGITS ...] | --help | --version\n";

constexpr std::string_view Usage
    = "使い方: nobelune-cli 桁数 | --records | --bench [--repeat 回数] [桁数 ...] | --help | "
      "--version\n"
      "  桁数       10000, 20000, … 100000 のどれか。円周率をその桁数まで計算し、\n"
      "             現在のディレクトリの pi.dat に書き出して、pi.log と kiroku.dat を\n"
      "             更新します。\n"
      "  --records  桁数ごとの最短計算時間を表示します。\n"
      "  --bench    計算時間をミリ秒で測ります。桁数ごとに（既定は十種類すべて）回数分\n"
      "             （既定 5 回）計算し、各級数と全体の時間の中央値と最小値、使った演算と\n"
      "             スレッド数を表示し、毎回の結果の桁が正しいかを確かめます。ファイルは\n"
      "             書かず、記録も変えません。\n"
      "  --help     この説明を表示します。\n"
      "  --version  バージョンを表示します。\n"
      "終了状態: 0 計算が終わり全ファイルを書き込んだ、1 計算できなかった、または\n"
      "          書き込めないファイルがあった、2 桁数がない、または正しくない。\n"
      "          --bench では 0 すべて正しい、1 正しくない桁が出た（またはメモリ不足）、\n"
      "          2 引数が正しくない。\n"
      "\n"
      "Usage: nobelune-cli DIGITS | --records | --bench [--repeat R] [DIGITS ...] | --help | "
      "--version\n"
      "  DIGITS     one of 10000, 20000, ... 100000: computes pi to that many decimals,\n"
      "             writes them to pi.dat in the current directory and updates pi.log\n"
      "             and kiroku.dat.\n"
      "  --records  lists the best time for each length.\n"
      "  --bench    times the evaluation in milliseconds: R runs (default 5) for each\n"
      "             DIGITS (default all ten), the median and minimum time of each\n"
      "             series and of the whole, the arithmetic path and threads used, and\n"
      "             a check of every run's digits. Writes no file, changes no record.\n"
      "  --help     shows this text.\n"
      "  --version  shows the version.\n"
      "Exit status: 0 finished with every file written, 1 out of memory or a file\n"
      "             could not be written, 2 DIGITS missing or invalid.\n"
      "             --bench: 0 every run right, 1 a run gave wrong digits (or out of\n"
      "             memory), 2 invalid arguments.\n";

// The selector's index for DIGITS (the index of its length), or -1.
int SelectionForDigits(std::string_view text)
{
    if (text.empty() || text.size() > 6)
        return -1;
    for (char c : text)
        if (c < '0' || c > '9')
            return -1;
    int digits = 0;
    std::from_chars(text.data(), text.data() + text.size(), digits);
    return LengthIndex(digits);
}

int Calculate(ConsoleSession& session, int selection)
{
    // An invalid length leaves the selector empty: the command then loads the
    // records and shows its warning, exactly as a click in the window does.
    session.Form().ComboBox1->ItemIndex = selection;
    session.Click(session.Form().Button1);
    switch (session.Form().LastCalculation().outcome) {
    case CalculationOutcome::Finished:
        return ExitFinished;
    case CalculationOutcome::NoSelection:
        StandardError() << ShortUsage << std::flush;
        return ExitInvalidDigits;
    default:
        return ExitFileNotWritten;
    }
}

int ShowRecords(ConsoleSession& session)
{
    session.Click(session.Form().Button2);
    const RecordsReport& report = session.Form().LastRecords();
    return report.ran && report.recordsFileReady ? ExitFinished : ExitFileNotWritten;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string_view(argv[1]) == "--bench")
        return RunBenchMode(std::vector<std::string_view>(argv + 2, argv + argc), StandardOutput(),
            StandardError());

    const std::string_view argument = argc == 2 ? std::string_view(argv[1]) : std::string_view();
    if (argument == "--help" || argument == "-h") {
        StandardOutput() << Usage << std::flush;
        return ExitFinished;
    }
    if (argument == "--version") {
        StandardOutput() << "nobelune-cli " NOBELUNE_VERSION "\n" << std::flush;
        return ExitFinished;
    }

    // The commands run with the program's own context: the system's clocks,
    // the current working directory, the real allocation and evaluation.
    ConsoleSession session(StandardOutput(), StandardError(), CommandContext {});
    if (argument == "--records")
        return ShowRecords(session);
    return Calculate(session, argc == 2 ? SelectionForDigits(argument) : -1);
}
