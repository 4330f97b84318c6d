// 10,000-digit calculations one after another in one process, as a user who
// clicks 計算 again and again, on the console widgetset:
//
//     repeated_runs [RUNS [PATH]]   200 runs when not given; PATH (portable,
//                                   avx2, avx512) fixes the arithmetic path
//
// It works in a new directory of its own, made the current directory as the
// program's is. Every run must finish with all its files written; at the end
// pi.log holds one complete line per run, kiroku.dat the best of the runs'
// times and pi.dat the digits of Debian's pi. Run it under valgrind or in the
// sanitizer build to see that no run leaks; it prints the peak resident memory
// and the heap in use after the first, the tenth and the last run (watched,
// not asserted).
#include "app/console_session.h"
#include "form/command_context.h"
#include "pi/lengths.h"
#include "support/records_text.h"
#include "support/reference_pi.h"
#include "support/scratch_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr int Digits = 10000;

int failures = 0;

void Fail(const std::string& what)
{
    std::cerr << "FAILED: " << what << "\n";
    ++failures;
}

long PeakResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Bytes the allocator has handed out and not had back (0 where a sanitizer's
// or valgrind's allocator stands in for it).
std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// The log line of a 10,000-digit run of `seconds`, up to its date text.
std::string LogLineStart(int seconds)
{
    char line[128];
    std::snprintf(line, sizeof line, "%8d桁を%2d時間 %02d分 %02d秒で計算しました。日時 ", Digits,
        seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return line;
}

void CheckRun(int run, ConsoleSession& session)
{
    const std::string what = "run " + std::to_string(run) + ": ";
    const CalculationReport& report = session.Form().LastCalculation();
    if (report.outcome != CalculationOutcome::Finished || report.digits != Digits)
        Fail(what + "did not finish with every file written");
    const std::vector<AnsiString> lines = session.DisplayLines();
    if (lines.size() != 5 || lines[4] != AnsiString("計算結果をpi.datに出力しました。"))
        Fail(what + "the display does not end with the completion line");
    const std::vector<ShownBox>& boxes = session.Boxes();
    if (boxes.size() != 1 || boxes[0].Text != AnsiString("計算が終了しました。")
        || boxes[0].Caption != AnsiString("円周率") || boxes[0].Flags != MB_OK)
        Fail(what + "not the one completion box");
    // The boxes are recorded for tests; this one has looked at them.
    session.Console().ClearBoxes();
}

void CheckFiles(const std::vector<int>& times)
{
    const std::string log = ReadFile("pi.log").value_or("");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(log.substr(start, end - start));
    if (start != log.size())
        Fail("pi.log ends inside a line");
    if (lines.size() != times.size())
        Fail("pi.log has " + std::to_string(lines.size()) + " lines after "
            + std::to_string(times.size()) + " runs");
    for (std::size_t i = 0; i < std::min(lines.size(), times.size()); ++i) {
        const std::string expected = LogLineStart(times[i]);
        // The date text follows: "Tue Dec 15 22:49:15 2026", 24 characters.
        if (lines[i].compare(0, expected.size(), expected) != 0
            || lines[i].size() != expected.size() + 24)
            Fail("pi.log line " + std::to_string(i + 1) + " is not the line of its run");
    }

    const int best = *std::min_element(times.begin(), times.end());
    if (ReadFile("kiroku.dat").value_or("")
        != RecordsText({ best, -1, -1, -1, -1, -1, -1, -1, -1, -1 }))
        Fail("kiroku.dat does not hold the best time of the runs");

    const std::string layout = ReadFile("pi.dat").value_or("");
    const std::string reference = PiDecimals(Digits);
    if (reference.size() != static_cast<std::size_t>(Digits))
        Fail("cannot get the digits from " PI_PROGRAM_PATH);
    if (layout.size() != 11128 || DecimalsOfLayout(layout) != reference)
        Fail("pi.dat does not hold the 10,000 decimals of pi");

    std::error_code error;
    const std::vector<std::string> names = DirectoryNames(".", error);
    if (error || names != std::vector<std::string> { "kiroku.dat", "pi.dat", "pi.log" })
        Fail("files other than kiroku.dat, pi.dat and pi.log left");
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    // valgrind emulates the vector instructions some forty times slower than
    // the processor runs them: many runs there take the portable path.
    std::optional<FastPath> path;
    for (const FastPath p : { FastPath::Portable, FastPath::Avx2, FastPath::Avx512 }) {
        if (argc > 2 && std::string_view(argv[2]) == FastPathName(p))
            path = p;
    }
    if (runs < 1 || argc > 3 || (argc == 3 && !path)) {
        std::cerr << "usage: repeated_runs [RUNS [portable|avx2|avx512]]\n";
        return 2;
    }
    // The program's own context, but for the path when one is asked for.
    CommandContext context;
    if (path) {
        context.evaluateSeries = [p = *path](SeriesArrays& arrays, const RowDoneCallback& rowDone) {
            FastSeriesOptions options;
            options.path = p;
            return RunGaussSeries(arrays, rowDone, options);
        };
    }

    const std::optional<std::filesystem::path> scratch = MakeScratchDirectory("nobelune-repeated");
    if (!scratch) {
        std::cerr << "cannot create a directory under TMPDIR\n";
        return 1;
    }
    const std::filesystem::path& dir = *scratch;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    std::vector<int> times;
    // Reserved first, so that the heap figures below are the program's alone.
    times.reserve(static_cast<std::size_t>(runs));
    {
        // The display and the boxes are checked from the session, not read
        // from the terminal.
        std::ostream discard(nullptr);
        ConsoleSession session(discard, discard, std::move(context));
        session.Form().ComboBox1->ItemIndex = LengthIndex(Digits);
        for (int run = 1; run <= runs && failures == 0; ++run) {
            session.Click(session.Form().Button1);
            CheckRun(run, session);
            times.push_back(session.Form().LastCalculation().elapsedSeconds);
            if (run == 1 || run == 10 || run == runs)
                std::cout << "after run " << run << ": peak resident memory "
                          << PeakResidentKilobytes() << " KB, heap in use " << HeapInUse()
                          << " bytes\n";
        }
    }
    if (failures == 0)
        CheckFiles(times);

    std::filesystem::current_path(previous);
    RemoveScratchDirectory(dir);
    if (failures == 0)
        std::cout << runs << " runs in one process: every file consistent\n";
    return failures == 0 ? 0 : 1;
}
