/*
 * Reports a stress run as text for people or as JSON events, one object to a line.
 * MakeStressWriter picks the writer; the run then calls Start once, Tick and Wrong while workers
 * compute, and Summary at the end. Tick may be called far more often than it prints, since each
 * writer remembers in shown_ which second it last reported. Both writers take their sums from
 * Total and their verdict from ResultOf, so the two formats agree on the outcome of a run.
 */
#include "app/cli/stress_writers.h"

#include "app/cli/progress_line.h"
#include "app/cli/report_format.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>

// The field is a pointer to member, so one loop sums either the evaluations or the wrong results.
long long Total(const std::vector<LengthTally>& lengths, long long LengthTally::*field)
{
    long long total = 0;
    for (const LengthTally& length : lengths)
        total += length.*field;
    return total;
}

// The order of the tests is the order of precedence, as several can hold at once: a run with wrong
// digits that also ran out of memory is OutOfMemory. The status the program ends with comes from
// here too, so it matches the printed result.
StressResult ResultOf(const StressSummary& summary)
{
    if (summary.threadRefused)
        return StressResult::ThreadRefused;
    if (summary.outOfMemory)
        return StressResult::OutOfMemory;
    if (Total(summary.lengths, &LengthTally::wrong) != 0)
        return StressResult::Wrong;
    // Without this test a run stopped before its first evaluation ended would count as Right,
    // having no wrong results.
    if (Total(summary.lengths, &LengthTally::evaluations) == 0)
        return StressResult::NothingChecked;
    return StressResult::Right;
}

namespace {

// The JSON writer keeps to this interval as well, on a terminal or not.
constexpr long long PlainStatusEvery = 10; // seconds, when the output is not a terminal

// The status: elapsed time, evaluations and wrong results; `compact`, for a
// narrow terminal, without the English.
std::string StatusText(
    long long second, const std::vector<LengthTally>& lengths, bool compact = false)
{
    return (compact ? "経過 " : "経過 (elapsed) ") + ClockTime(second)
        + (compact ? "  計算 " : "  計算 (evaluations) ")
        + std::to_string(Total(lengths, &LengthTally::evaluations))
        + (compact ? "  誤り " : "  誤り (wrong) ")
        + std::to_string(Total(lengths, &LengthTally::wrong));
}

// A negative number is what the placement gives when the processor is not known.
std::string ProcessorText(int processor)
{
    return processor < 0 ? std::string("不明 (unknown)") : std::to_string(processor);
}

// Start must come first, because Summary prints the facts it stores. On a terminal the status is
// one line rewritten in place; elsewhere each status is a line of its own, without escape
// sequences.
class TextStressWriter : public StressWriter {
public:
    TextStressWriter(std::ostream& out, const MachineReport& machine,
        const EvaluationChoice& choice, bool terminal, std::function<int()> columns)
        : StressWriter(out, machine, choice)
        , terminal_(terminal)
        , columns_(std::move(columns))
    {
    }

    void Start(const StressOptions& options, const std::vector<int>& processors) override
    {
        // Kept for Summary, which prints the same facts again at the end. `processors` has one
        // entry for each worker, so its size is the number of threads.
        facts_ = MachineFactsText(machine_, choice_)
            + FactLine("スレッド (threads):",
                std::to_string(processors.size())
                    + " × 1 スレッドの計算、各プロセッサに固定 (one-thread evaluations at once, "
                      "each pinned to its processor)");
        out_ << machine_.program << " " << machine_.version << " 負荷試験 (stress test)\n"
             << facts_
             << FactLine("時間 (duration):",
                    options.seconds > 0 ? std::to_string(options.seconds)
                            + " 秒 (seconds)、または Ctrl-C まで (or until Ctrl-C)"
                                        : std::string("Ctrl-C まで (until Ctrl-C)"))
             << "桁数 " << LengthsText(options) << " を順に計算し、毎回の結果を確かめます。\n"
             << "Computes the lengths " << LengthsText(options)
             << " in turn and checks every result.\n"
             << std::flush;
    }

    void Wrong(const WrongResult& result) override
    {
        // Over the status line, which follows again below.
        std::string line = "誤り (WRONG): " + std::to_string(result.digits)
            + " 桁 (digits)、プロセッサ (processor) " + ProcessorText(result.processor)
            + (result.pinned ? "" : " (固定なし / unpinned)") + "、経過 (elapsed) "
            + ClockTime(static_cast<long long>(result.seconds));
        // The message takes the place of the status line and ends with a line end, so the next
        // status starts on a fresh line and the message stays on screen.
        if (terminal_)
            line = "\r\x1b[K" + line;
        out_ << line << "\n" << std::flush;
        // Makes the next Tick print a status whatever the second. Off a terminal the ten seconds
        // then count from that status.
        shown_ = -1;
    }

    void Tick(long long second, const std::vector<LengthTally>& lengths) override
    {
        // Both texts are renewed on each call, drawn or not, because Summary writes the status
        // once more from them.
        last_ = StatusText(second, lengths);
        lastCompact_ = StatusText(second, lengths, true);
        // On a terminal the line is rewritten each second, and at once when
        // the terminal's width changed, fitted to the width it has now.
        const int columns = terminal_ && columns_ ? columns_() : 0;
        // On a terminal, calls within one second at the same width draw nothing new. Elsewhere the
        // interval runs from the second really printed: after a status at 12 the next is due at
        // 22.
        if (terminal_ ? second != shown_ || columns != columnsShown_
                      : shown_ < 0 || second >= shown_ + PlainStatusEvery) {
            if (terminal_) {
                out_ << "\r" << StatusLineForWidth(last_, lastCompact_, columns) << "\x1b[K";
                statusShown_ = true;
                columnsShown_ = columns;
            } else {
                out_ << last_ << "\n";
            }
            shown_ = second;
        }
        out_ << std::flush;
    }

    void Summary(const StressSummary& summary) override
    {
        const long long total = Total(summary.lengths, &LengthTally::evaluations);
        const long long wrong = Total(summary.lengths, &LengthTally::wrong);
        // The last status stays on a line of its own, fitted as it was shown.
        if (terminal_ && statusShown_)
            out_ << "\r" << StatusLineForWidth(last_, lastCompact_, columns_ ? columns_() : 0)
                 << "\x1b[K\n";
        // The clock time drops the fraction of a second, but the rate uses it: 12 evaluations in
        // 5.0 seconds give 2.4. With no time elapsed the rate is 0, which avoids a division by
        // zero.
        out_ << "まとめ (summary)\n"
             << FactLine("経過 (elapsed):", ClockTime(static_cast<long long>(summary.elapsed)))
             << FactLine("計算 (evaluations):",
                    std::to_string(total) + " ("
                        + FixedPoint(summary.elapsed > 0 ? total / summary.elapsed : 0, 1)
                        + " 回/秒 per second)")
             << FactLine("誤り (wrong results):", std::to_string(wrong))
             << FactLine("固定 (pinned):",
                    std::to_string(summary.pinned) + " / " + std::to_string(summary.workers)
                        + " プロセッサ (processors)");
        // The line is left out when no processor had a wrong result.
        if (!summary.wrongByProcessor.empty()) {
            std::string processors;
            for (const auto& [processor, count] : summary.wrongByProcessor)
                processors += (processors.empty() ? "" : ", ") + ProcessorText(processor) + " ("
                    + std::to_string(count) + ")";
            out_ << FactLine("プロセッサ別の誤り (by processor):", processors);
        }
        out_ << "      桁数        計算         誤り\n"
                "    digits  evaluations       wrong\n";
        for (const LengthTally& length : summary.lengths) {
            char line[96];
            // The widths 8, 11 and 10, with two spaces before each, put the numbers under the ends
            // of the English headings. Even the longest values take 58 characters, so the buffer
            // holds them.
            std::snprintf(line, sizeof line, "  %8d  %11lld  %10lld\n", length.digits,
                length.evaluations, length.wrong);
            out_ << line;
        }
        // The facts from Start are repeated so that the end of a long output can be read without
        // its beginning.
        out_ << machine_.program << " " << machine_.version << "\n" << facts_;
        out_ << "結果 (result): ";
        switch (ResultOf(summary)) {
        case StressResult::Right:
            out_ << "すべて正しい (all right)\n";
            break;
        case StressResult::Wrong:
            out_ << "誤りあり (WRONG RESULTS)\n";
            break;
        case StressResult::OutOfMemory:
            out_ << "メモリが足りません (out of memory)\n";
            break;
        case StressResult::ThreadRefused:
            out_ << "スレッドを始められません (a thread could not be started)\n";
            break;
        case StressResult::NothingChecked:
            out_ << "終わった計算がなく、何も確かめていません (no evaluation finished: nothing "
                    "was checked)\n";
            break;
        }
        out_ << std::flush;
    }

private:
    // Decides between rewriting in place and writing plain lines.
    bool terminal_;
    // Set by Start, printed by Start and Summary.
    std::string facts_;
    // May be empty; the width is then taken as 0, unknown, and the full status is written uncut.
    std::function<int()> columns_;
    std::string last_; // the last status
    std::string lastCompact_; // the same for a narrow terminal
    // Tells Summary that there is a line to finish before its own text.
    bool statusShown_ = false; // a status line is shown in place
    // Compared at each Tick, so a resized terminal gets a newly fitted line before the second is
    // over.
    int columnsShown_ = 0; // the terminal's width when it was
    // -1 before the first status and after a wrong result, which makes the next Tick print.
    long long shown_ = -1; // the second of the last status shown
};

// Each event ends with a line end and a flush, so a program reading the stream gets it as it
// happens. The terminal and its width play no part here.
class JsonStressWriter : public StressWriter {
public:
    using StressWriter::StressWriter;

    void Start(const StressOptions& options, const std::vector<int>& processors) override
    {
        out_ << "{\"event\": \"start\", " << MachineJsonMembers(machine_, choice_, ", ")
             << ", \"workers\": " << processors.size() << ", \"worker_processors\": [";
        // Entry i is the processor of worker i, null where the placement has none.
        for (std::size_t i = 0; i < processors.size(); ++i)
            out_ << (i == 0 ? "" : ", ") << Processor(processors[i]);
        // null stands for a run without a time limit.
        out_ << "], \"seconds\": "
             << (options.seconds > 0 ? std::to_string(options.seconds) : std::string("null"))
             << "}\n"
             << std::flush;
    }

    void Wrong(const WrongResult& result) override
    {
        // FixedPoint writes the point that JSON needs, where a double sent to the stream would
        // follow the stream's locale.
        out_ << "{\"event\": \"wrong\", \"digits\": " << result.digits
             << ", \"processor\": " << Processor(result.processor)
             << ", \"pinned\": " << (result.pinned ? "true" : "false")
             << ", \"elapsed_seconds\": " << FixedPoint(result.seconds, 3) << "}\n"
             << std::flush;
    }

    void Tick(long long second, const std::vector<LengthTally>& lengths) override
    {
        if (second < shown_ + PlainStatusEvery)
            return;
        // Rounded down to a multiple of ten, so a late call does not shift the ones after it: at
        // second 23 the event says 20 and the next is due at 30.
        shown_ = second - second % PlainStatusEvery;
        out_ << "{\"event\": \"status\", \"elapsed_seconds\": " << shown_
             << ", \"evaluations\": " << Total(lengths, &LengthTally::evaluations)
             << ", \"wrong\": " << Total(lengths, &LengthTally::wrong) << "}\n"
             << std::flush;
    }

    void Summary(const StressSummary& summary) override
    {
        const long long total = Total(summary.lengths, &LengthTally::evaluations);
        const long long wrong = Total(summary.lengths, &LengthTally::wrong);
        out_ << "{\"event\": \"summary\", \"elapsed_seconds\": " << FixedPoint(summary.elapsed, 3)
             << ", \"evaluations\": " << total << ", \"evaluations_per_second\": "
             << FixedPoint(summary.elapsed > 0 ? total / summary.elapsed : 0, 3)
             << ", \"wrong\": " << wrong << ", \"workers\": " << summary.workers
             << ", \"pinned\": " << summary.pinned << ", \"lengths\": [";
        for (std::size_t i = 0; i < summary.lengths.size(); ++i) {
            const LengthTally& length = summary.lengths[i];
            out_ << (i == 0 ? "" : ", ") << "{\"digits\": " << length.digits
                 << ", \"evaluations\": " << length.evaluations << ", \"wrong\": " << length.wrong
                 << "}";
        }
        out_ << "], \"wrong_by_processor\": [";
        // The entries come without an index, so this flag tells where a comma is needed.
        bool first = true;
        // Wrong results from an unknown processor are gathered under its negative number, which is
        // written as null.
        for (const auto& [processor, count] : summary.wrongByProcessor) {
            out_ << (first ? "" : ", ") << "{\"processor\": " << Processor(processor)
                 << ", \"wrong\": " << count << "}";
            first = false;
        }
        // The value for Right, whose case therefore only breaks. These are fixed words without
        // quotes or backslashes and need no escaping.
        const char* result = "right";
        switch (ResultOf(summary)) {
        case StressResult::Right:
            break;
        case StressResult::Wrong:
            result = "wrong";
            break;
        case StressResult::OutOfMemory:
            result = "out-of-memory";
            break;
        case StressResult::ThreadRefused:
            result = "thread-refused";
            break;
        case StressResult::NothingChecked:
            result = "nothing-checked";
            break;
        }
        out_ << "], \"result\": \"" << result << "\"}\n" << std::flush;
    }

private:
    // null keeps a reader from taking -1 for the number of a real processor.
    static std::string Processor(int processor)
    {
        return processor < 0 ? std::string("null") : std::to_string(processor);
    }

    long long shown_ = 0; // the second of the last status; the first comes at ten
};

} // namespace

// The caller owns the writer. `terminal` and `columns` matter only to the text form and are
// dropped for JSON.
std::unique_ptr<StressWriter> MakeStressWriter(std::ostream& out, const MachineReport& machine,
    const EvaluationChoice& choice, bool json, bool terminal, std::function<int()> columns)
{
    if (json)
        return std::make_unique<JsonStressWriter>(out, machine, choice);
    return std::make_unique<TextStressWriter>(out, machine, choice, terminal, std::move(columns));
}
