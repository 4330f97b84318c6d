// nobelune-cli as a user runs it: its standard output and error (UTF-8), its
// exit status and the files it leaves in the current directory.
#include "support/reference_pi.h"
#include "support/run_process.h"
#include "support/scratch_directory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Ten CRLF-ended lines of "-1", the text that kiroku.dat must not hold once a 10000-digit run has
// stored its record.
const std::string TenMinusOnes = "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n";

struct Result {
    // Stays -1 until a run fills it in, a value that none of the expected exit statuses (0, 1 and
    // 2) can be mistaken for.
    int status = -1;
    Lines out;
    Lines err;
};

// std::getline drops the "\n" and adds no empty entry after a final one, so "a\nb" and "a\nb\n"
// both give two lines, and empty text gives none. A "\r" would stay at the end of its line and
// make a comparison fail.
Lines SplitLines(const std::string& text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each test starts the real program as a child process, then compares what it printed and returned
// with the files found in the scratch directory that the base class provides.
class CliTest : public ScratchDirectoryTest {
protected:
    CliTest()
        : ScratchDirectoryTest("nobelune-cli")
    {
    }

    // Runs nobelune-cli with `args` in the test's directory, standard input
    // closed.
    Result Run(const Lines& args) const
    {
        // The program's own path goes first, as argv[0]; the macro expands to a string literal.
        Lines argv { NOBELUNE_CLI_PATH };
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessOutput run = RunProcess(argv, Dir());
        return Result { run.status, SplitLines(run.out), SplitLines(run.err) };
    }
};

// Whether `text` has the shape of `pattern`: "#" stands for an ASCII digit,
// "?" for an ASCII letter, every other byte for itself.
bool HasShape(const std::string& text, const std::string& pattern)
{
    // Sizes are counted in bytes, so a Japanese character in a pattern counts for several. Equal
    // sizes also keep pattern[i] in range in the loop below.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char t = text[i];
        const char p = pattern[i];
        // The ranges are spelt out instead of using the locale-dependent <cctype> functions. UTF-8
        // bytes above 0x7F fall outside them whether char is signed or not, so they can match
        // nothing but themselves.
        if (p == '#'       ? !(t >= '0' && t <= '9')
                : p == '?' ? !((t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z'))
                           : t != p)
            return false;
    }
    return true;
}

// The day takes two digits, so "Mon Jan 05 12:34:56 2026 " fits while a day padded with a space
// does not. The trailing space is part of the expected line.
const std::string StartLine = "計算開始日時：??? ??? ## ##:##:## #### ";
// The hours have a single digit, so a stage that took ten hours or more would not match. The gap
// before the number is five spaces here and three before ２３９, since a full-width digit fills two
// columns.
const std::string Stage1 = "   #時間 ##分 ##秒     １８の除算を終了。";
const std::string Stage2 = "   #時間 ##分 ##秒     ５７の除算を終了。";
const std::string Stage3 = "   #時間 ##分 ##秒   ２３９の除算を終了。";

// Checks the six lines of a calculation whose record could be saved; the caller supplies the one
// line that varies, the fifth.
void ExpectRunOutput(const Lines& out, const std::string& resultLine)
{
    // A fatal assertion leaves this helper alone, before the indexing below, and the calling test
    // carries on with its remaining checks.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_TRUE(HasShape(out[0], StartLine)) << out[0];
    EXPECT_TRUE(HasShape(out[1], Stage1)) << out[1];
    EXPECT_TRUE(HasShape(out[2], Stage2)) << out[2];
    EXPECT_TRUE(HasShape(out[3], Stage3)) << out[3];
    EXPECT_EQ(out[4], resultLine);
    EXPECT_EQ(out[5], "計算が終了しました。");
}

TEST_F(CliTest, ComputesTheChosenLengthInAFreshDirectory)
{
    struct Case {
        const char* digits;
        int decimals;
        std::size_t layoutBytes;
    };
    // Both sizes fit 1112 bytes for every 1000 decimals plus 8: 10 * 1112 + 8 = 11128 and 100 *
    // 1112 + 8 = 111208.
    const Case cases[] = { { "10000", 10000, 11128 }, { "100000", 100000, 111208 } };
    // The two lengths share one directory, so it is emptied before each run. Otherwise the log
    // checked for the second length could still begin with the line of the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        for (const auto& name : Names())
            fs::remove(Dir() / name);

        const Result result = Run({ c.digits });

        EXPECT_EQ(result.status, 0);
        ExpectRunOutput(result.out, "計算結果をpi.datに出力しました。");
        EXPECT_EQ(result.err, Lines {});
        // A missing file reads as empty text here, so it shows up as a failed size check.
        const std::string layout = Read("pi.dat").value_or("");
        EXPECT_EQ(layout.size(), c.layoutBytes);
        EXPECT_EQ(DecimalsOfLayout(layout), PiDecimals(c.decimals));
        EXPECT_EQ(Names(), (Lines { "kiroku.dat", "pi.dat", "pi.log" }));
        // The log is Shift-JIS on disk: "桁を" is 8C 85 82 F0.
        const std::string log = Read("pi.log").value_or("");
        const std::string digits = c.digits;
        // The length is right-aligned in eight columns: "10000" gets three spaces and "100000"
        // two. The subtraction is unsigned, so a case longer than eight characters would wrap
        // around. rfind with position 0 tests for a prefix.
        EXPECT_EQ(
            log.rfind(std::string(8 - digits.size(), ' ') + digits + "\x8C\x85\x82\xF0", 0), 0u);
        // The std::min keeps the start within the string: an empty log gives substr(0), which
        // fails the comparison, where size() - 2 would wrap and make substr throw.
        EXPECT_EQ(log.substr(log.size() - std::min<std::size_t>(log.size(), 2)), "\r\n");
    }
}

TEST_F(CliTest, RecordsListsTheLengthsAfterARun)
{
    const Result fresh = Run({ "--records" });
    EXPECT_EQ(fresh.status, 0);
    // One line per length: entry i stands for (i + 1) * 10000 digits, written in units of 万
    // (10000).
    ASSERT_EQ(fresh.out.size(), 10u);
    EXPECT_EQ(fresh.out[0], "    1万桁  -- まだ未計算です。");
    EXPECT_EQ(fresh.out[9], "   10万桁  -- まだ未計算です。");
    EXPECT_EQ(fresh.err, Lines {});
    EXPECT_EQ(Names(), Lines {}) << "the view only reads";

    ASSERT_EQ(Run({ "10000" }).status, 0);
    const Result after = Run({ "--records" });
    EXPECT_EQ(after.status, 0);
    ASSERT_EQ(after.out.size(), 10u);
    EXPECT_TRUE(HasShape(after.out[0], "    1万桁   #時間 ##分 ##秒")) << after.out[0];
    // Covers 20000 to 90000, whose unit is one digit wide. The entry for 100000 has one space less
    // in front and is compared on its own below.
    for (std::size_t i = 1; i < 9; ++i)
        EXPECT_EQ(after.out[i], "    " + std::to_string(i + 1) + "万桁  -- まだ未計算です。");
    EXPECT_EQ(after.out[9], "   10万桁  -- まだ未計算です。");
}

// A missing length, or one the console does not compute, is named with the
// lengths there are, exit status 2, and no file is read, created or changed:
// the folder stays byte for byte as it was.
TEST_F(CliTest, MissingOrInvalidLengthIsNamedAndTouchesNoFile)
{
    const std::string lengths
        = "桁数 / lengths: 10000, 20000, 30000, 40000, 50000, 60000, "
          "70000, 80000, 90000, 100000, 200k, 500k, 1m, 2m, 5m, 10m, 20m, 50m, 100m, 200m, 500m";
    const std::string none = "nobelune-cli: その桁数は計算できません (no such length): ";
    struct Case {
        Lines args;
        std::string named;
    };
    // The argument is expected back exactly as typed. "99999999999999999999" does not fit in 64
    // bits, yet must still count as a length that is not offered, not as an unknown argument.
    // "--path portable" uses up both words and so leaves no length.
    const Case cases[] = {
        { {}, "nobelune-cli: 桁数がありません (no length given)" },
        { { "12345" }, none + "\"12345\"" },
        { { "0" }, none + "\"0\"" },
        { { "00" }, none + "\"00\"" },
        { { "110000" }, none + "\"110000\"" },
        { { "300000" }, none + "\"300000\"" },
        { { "9999" }, none + "\"9999\"" },
        { { "1k" }, none + "\"1k\"" },
        { { "0m" }, none + "\"0m\"" },
        { { "3m" }, none + "\"3m\"" },
        { { "30000000" }, none + "\"30000000\"" },
        { { "99999999999999999999" }, none + "\"99999999999999999999\"" },
        { { "--path", "portable" }, "nobelune-cli: 桁数がありません (no length given)" },
        { { "--path", "portable", "12345" }, none + "\"12345\"" },
    };
    // Short and damaged records, a log without its last line end: a run
    // would rewrite or append to each.
    const std::vector<std::pair<std::string, std::string>> files = {
        { "kiroku.dat", "5\r\n6\r\n" },
        { "pi.log", "earlier line" },
        { "pi.dat", "3.\r\n" },
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& arg : c.args)
            shown += "[" + arg + "]";
        SCOPED_TRACE(shown);
        for (const auto& name : Names())
            fs::remove(Dir() / name);
        for (const auto& [name, bytes] : files)
            Write(name, bytes);
        // Taken after the files are written, so that a rewrite of kiroku.dat with identical bytes,
        // which the content comparison cannot see, can still be noticed.
        const auto before = fs::last_write_time(Dir() / "kiroku.dat");

        const Result result = Run(c.args);

        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, Lines {});
        // Of the three lines, the first two are compared in full; the text of the third is left
        // open.
        ASSERT_EQ(result.err.size(), 3u);
        EXPECT_EQ(result.err[0], c.named);
        EXPECT_EQ(result.err[1], lengths);
        EXPECT_EQ(Names(), (Lines { "kiroku.dat", "pi.dat", "pi.log" }));
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(Read(name), bytes) << name;
        EXPECT_EQ(fs::last_write_time(Dir() / "kiroku.dat"), before);
    }
}

// An argument that is neither a command nor written as a length, an option
// of --bench or --stress given without it, or anything after a whole command
// is named with the usage, exit status 2, and no file is read or written.
TEST_F(CliTest, WrongArgumentIsNamedAndTouchesNoFile)
{
    const std::string unknown = "nobelune-cli: 知らない引数です (unknown argument): ";
    const std::string extra = "nobelune-cli: 余分な引数です (unexpected argument): ";
    const std::string bench = "nobelune-cli: --bench のオプションです (an option of --bench): ";
    const std::string stress = "nobelune-cli: --stress のオプションです (an option of --stress): ";
    const std::string both = "nobelune-cli: --bench と --stress のオプションです (an option of "
                             "--bench and --stress): ";
    const std::string path = "nobelune-cli: --path: 知らない経路です (unknown path): ";
    struct Case {
        Lines args;
        std::string named;
    };
    // The rows also fix which complaint wins. "12345" followed by "10000" reports the extra
    // argument, not the impossible length, and "--repeat 5" names the option, not its value. A
    // sign or a trailing letter stops "10000" from being read as a length, and "--record" is not
    // accepted as short for "--records".
    const Case cases[] = {
        { { "--frobnicate" }, unknown + "\"--frobnicate\"" },
        { { "" }, unknown + "\"\"" },
        { { "abc" }, unknown + "\"abc\"" },
        { { "10000x" }, unknown + "\"10000x\"" },
        { { "-10000" }, unknown + "\"-10000\"" },
        { { "+10000" }, unknown + "\"+10000\"" },
        { { "--record" }, unknown + "\"--record\"" },
        { { "--repeat", "5" }, bench + "\"--repeat\"" },
        { { "--engine", "bogus", "10000" }, unknown + "\"bogus\"" },
        { { "--engine", "split", "abc" }, unknown + "\"abc\"" },
        { { "--seconds", "5" }, stress + "\"--seconds\"" },
        { { "--format", "json" }, both + "\"--format\"" },
        { { "--path", "bogus", "10000" },
            path + "\"bogus\" (automatic, portable, avx2, avx512, ifma)" },
        { { "--path", "avx2", "10000", "1" }, extra + "\"1\"" },
        { { "--path", "avx2", "abc" }, unknown + "\"abc\"" },
        { { "--help", "extra" }, extra + "\"extra\"" },
        { { "--version", "--help" }, extra + "\"--help\"" },
        { { "10000", "20000" }, extra + "\"20000\"" },
        { { "12345", "10000" }, extra + "\"10000\"" },
        { { "--records", "--records" }, extra + "\"--records\"" },
        { { "10000", "--frobnicate" }, extra + "\"--frobnicate\"" },
    };
    for (const Case& c : cases) {
        std::string shown;
        // The brackets keep an empty argument visible in the trace: it shows as "[]", while no
        // arguments at all would show nothing.
        for (const auto& arg : c.args)
            shown += "[" + arg + "]";
        SCOPED_TRACE(shown);
        const Result result = Run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, Lines {});
        ASSERT_EQ(result.err.size(), 2u);
        EXPECT_EQ(result.err[0], c.named);
        // Compares just the beginning, since the usage line goes on after "--records".
        EXPECT_EQ(result.err[1].rfind(
                      "使い方 / usage: nobelune-cli [--engine E] [--path P] DIGITS | --records", 0),
            0u);
        // The directory starts empty and is not cleared between cases, so a file left behind by
        // one case makes the later ones fail too.
        EXPECT_EQ(Names(), Lines {});
    }
}

TEST_F(CliTest, UnwritableResultExitsWithOne)
{
    // A directory under the result's name makes opening it for writing fail whatever the user's
    // permissions, even for root.
    fs::create_directory(Dir() / "pi.dat");

    const Result result = Run({ "10000" });

    EXPECT_EQ(result.status, 1);
    // The calculation still runs to its closing line and leaves its log and record; the fifth line
    // and the exit status carry the failure. Status 1 marks a failed command, as against 2 for
    // rejected arguments.
    ExpectRunOutput(result.out, "計算結果をpi.datに出力できませんでした。");
    EXPECT_TRUE(fs::is_directory(Dir() / "pi.dat"));
    EXPECT_EQ(Names(), (Lines { "kiroku.dat", "pi.dat", "pi.log" }));
}

TEST_F(CliTest, UnusableRecordsFileExitsWithOne)
{
    fs::create_directory(Dir() / "kiroku.dat");

    const Result records = Run({ "--records" });
    EXPECT_EQ(records.status, 1);
    // The ten length lines are still printed, followed by the error, which goes to standard
    // output.
    ASSERT_EQ(records.out.size(), 11u);
    EXPECT_EQ(records.out[10], "記録をkiroku.datから読めませんでした。");

    const Result run = Run({ "10000" });
    EXPECT_EQ(run.status, 1);
    // The failed save adds a line between the result and the closing message, which is why
    // ExpectRunOutput, with its fixed six lines, cannot be used.
    ASSERT_EQ(run.out.size(), 7u);
    EXPECT_EQ(run.out[4], "計算結果をpi.datに出力しました。");
    EXPECT_EQ(run.out[5], "記録をkiroku.datに保存できませんでした。");
    EXPECT_EQ(run.out[6], "計算が終了しました。");
}

#if !defined(_WIN32)
// Standard output that takes nothing: a full device, or closed. Every command
// that would have succeeded fails with status 1 and says why on standard
// error; a calculation still writes its files, and with standard output
// closed none of its lines goes into one of them.
TEST_F(CliTest, OutputThatCannotBeWrittenFailsTheRun)
{
    const std::string said
        = "nobelune-cli: 標準出力に書き込めませんでした (standard output could not be written)。";
    // These words are joined with spaces into a shell command without quoting, so none may contain
    // a space or a shell metacharacter.
    const Lines commands[] = {
        { "10000" },
        { "--records" },
        { "--version" },
        { "--help" },
        { "--bench", "--repeat", "1", "--threads", "1", "10000" },
        { "--stress", "--seconds", "1" },
    };
    // /dev/full opens normally but refuses each write for lack of space. ">&-" starts the program
    // with descriptor 1 closed, and the next file it opens may then be given that number.
    for (const char* output : { ">/dev/full", ">&-" }) {
        for (const Lines& args : commands) {
            std::string shown = output;
            for (const auto& arg : args)
                shown += " " + arg;
            SCOPED_TRACE(shown);
            for (const auto& name : Names())
                fs::remove(Dir() / name);
            // Kept beside the test's directory, not inside it, so that Names() does not list it.
            const fs::path err = Dir().parent_path() / (Dir().filename().string() + ".err");
            // exec puts the program in the shell's place, so the status returned is the program's
            // own, and a crash shows as a signal instead of a shell exit code. The single quotes
            // require paths without a quote character.
            std::string command = "cd '" + Dir().string() + "' && exec '" NOBELUNE_CLI_PATH "'";
            for (const auto& arg : args)
                command += " " + arg;
            command += " </dev/null " + std::string(output) + " 2>'" + err.string() + "'";
            // On POSIX this is a wait status, not the exit code, so it has to be unpacked with the
            // macros below.
            const int status = std::system(command.c_str());
            std::ifstream in(err, std::ios::binary);
            const std::string errors((std::istreambuf_iterator<char>(in)), {});
            in.close();
            fs::remove(err);
            ASSERT_TRUE(WIFEXITED(status)) << errors;
            EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
            EXPECT_NE(errors.find(said), std::string::npos) << errors;
            if (args[0] == "10000") {
                EXPECT_EQ(Names(), (Lines { "kiroku.dat", "pi.dat", "pi.log" }));
                // The exact size shows that no console line slipped into the result file through a
                // reused descriptor 1.
                EXPECT_EQ(Read("pi.dat").value_or("").size(), 11128u);
                EXPECT_NE(Read("kiroku.dat"), TenMinusOnes);
            }
        }
    }
}
#endif

// The informational options answer on standard output, succeed and leave the
// directory as it was.
TEST_F(CliTest, HelpAndVersionPrintTheirTextAndTouchNoFile)
{
    struct Case {
        const char* option;
        const char* firstLine;
    };
    // "-h" must answer like "--help". Just the first line is compared, so the rest of the help
    // text can change freely.
    const Case cases[] = {
        { "--help", "使い方: nobelune-cli [--engine 計算] [--path 経路] 桁数 | --records |" },
        { "-h", "使い方: nobelune-cli [--engine 計算] [--path 経路] 桁数 | --records |" },
        { "--version", "nobelune-cli " NOBELUNE_VERSION },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const Result result = Run({ c.option });
        EXPECT_EQ(result.status, 0);
        ASSERT_FALSE(result.out.empty());
        EXPECT_EQ(result.out[0], c.firstLine);
        EXPECT_EQ(result.err, Lines {});
        EXPECT_EQ(Names(), Lines {});
    }
}

} // namespace
