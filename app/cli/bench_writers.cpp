/*
 * Turns measured benchmark figures into a report on one output stream: an aligned bilingual table,
 * CSV rows or a JSON object. MakeBenchWriter picks the form; MeasureLengths then calls Header
 * once, Result as each figure ends and End last, with Progress in between for the table on a
 * terminal. Figures arrive already measured, so what is worked out here is the medians and
 * minimums of seriesEnds and the inverse of the rate. Results are flushed as they are written
 * because the out-of-memory handler in bench_mode.cpp leaves through std::_Exit, which need not
 * flush streams.
 */
#include "app/cli/bench_writers.h"

#include "app/cli/command_numbers.h"
#include "app/cli/report_format.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace {

// Indexed like Figure::seriesEnds, so the two must keep the same order.
const char* const SeriesNames[3] = { "1/18", "1/57", "1/239" };

// What a figure's line adds when its workers could not all be pinned.
std::string PinnedText(const Figure& figure)
{
    // The one-after-the-other measurement leaves pinned at 0, which says nothing about its
    // threads, so those kinds add no text. For the throughput, 6 of 8 workers pinned gives "6/8",
    // and 8 of 8 gives nothing.
    if (figure.kind != FigureKind::Throughput || figure.pinned == figure.atOnce)
        return "";
    if (figure.pinned == 0)
        return "  固定なし (unpinned)";
    return "  固定 " + std::to_string(figure.pinned) + "/" + std::to_string(figure.atOnce)
        + " (pinned)";
}

// The header's line of a figure: its name, the processors it keeps busy and
// how.
std::string FigureFactLine(const Figure& figure)
{
    const int processors = figure.Processors();
    // The same facts are built twice, in Japanese here and in English below, and joined at the end
    // with the English in parentheses; a change to one needs the same change to the other.
    std::string value = std::to_string(processors) + " プロセッサ (processor"
        + (processors == 1 ? "" : "s") + "): " + std::to_string(figure.atOnce) + " 計算 × "
        + std::to_string(figure.threads) + " スレッド";
    std::string english = std::to_string(figure.atOnce) + " evaluation"
        + (figure.atOnce == 1 ? "" : "s") + " × " + std::to_string(figure.threads) + " thread"
        + (figure.threads == 1 ? "" : "s");
    if (figure.kind == FigureKind::Throughput) {
        value += "、各プロセッサに固定";
        english += ", each pinned to its processor";
    }
    // An evaluation may take fewer threads than it was asked for. With 16 requested and 8 taken,
    // the line counts 8 processors and adds "16 asked for", so that the smaller number does not
    // look like a mistake.
    if (figure.requested != figure.threads && figure.kind != FigureKind::Throughput) {
        value += "、" + std::to_string(figure.requested) + " を指定";
        english += ", " + std::to_string(figure.requested) + " asked for";
    }
    value += " (" + english + ")";
    switch (figure.kind) {
    case FigureKind::OneThread:
        return FactLine("1 スレッド (one thread):", value);
    case FigureKind::EveryProcessor:
        return FactLine("全プロセッサ (every processor):", value);
    case FigureKind::Throughput:
        return FactLine("同時計算 (throughput):", value);
    // FigureKind::Chosen, the single figure of --threads, comes here.
    default:
        return FactLine("スレッド (threads):", value);
    }
}

// The table for people. Its columns are fixed widths, so the headings in Header and the formats in
// Result have to change together.
class TextWriter : public BenchWriter {
public:
    TextWriter(std::ostream& out, const MachineReport& machine, const BenchOptions& options,
        const EvaluationChoice& choice, bool terminal)
        : BenchWriter(out, machine, options, choice)
        , terminal_(terminal)
    {
    }

    void Header(const std::vector<Figure>& figures) override
    {
        out_ << machine_.program << " " << machine_.version << " ベンチマーク (benchmark)\n"
             << MachineFactsText(machine_, choice_);
        // The throughput is left out for --threads and for lengths beyond the series, so the note
        // about its run count depends on the figures passed in.
        bool throughput = false;
        for (const Figure& figure : figures) {
            out_ << FigureFactLine(figure);
            throughput = throughput || figure.kind == FigureKind::Throughput;
        }
        out_ << FactLine("回数 (runs):",
            std::to_string(options_.repeat)
                + (throughput ? " (同時計算は各プロセッサで " + std::to_string(options_.repeat)
                            + " 回以上 / throughput: at least " + std::to_string(options_.repeat)
                            + " on each processor)"
                              : ""))
             << "開始から各級数の終了までのミリ秒、中央値 / 最小。1/239 の終了が全体の時間です。\n"
                "計算/秒は毎秒の計算数（同時計算ではすべての計算の合計）、ms/計算はその逆数、\n"
                "比は 1 スレッドの計算/秒との比です。\n"
                "Milliseconds from the start to the end of each series, median / minimum; the end\n"
                "of 1/239 is the whole evaluation. evals/s: evaluations per second (of all\n"
                "evaluations together for the throughput), ms/eval its inverse, ratio: evals/s\n"
                "over one thread's.\n"
                "    桁数  スレッド       1/18 終了        1/57 終了   1/239 終了 (全体)    "
                "計算/秒   ms/計算    比  結果\n"
                "  digits  threads          1/18 end         1/57 end      1/239 end (whole)    "
                "evals/s   ms/eval ratio  result\n"
             << std::flush;
    }

    // The status line has no line end, so the next carriage return writes over it. In a file the
    // old lines would pile up instead, hence nothing is written there. round counts from 0 and
    // ProgressText adds 1.
    void Progress(int digits, const Figure& figure, int round) override
    {
        if (terminal_)
            out_ << "\r" << ProgressText(digits, figure, round, options_.repeat) << std::flush;
    }

    // Needs a figure that was measured successfully: Median and Minimum take at least one value,
    // and the milliseconds per evaluation divide by perSecond.
    void Result(int digits, const Figure& figure, std::optional<double> ratio) override
    {
        // snprintf returns the length it wanted to write, so at is a valid offset only while the
        // row fits in line. At the minimum widths a terminal row takes 1 + 17 + 3 × 19 + 21 + 6 =
        // 102 characters. The Japanese verdict goes straight to the stream and takes no room here.
        char line[256];
        int at = std::snprintf(line, sizeof line, "%s%8d  %-7s", terminal_ ? "\r" : "", digits,
            ThreadsLabel(figure).c_str());
        for (const std::vector<double>& ends : figure.seriesEnds)
            at += std::snprintf(
                line + at, sizeof line - at, "  %7.2f / %-7.2f", Median(ends), Minimum(ends));
        // Three significant decimals at least, also for the plain engine's
        // fraction of an evaluation per second.
        at += std::snprintf(line + at, sizeof line - at,
            figure.perSecond < 100 ? "  %9.3f  %8.3f" : "  %9.1f  %8.3f", figure.perSecond,
            figure.MillisecondsPerEvaluation());
        // The six blanks are as wide as a ratio below 10, which keeps the result column aligned in
        // rows without one.
        if (ratio)
            std::snprintf(line + at, sizeof line - at, "  %4.2f", *ratio);
        else
            std::snprintf(line + at, sizeof line - at, "      ");
        out_ << line << "  " << (figure.right ? "正しい (right)" : "誤り (WRONG)")
             << PinnedText(figure) << "\n"
             << std::flush;
    }

private:
    bool terminal_;
};

// One row per figure, with the machine's facts repeated in each so that a row stands alone.
// Progress and End keep the base class's empty bodies.
class CsvWriter : public BenchWriter {
public:
    using BenchWriter::BenchWriter;

    void Header(const std::vector<Figure>&) override
    {
        // The names here and the fields in Result are matched by position alone: a column added to
        // one must go in the same place in the other.
        out_ << MachineCsvColumns << ",runs,figure,digits,threads,at_once";
        for (const char* series : { "18", "57", "239" })
            out_ << ",median_ms_" << series << ",min_ms_" << series;
        out_ << ",median_ms,min_ms,evaluations_per_second,ms_per_evaluation,ratio,right,pinned,"
                "evaluation\n"
             << std::flush;
    }

    void Result(int digits, const Figure& figure, std::optional<double> ratio) override
    {
        out_ << MachineCsvFields(machine_, choice_) << "," << options_.repeat << ","
             << FigureName(figure.kind) << "," << digits << "," << figure.threads << ","
             << figure.atOnce;
        // FixedPoint writes a point whatever the locale; a decimal comma would split one number
        // into two fields.
        for (const std::vector<double>& ends : figure.seriesEnds)
            out_ << "," << FixedPoint(Median(ends), 3) << "," << FixedPoint(Minimum(ends), 3);
        // The series ends are measured from the start of the evaluation, and the 1/239 end is the
        // whole time, so these two fields repeat that series' values under a general name.
        out_ << "," << FixedPoint(Median(figure.seriesEnds[2]), 3) << ","
             << FixedPoint(Minimum(figure.seriesEnds[2]), 3) << ","
             << FixedPoint(figure.perSecond, 4) << ","
             << FixedPoint(figure.MillisecondsPerEvaluation(), 3) << ","
             << (ratio ? FixedPoint(*ratio, 3) : "") << "," << (figure.right ? "true" : "false")
             << "," << figure.pinned << ","
             << EvaluationName(choice_.EngineAt(digits, figure.threads)) << "\n"
             << std::flush;
    }
};

// One object whose results array grows as figures end; the text parses as JSON once End has closed
// the array and the object.
class JsonWriter : public BenchWriter {
public:
    using BenchWriter::BenchWriter;

    void Header(const std::vector<Figure>&) override
    {
        out_ << "{\n  " << MachineJsonMembers(machine_, choice_, ",\n  ")
             << ",\n  \"runs\": " << options_.repeat << ",\n  \"results\": [" << std::flush;
    }

    // For the throughput the milliseconds per evaluation come from the summed rate, not from the
    // time one evaluation takes: 8 workers at 50 per second each give 400 per second and 2.5 ms,
    // while each evaluation lasts about 20 ms. median_ms shows the latter.
    void Result(int digits, const Figure& figure, std::optional<double> ratio) override
    {
        out_ << (first_ ? "\n" : ",\n") << "    {\"digits\": " << digits
             << ", \"figure\": " << JsonString(FigureName(figure.kind))
             << ", \"threads\": " << figure.threads << ", \"at_once\": " << figure.atOnce
             << ", \"pinned\": " << figure.pinned << ", \"evaluation\": "
             << JsonString(EvaluationName(choice_.EngineAt(digits, figure.threads)))
             << ", \"series\": [";
        for (int row = 0; row < 3; ++row) {
            const std::vector<double>& ends = figure.seriesEnds[row];
            out_ << (row == 0 ? "" : ", ") << "{\"series\": " << JsonString(SeriesNames[row])
                 << ", \"median_ms\": " << FixedPoint(Median(ends), 3)
                 << ", \"min_ms\": " << FixedPoint(Minimum(ends), 3) << "}";
        }
        out_ << "], \"median_ms\": " << FixedPoint(Median(figure.seriesEnds[2]), 3)
             << ", \"min_ms\": " << FixedPoint(Minimum(figure.seriesEnds[2]), 3)
             << ", \"evaluations_per_second\": " << FixedPoint(figure.perSecond, 4)
             << ", \"ms_per_evaluation\": " << FixedPoint(figure.MillisecondsPerEvaluation(), 3)
             << ", \"ratio\": " << (ratio ? FixedPoint(*ratio, 3) : "null")
             << ", \"right\": " << (figure.right ? "true" : "false") << "}" << std::flush;
        first_ = false;
    }

    // Always closed, also after a run that ran out of memory, so that what
    // was measured still parses.
    void End() override { out_ << (first_ ? "]\n}\n" : "\n  ]\n}\n") << std::flush; }

private:
    // True until a result is written. It puts the comma before each later element, so none trails
    // the last, and lets End close an empty array on the same line.
    bool first_ = true;
};

} // namespace

// The writer keeps references to out, machine, options and choice, so all four must outlive it.
std::unique_ptr<BenchWriter> MakeBenchWriter(std::ostream& out, const MachineReport& machine,
    const BenchOptions& options, const EvaluationChoice& choice, bool terminal)
{
    switch (options.format) {
    case BenchFormat::Json:
        return std::make_unique<JsonWriter>(out, machine, options, choice);
    case BenchFormat::Csv:
        return std::make_unique<CsvWriter>(out, machine, options, choice);
    // Only the text form needs to know whether it writes to a terminal; the other two write the
    // same bytes either way.
    default:
        return std::make_unique<TextWriter>(out, machine, options, choice, terminal);
    }
}
