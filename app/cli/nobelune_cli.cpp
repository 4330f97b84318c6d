// nobelune-cli: the program's form on a terminal.
//
//   nobelune-cli DIGITS     selects the item for DIGITS and clicks 計算; a long
//                           length (200k ... 10m) runs the same command
//                           without the records (TForm1::CalculateLongLength)
//   nobelune-cli --path P DIGITS   the same on the arithmetic path P
//   nobelune-cli --records  clicks 記録
//   nobelune-cli --bench [OPTIONS] [DIGITS ...]   times the evaluation (bench_mode.h)
//   nobelune-cli --stress [--seconds S] [--format text|json]
//                           keeps every processor computing (stress_mode.h)
//   nobelune-cli --help     prints the usage
//   nobelune-cli --version  prints the program's name and version
//
// Display lines and message box texts go to standard output as UTF-8, one per
// line; the text of a warning or error box goes to standard error.
//
// This file holds no Shift-JIS: its own texts are UTF-8 and written as they are.
#include "app/cli/bench_mode.h"
#include "app/cli/command_numbers.h"
#include "app/cli/evaluation_choice.h"
#include "app/cli/progress_line.h"
#include "app/cli/stress_mode.h"
#include "app/console_session.h"
#include "form/command_context.h"
#include "nobelune_version.h"
#include "pi/lengths.h"
#include "pi/series_bounds.h"
#include "system/interrupt_watch.h"
#include "system/machine_facts.h"
#include "system/memory_reuse.h"
#include "system/processor_affinity.h"
#include "system/standard_descriptors.h"
#include "widgetsets/console/standard_streams.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <variant>
#include <vector>

namespace {

enum ExitStatus {
    ExitFinished = 0,
    ExitFileNotWritten = 1,
    ExitInvalidDigits = 2,
};

constexpr std::string_view ShortUsage
    = "使い方 / usage: nobelune-cli [--engine E] [--path P] DIGITS | --records | "
      "--bench [OPTIONS] [DIGITS ...] | --stress [--seconds S] [--format text|json] [DIGITS ...] | "
      "--help | --version\n";

constexpr std::string_view Usage
    = "使い方: nobelune-cli [--engine 計算] [--path 経路] 桁数 | --records |\n"
      "                    --bench [オプション] [桁数 ...] |\n"
      "                    --stress [--seconds 秒数] [--format text|json] [桁数 ...] |\n"
      "                    --help | --version\n"
      "  桁数       10000, 20000, … 100000 のどれか。円周率をその桁数まで計算し、\n"
      "             現在のディレクトリの pi.dat に書き出して、pi.log と kiroku.dat を\n"
      "             更新します。長い桁数 200k, 500k, 1m, 2m, 5m, 10m, 20m, 50m, 100m,\n"
      "             200m, 500m（200000 … 500000000 とも書けます）も二分割（binary\n"
      "             splitting）で計算します。長い桁数には記録の欄がないため kiroku.dat は\n"
      "             変えません。開発機（8 論理プロセッサ）では 1m が約 0.25 秒、10m が\n"
      "             約 3 秒、100m が約 46 秒、500m が約 6 分で、メモリは 1 桁あたり約\n"
      "             15〜40 バイト（100m で約 1.7 GB、500m で約 7.5 GB）です。マシンの\n"
      "             メモリに入らない桁数は、必要な量を示して終了状態 2 で終わります\n"
      "             （何も書きません）。2 秒を超える\n"
      "             計算は、端末では進み具合（級数・除算・桁の段階と pi.dat の書き出し、\n"
      "             終わった割合、経過時間、残りの見込み）を一行で書き換えて示し、Ctrl-C\n"
      "             で 1 秒以内（100m からは 2 秒以内）に止まります（ファイルは書かず、\n"
      "             終了状態 1）。\n"
      "  --engine   計算: 既定では十種類の桁数は級数（series）、長い桁数は二分割\n"
      "             （split）。series（fast とも）は 10m まで、plain は 269552 桁まで。\n"
      "  --path     演算の経路: automatic（既定。その桁数を正確に計算できる最速の経路）、\n"
      "             portable, avx2, avx512, ifma。その桁数を正確に計算できない経路や、\n"
      "             このプロセッサにない経路は、そう表示して終了状態 2 で終わります。\n"
      "  --records  桁数ごとの最短計算時間を表示します。\n"
      "  --bench    計算時間をミリ秒で測ります。桁数ごとに（既定は十種類すべて）回数分\n"
      "             計算し、各級数と全体の時間の中央値と最小値を表示し、毎回の結果の桁が\n"
      "             正しいかを確かめます。最初にプロセッサ名、論理プロセッサ数、システム、\n"
      "             バージョン、演算と各測定が使うプロセッサ数を表示します。既定では三つを\n"
      "             測ります: 1 スレッド、全プロセッサ（一つの計算を論理プロセッサの数の\n"
      "             スレッドで。利用者が待つ時間）、同時計算（論理プロセッサごとに\n"
      "             1 スレッドの計算を同時に、それぞれのプロセッサに固定して。計算機の処理\n"
      "             能力）。それぞれ毎秒の計算数、一回あたりの時間と 1 スレッドとの比を\n"
      "             示します。ファイルは書かず、記録も変えません。オプション:\n"
      "    --repeat 回数          1 … 1000（既定 5）\n"
      "    --threads N            N スレッドの計算だけを測ります（1 … 256）。\n"
      "    --path 経路            演算の経路（上の --path と同じ）。\n"
      "    --engine series|split|plain\n"
      "                           既定は桁数ごとに速いほう（十種類は series、長い桁数は\n"
      "                           split）。series（fast とも）は級数、plain "
      "は一項ごとに三度の演算を\n"
      "                           する元の計算（1 スレッド、遅い: 100000 桁で約 19 秒）。\n"
      "                           32 ビットの演算のため 269552 桁までです（200k まで）。\n"
      "    --format text|csv|json 出力の形（既定 text）。csv と json は UTF-8 です。\n"
      "  --stress   論理プロセッサごとに一つ、そのプロセッサに固定した計算を続け（桁数を\n"
      "             順に、既定は十種類、毎回結果を確かめて）、--seconds の秒数が過ぎるか\n"
      "             Ctrl-C で止めるまで続けます。状況の行を毎秒書き換え（端末でないときは\n"
      "             10 秒ごとに一行）、誤りはその桁数、プロセッサ番号と時間をすぐに表示し、\n"
      "             最後にまとめを表示します。--format json では一行に一つの JSON\n"
      "             オブジェクトを書きます。ファイルは書かず、記録も変えません。\n"
      "  --help     この説明を表示します。\n"
      "  --version  バージョンを表示します。\n"
      "終了状態: 0 計算が終わり全ファイルを書き込んだ、1 計算できなかった、\n"
      "          中断した、書き込めないファイルがあった、または標準出力に書き込めなかった、\n"
      "          2 桁数がない、または正しくない、または引数が正しくない。\n"
      "          --bench と --stress では 0 すべて正しい、1 正しくない桁が出た\n"
      "          （またはメモリ不足、スレッドを始められなかった、--stress で終わった\n"
      "          計算がなかった、標準出力に書き込めなかった）、2 引数が正しくない。\n"
      "          Ctrl-C と SIGTERM: 計算中なら止めて何も書かず（終了状態 1）、ファイルを\n"
      "          書き始めていれば書き終えてから終わります。二度目は作りかけのファイルを\n"
      "          消してすぐに終わります。\n"
      "\n"
      "Usage: nobelune-cli [--engine E] [--path P] DIGITS | --records |\n"
      "                    --bench [OPTIONS] [DIGITS ...] |\n"
      "                    --stress [--seconds S] [--format text|json] [DIGITS ...] |\n"
      "                    --help | --version\n"
      "  DIGITS     one of 10000, 20000, ... 100000: computes pi to that many decimals,\n"
      "             writes them to pi.dat in the current directory and updates pi.log\n"
      "             and kiroku.dat. Also the long lengths 200k, 500k, 1m, 2m, 5m, 10m,\n"
      "             20m, 50m, 100m, 200m and 500m (or 200000 ... 500000000), by binary\n"
      "             splitting, which have no slot in kiroku.dat and leave it alone; on\n"
      "             the 8-processor development machine 1m takes about 0.25 seconds,\n"
      "             10m about 3 seconds, 100m about 46 seconds and 500m about 6\n"
      "             minutes, with about 15 to 40 bytes of memory a decimal (about 1.7 GB\n"
      "             at 100m, 7.5 GB at 500m). A length that needs\n"
      "             more memory than the machine has is refused with what it needs\n"
      "             (status 2, nothing written). A run longer than two seconds shows on\n"
      "             a terminal one line rewritten in place (the series, division or\n"
      "             digits, then the writing of pi.dat; the share done, the time\n"
      "             elapsed and an estimate of the time left); Ctrl-C stops it within\n"
      "             a second (two from 100m; no file written, status 1).\n"
      "  --engine E the evaluation: by default the series for the ten lengths and\n"
      "             the binary splitting (split) for the long ones; series (or fast)\n"
      "             computes up to 10m, plain up to 269552 decimals.\n"
      "  --path P   the arithmetic: automatic (default: the fastest path that holds\n"
      "             the length exactly), portable, avx2, avx512 or ifma. A path that\n"
      "             cannot hold the length, or that the processor lacks, is refused\n"
      "             with status 2.\n"
      "  --records  lists the best time for each length.\n"
      "  --bench    times the evaluation in milliseconds: R runs for each DIGITS\n"
      "             (default all ten), the median and minimum time of each series and\n"
      "             of the whole, and a check of every run's digits. Its header names\n"
      "             the processor, the logical processors, the system, the version,\n"
      "             the engine and the processors each figure uses. By default three\n"
      "             figures: one thread; every processor (one evaluation on a thread\n"
      "             per logical processor: the time a user waits); and the throughput\n"
      "             (one one-thread evaluation per logical processor at once, each\n"
      "             pinned to its processor: what the machine can do); each as\n"
      "             evaluations per second, the time per evaluation and the ratio to\n"
      "             one thread. Writes no file, changes no record. Options:\n"
      "    --repeat R             1 ... 1000 (default 5)\n"
      "    --threads N            measures one evaluation on N threads only\n"
      "                           (1 ... 256).\n"
      "    --path P               the arithmetic path, as --path above.\n"
      "    --engine series|split|plain\n"
      "                           by default the faster for each length (series for\n"
      "                           the ten, split for the long ones); series (or\n"
      "                           fast) the series term by term, or the plain evaluation of three\n"
      "                           passes per term (one thread; slow: about 19\n"
      "                           seconds at 100000 digits). Its 32-bit limbs hold\n"
      "                           up to 269552 digits (200k of the long lengths).\n"
      "    --format text|csv|json the output (default text); csv and json are UTF-8.\n"
      "  --stress   keeps every logical processor computing, one worker pinned to each\n"
      "             (the lengths in turn, the ten by default, each result checked),\n"
      "             for S seconds (--seconds) or until Ctrl-C; shows a status line\n"
      "             every second (every 10 seconds when not a terminal), reports a\n"
      "             wrong result at once with its length, processor and time, and ends\n"
      "             with a summary. --format json writes one JSON object a line.\n"
      "             Writes no file, changes no record.\n"
      "  --help     shows this text.\n"
      "  --version  shows the version.\n"
      "Exit status: 0 finished with every file written, 1 out of memory,\n"
      "             interrupted, a file or standard output could not be written,\n"
      "             2 DIGITS missing or invalid, or an invalid argument.\n"
      "             --bench and --stress: 0 every result right, 1 a result was wrong\n"
      "             (or out of memory, a thread could not be started, --stress\n"
      "             finished no evaluation, or standard output could not be\n"
      "             written), 2 invalid arguments.\n"
      "             Ctrl-C and SIGTERM stop a calculation with nothing written\n"
      "             (status 1), or once its files are begun, let them be written\n"
      "             whole first; a second one removes the files being written and\n"
      "             ends it at once.\n";

// The decimals DIGITS asks for ("1000000", "1m", "200k"), or 0 when it is
// none of the lengths the console computes.
int DigitsOfArgument(std::string_view text)
{
    const std::optional<int> digits = ParseLength(text, LongestConsoleLength);
    return digits && ConsoleLength(*digits) ? *digits : 0;
}

// Whether `text` is written as a length: ASCII digits, perhaps followed by k
// or m.
bool WrittenAsLength(std::string_view text)
{
    if (!text.empty() && std::string_view("kKmM").find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsCommand(std::string_view text)
{
    return text == "--records" || text == "--help" || text == "-h" || text == "--version"
        || WrittenAsLength(text);
}

// The mode an option given without it belongs to, as its message says it;
// empty for an argument that is no option of a mode.
std::string_view ModeOfOption(std::string_view text)
{
    if (text == "--repeat" || text == "--threads" || text == "--engine")
        return "--bench のオプションです (an option of --bench)";
    if (text == "--seconds")
        return "--stress のオプションです (an option of --stress)";
    if (text == "--format")
        return "--bench と --stress のオプションです (an option of --bench and --stress)";
    return {};
}

// The argument that makes the command line wrong, said on standard error with
// the usage: an argument after a whole command, or one that is no command.
// Nothing is read or written then.
int RefuseArgument(std::string_view argument, bool extra)
{
    std::ostream& err = StandardError();
    err << "nobelune-cli: ";
    if (extra)
        err << "余分な引数です (unexpected argument): ";
    else if (const std::string_view mode = ModeOfOption(argument); !mode.empty())
        err << mode << ": ";
    else
        err << "知らない引数です (unknown argument): ";
    err << "\"" << argument << "\"\n" << ShortUsage << std::flush;
    return ExitInvalidDigits;
}

// A length that is missing (`given` empty) or none of the console's, named
// with the lengths there are. Nothing is read or written then: the records
// stay as they are.
int RefuseLength(std::optional<std::string_view> given)
{
    std::ostream& err = StandardError();
    err << "nobelune-cli: ";
    if (given)
        err << "その桁数は計算できません (no such length): \"" << *given << "\"\n";
    else
        err << "桁数がありません (no length given)\n";
    err << "桁数 / lengths: " << ConsoleLengthsText() << "\n" << ShortUsage << std::flush;
    return ExitInvalidDigits;
}

// The paths --path takes, as its messages list them.
constexpr std::string_view PathNames = "automatic, portable, avx2, avx512, ifma";

// Lines that could not be written to standard output or error make a run
// that would have succeeded a failure (status 1), said on standard error
// where that can still be written.
int WithOutputChecked(int status)
{
    std::ostream& out = StandardOutput();
    std::ostream& err = StandardError();
    out.flush();
    err.flush();
    if (out.good() && err.good())
        return status;
    if (err.good())
        err << "nobelune-cli: 標準出力に書き込めませんでした (standard output could not be "
               "written)。\n"
            << std::flush;
    return status == ExitFinished ? ExitFileNotWritten : status;
}

// What --bench and --stress are told of the machine and the terminal.
BenchSurroundings MachineSurroundings()
{
    BenchSurroundings surroundings;
    surroundings.machine = { "nobelune-cli", NOBELUNE_VERSION, ProcessorModelName(),
        LogicalProcessorCount(), OperatingSystemName(), PhysicalMemoryBytes() };
    surroundings.placement = { AllowedProcessors(), PinCurrentThread, CurrentProcessor };
    surroundings.terminal = StandardOutputIsTerminal();
    surroundings.terminalColumns = StandardOutputColumns;
    surroundings.errorTerminal = StandardErrorIsTerminal();
    return surroundings;
}

// The evaluation of the compute command: the choice made for its length,
// the progress line on a terminal, and Ctrl-C (or SIGTERM) taken as a
// request to stop, which the evaluation sees within a few passes. The
// request is watched (`interrupt`) from the start of the program to its end:
// one that comes before the evaluation has ended stops the run with nothing
// written; once the files are begun, they are written whole first, the
// line showing how far they have come.
CommandContext ConsoleContext(
    const EvaluationChoice& choice, const InterruptWatch& interrupt, ProgressLine& line)
{
    using Clock = std::chrono::steady_clock;
    // One clock for the line from the evaluation's start to the files' end;
    // the writing's own start gives its pace.
    struct RunTimes {
        Clock::time_point run = Clock::now();
        std::optional<Clock::time_point> writing;
    };
    const auto times = std::make_shared<RunTimes>();
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    CommandContext context;
    context.allocateArrays = [engine = choice.engine](int digits, SeriesArrays& arrays) {
        return AllocateEngineArrays(engine, digits, arrays);
    };
    context.evaluateSeries = [choice, &interrupt, &line, times, since](
                                 SeriesArrays& arrays, const RowDoneCallback& rowDone) {
        times->run = Clock::now();
        const auto seconds = [&] { return since(times->run); };
        // The splitting stops at its next piece of work; one of GMP's
        // own calls runs to its end (seconds at the longest lengths).
        // Nothing has been written while it runs, so a stop that it
        // has not made within a second ends the process here, as the
        // stopped run would.
        double stopAsked = -1;
        const SplitProgressCallback splitProgress = [&](const SplitProgress& progress) {
            if (interrupt.Requested()) {
                if (stopAsked < 0)
                    stopAsked = seconds();
                if (seconds() - stopAsked >= 1.0) {
                    line.Clear();
                    StandardError() << "nobelune-cli: 中断しました (interrupted)\n" << std::flush;
                    std::_Exit(ExitFileNotWritten);
                }
                return false;
            }
            line.Show(progress, seconds());
            return true;
        };
        const auto outOfMemory = [&line] {
            line.Clear();
            StandardError() << "nobelune-cli: メモリが足りません (out of memory)\n" << std::flush;
            std::_Exit(ExitFileNotWritten);
        };
        const SeriesEvaluation evaluate = ChosenEvaluation(
            choice,
            [&](const SeriesProgress& progress) {
                if (interrupt.Requested())
                    return false;
                line.Show(progress, seconds());
                return true;
            },
            splitProgress, outOfMemory);
        // A stage line starts on a line of its own.
        const RowDoneCallback shown = [&](int row) {
            line.Clear();
            rowDone(row);
        };
        const SeriesOutcome outcome = evaluate(arrays, shown, choice.threads);
        line.Clear();
        // A request that came before or as the evaluation ended stops
        // the run too: nothing is written for it.
        return interrupt.Requested() ? SeriesOutcome::Stopped : outcome;
    };
    // A request to stop that comes now waits for the files (above); the
    // line is gone before the form's next line.
    context.resultWriteProgress = [&line, times, since](double shareDone) {
        if (shareDone >= 1) {
            times->writing.reset();
            line.Clear();
            return;
        }
        if (!times->writing)
            times->writing = Clock::now();
        line.ShowWriting(shareDone, since(times->run), since(*times->writing));
    };
    return context;
}

// The compute command for `digits` decimals (0: none the console offers) by
// `request`, which must hold them. A length that needs more memory than the
// machine has is refused before anything is read or written.
int Calculate(int digits, const EvaluationRequest& request, const InterruptWatch& interrupt)
{
    const std::variant<EvaluationChoice, EvaluationRefusal> chosen = ChooseEvaluation(
        request, ConsoleLength(digits) ? std::vector<int> { digits } : std::vector<int> {});
    if (const auto* refusal = std::get_if<EvaluationRefusal>(&chosen)) {
        StandardError() << RefusalLine("", *refusal) << std::flush;
        return ExitInvalidDigits;
    }
    if (ConsoleLength(digits)) {
        const std::uint64_t needed
            = EngineMemoryBytes(std::get<EvaluationChoice>(chosen).engine, digits, 0);
        const std::uint64_t machine = PhysicalMemoryBytes();
        if (needed > 0 && machine > 0 && needed > machine) {
            StandardError() << MemoryRefusalLine("", digits, needed, machine) << std::flush;
            return ExitInvalidDigits;
        }
    }
    ProgressLine line(StandardOutput(), StandardOutputIsTerminal(), StandardOutputColumns);
    ConsoleSession session(StandardOutput(), StandardError(),
        ConsoleContext(std::get<EvaluationChoice>(chosen), interrupt, line));
    if (LongLengthIndex(digits) >= 0) {
        Application->HandleEvent(
            [&session, digits] { session.Form().CalculateLongLength(digits); });
    } else {
        // One of the ten: the item of the length selected, as a user does.
        session.Form().ComboBox1->ItemIndex = LengthIndex(digits);
        session.Click(session.Form().Button1);
    }
    const CalculationOutcome outcome = session.Form().LastCalculation().outcome;
    // A request that came once the files were begun waited for them.
    if (interrupt.Requested() && outcome != CalculationOutcome::Stopped)
        StandardError() << "nobelune-cli: 中断の要求はファイルを書いている間に届きました。"
                           "書き終えてから終わりました (the request to stop came while the files "
                           "were being written: they were written whole first)\n"
                        << std::flush;
    switch (outcome) {
    case CalculationOutcome::Finished:
        return ExitFinished;
    case CalculationOutcome::NoSelection:
        StandardError() << ShortUsage << std::flush;
        return ExitInvalidDigits;
    case CalculationOutcome::Stopped:
        StandardError() << "nobelune-cli: 中断しました (interrupted)\n" << std::flush;
        return ExitFileNotWritten;
    default:
        return ExitFileNotWritten;
    }
}

int ShowRecords(ConsoleSession& session, const InterruptWatch& interrupt)
{
    session.Click(session.Form().Button2);
    const RecordsReport& report = session.Form().LastRecords();
    if (interrupt.Requested()) {
        StandardError() << "nobelune-cli: 中断しました (interrupted)\n" << std::flush;
        return ExitFileNotWritten;
    }
    return report.ran && report.recordsFileReady ? ExitFinished : ExitFileNotWritten;
}

// The command on the command line, run; `interrupt` watches the requests to
// end it (all but --bench).
int RunCommand(int argc, char** argv, const std::optional<InterruptWatch>& interrupt)
{
    // nobelune-cli --engine E [--path P] DIGITS: the compute command by
    // engine E; what follows it is read as without it.
    EvaluationRequest request;
    if (argc >= 2 && std::string_view(argv[1]) == "--engine") {
        const std::optional<Engine> engine
            = argc >= 3 ? EngineNamed(argv[2]) : std::optional<Engine>();
        if (!engine)
            return RefuseArgument(argc >= 3 ? argv[2] : argv[1], false);
        request.engine = *engine;
        argv += 2;
        argc -= 2;
        if (argc < 2)
            return RefuseLength(std::nullopt);
        const std::string_view next = argv[1];
        if (next != "--path" && !WrittenAsLength(next))
            return RefuseArgument(next, false);
    }
    const std::string_view mode = argc >= 2 ? std::string_view(argv[1]) : std::string_view();
    if (mode == "--bench" || mode == "--stress") {
        const std::vector<std::string_view> arguments(argv + 2, argv + argc);
        BenchSurroundings surroundings = MachineSurroundings();
        if (mode == "--bench")
            return RunBenchMode(arguments, surroundings, StandardOutput(), StandardError());
        // Ctrl-C ends the run with its summary.
        surroundings.stopRequested = [&interrupt] { return interrupt->Requested(); };
        return RunStressMode(arguments, surroundings, StandardOutput(), StandardError());
    }
    // nobelune-cli --path P DIGITS: the compute command on path P.
    if (mode == "--path") {
        if (argc < 3) {
            StandardError() << "nobelune-cli: --path の後に経路がありません (--path needs a path): "
                            << PathNames << "\n"
                            << ShortUsage << std::flush;
            return ExitInvalidDigits;
        }
        const std::optional<FastPath> path = FastPathNamed(argv[2]);
        if (!path) {
            StandardError() << "nobelune-cli: --path: 知らない経路です (unknown path): \""
                            << argv[2] << "\" (" << PathNames << ")\n"
                            << ShortUsage << std::flush;
            return ExitInvalidDigits;
        }
        if (argc > 4)
            return RefuseArgument(argv[4], true);
        if (argc < 4)
            return RefuseLength(std::nullopt);
        if (!WrittenAsLength(argv[3]))
            return RefuseArgument(argv[3], false);
        if (DigitsOfArgument(argv[3]) == 0)
            return RefuseLength(argv[3]);
        return Calculate(DigitsOfArgument(argv[3]), { request.engine, *path, 0 }, *interrupt);
    }
    if (argc >= 2 && !IsCommand(mode))
        return RefuseArgument(mode, false);
    if (argc > 2)
        return RefuseArgument(argv[2], true);

    if (mode == "--help" || mode == "-h") {
        StandardOutput() << Usage << std::flush;
        return ExitFinished;
    }
    if (mode == "--version") {
        StandardOutput() << "nobelune-cli " NOBELUNE_VERSION "\n" << std::flush;
        return ExitFinished;
    }

    // The commands run with the program's own context: the system's clocks,
    // the current working directory, the real allocation and evaluation.
    if (mode == "--records") {
        ConsoleSession session(StandardOutput(), StandardError(), CommandContext {});
        return ShowRecords(session, *interrupt);
    }
    // A length the console does not compute, or none, is refused before any
    // file is looked at.
    if (argc < 2)
        return RefuseLength(std::nullopt);
    if (DigitsOfArgument(mode) == 0)
        return RefuseLength(mode);
    return Calculate(DigitsOfArgument(mode), request, *interrupt);
}

} // namespace

int main(int argc, char** argv)
{
    KeepStandardDescriptorsApart();
    // A reader of the output that goes away, or a file that reaches the
    // file-size limit, fails that write instead of ending the process.
    TakeWriteSignalsAsErrors();
    // Ctrl-C and SIGTERM, from here on, are a request that the command sees
    // and answers (InterruptWatch); a second one removes the files being made
    // and ends the process. --bench writes no file: they end it at once.
    HandleInterrupts();
    std::optional<InterruptWatch> interrupt;
    if (argc < 2 || std::string_view(argv[1]) != "--bench")
        interrupt.emplace();
    KeepFreedMemoryForReuse();
    return WithOutputChecked(RunCommand(argc, argv, interrupt));
}
