/*
 * Turns the arguments of --bench and --stress into option structures, or reports the first problem
 * with the mode's usage text. Each reader calls its parser, which returns nothing on failure and
 * leaves the offending argument in a string for the error line. The parsers walk the arguments by
 * index, because an option consumes the one after it. Default lengths differ: --bench fills in its
 * list, while --stress leaves it empty and LengthsText words that case.
 */
#include "app/cli/mode_options.h"

#include "app/cli/command_numbers.h"
#include "pi/lengths.h"

#include <ostream>

namespace {

constexpr int MaxRepeat = 1000;
constexpr int MaxSeconds = 8640000; // a hundred days

constexpr std::string_view BenchUsage
    = "使い方 / usage: nobelune-cli --bench [--repeat 回数] [--threads N] [--engine E]\n"
      "                                    [--path P] [--format text|csv|json] [桁数 ...]\n"
      "  桁数 / DIGITS: 10000, 20000, … 100000 (既定 / default: all ten),\n"
      "                 200k, 500k, 1m, 2m, 5m, 10m, 20m, 50m, 100m, 200m, 500m\n"
      "  E: series (fast), split, plain (既定 / default: 桁数ごとに速いほう / the faster\n"
      "     for each length)\n"
      "  P: automatic, portable, avx2, avx512, ifma\n"
      "  回数 / R: 1 … 1000 (既定 / default 5)\n"
      "  N: 1 … 256 (plain は 1 のみ / plain: 1 only)\n";

constexpr std::string_view StressUsage
    = "使い方 / usage: nobelune-cli --stress [--seconds 秒数] [--engine series|split]\n"
      "                                     [--format text|json] [桁数 ...]\n"
      "  秒数 / S: 1 … 8640000 (既定 / default: Ctrl-C まで / until Ctrl-C)\n"
      "  桁数 / DIGITS: 10000 … 100000, 200k, 500k, 1m, 2m, 5m, 10m, 20m, 50m, 100m, 200m,\n"
      "                 500m\n"
      "                 (既定 / default: the ten, 10000 … 100000)\n";

// The options --bench has and --stress does not.
bool IsBenchOption(std::string_view argument)
{
    return argument == "--repeat" || argument == "--threads" || argument == "--engine"
        || argument == "--path";
}

// The options in `arguments`, or nothing when one is invalid: `invalid` then
// names it, an option with the value it was given ("--repeat 0").
std::optional<BenchOptions> ParseBenchOptions(
    const std::vector<std::string_view>& arguments, std::string& invalid)
{
    BenchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        const std::string_view value = hasValue ? arguments[i + 1] : std::string_view();
        // Set before anything is checked, so that every early return in the loop already has its
        // message. For "--repeat 0" it holds both words; for a "--repeat" that ends the line, only
        // the option.
        invalid = argument;
        if ((IsBenchOption(argument) || argument == "--format") && hasValue)
            invalid.append(" ").append(value);
        if (argument == "--repeat" || argument == "--threads") {
            // The two numeric options share this branch and differ in their upper limit and in the
            // field they set. Zero is refused for both, so a thread count of 0 can only mean that
            // --threads was not given.
            const std::optional<int> number = hasValue
                ? ParseWholeNumber(value, 1, argument == "--repeat" ? MaxRepeat : MaxBenchThreads)
                : std::nullopt;
            if (!number)
                return std::nullopt;
            (argument == "--repeat" ? options.repeat : options.evaluation.threads) = *number;
            // Steps over the value, which would otherwise be read as a length on the next turn.
            ++i;
        } else if (argument == "--engine") {
            const std::optional<Engine> engine = EngineNamed(value);
            if (!engine)
                return std::nullopt;
            options.evaluation.engine = *engine;
            ++i;
        } else if (argument == "--path") {
            const std::optional<FastPath> path = FastPathNamed(value);
            if (!path)
                return std::nullopt;
            options.evaluation.path = *path;
            ++i;
        } else if (argument == "--format") {
            // The value is checked here, so that the choice below can treat whatever is neither
            // csv nor json as text.
            if (value != "text" && value != "csv" && value != "json")
                return std::nullopt;
            options.format = value == "csv" ? BenchFormat::Csv
                : value == "json"           ? BenchFormat::Json
                                            : BenchFormat::Text;
            ++i;
        } else {
            // Whatever is no option must be a length, so a mistyped option is also refused here.
            // Parsing is not enough: ConsoleLength must accept the number too.
            const std::optional<int> digits = ParseLength(argument, LongestConsoleLength);
            if (!digits || !ConsoleLength(*digits))
                return std::nullopt;
            options.lengths.push_back(*digits);
        }
    }
    // Checked after the loop because --engine and --threads may come in either order. An explicit
    // 1 passes, as does 0, the count when none was given. `invalid` still holds the last argument
    // read, so it is overwritten with the option at fault.
    if (options.evaluation.engine == Engine::Plain && options.evaluation.threads > 1) {
        invalid = "--threads";
        return std::nullopt;
    }
    // Plain runs on no fast path, so naming a particular one contradicts it.
    if (options.evaluation.engine == Engine::Plain
        && options.evaluation.path != FastPath::Automatic) {
        invalid = "--path";
        return std::nullopt;
    }
    // Filled in only after all arguments are read, so a single length given by the user replaces
    // the whole default list.
    if (options.lengths.empty()) {
        for (int index = 0; index < LengthCount; ++index)
            options.lengths.push_back(LengthDigits(index));
    }
    return options;
}

// The options, or nothing with `bad` set to what is wrong (the argument, or
// the option and the value it was given: "--seconds 0") and `note` to why,
// where the argument alone does not tell.
std::optional<StressOptions> ParseStressOptions(
    const std::vector<std::string_view>& arguments, std::string& bad, std::string_view& note)
{
    StressOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Prepared before the tests, as in ParseBenchOptions; "--seconds 0" is reported with its
        // value.
        bad = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if ((arguments[i] == "--seconds" || arguments[i] == "--format") && hasValue)
            bad.append(" ").append(arguments[i + 1]);
        if (IsBenchOption(arguments[i])) {
            note = "(--bench のオプションです。--stress にはありません / an option of --bench, "
                   "not of --stress)";
            return std::nullopt;
        }
        if (arguments[i] == "--seconds" && hasValue) {
            // The increment inside the index consumes the value, so the loop goes on after it. A
            // "--seconds" with nothing behind it skips this branch and is tried as a length.
            const std::optional<int> value = ParseWholeNumber(arguments[++i], 1, MaxSeconds);
            if (!value)
                return std::nullopt;
            options.seconds = *value;
        } else if (arguments[i] == "--engine" && hasValue) {
            const std::optional<Engine> engine = EngineNamed(arguments[++i]);
            if (!engine || *engine == Engine::Plain)
                return std::nullopt;
            options.engine = *engine;
        } else if (arguments[i] == "--format" && hasValue
            && (arguments[i + 1] == "text" || arguments[i + 1] == "json")) {
            // The condition has already limited the value to text or json. With "csv" the branch
            // is not entered, and "--format" goes on to the length test.
            options.json = arguments[++i] == "json";
        } else if (const std::optional<int> digits
                   = ParseLength(arguments[i], LongestConsoleLength);
                   digits && ConsoleLength(*digits)) {
            options.lengths.push_back(*digits);
        } else {
            return std::nullopt;
        }
    }
    // An empty list of lengths is returned as it is and stands for the default ten.
    return options;
}

} // namespace

std::optional<BenchOptions> ReadBenchOptions(
    const std::vector<std::string_view>& arguments, std::ostream& err)
{
    std::string invalid;
    // `invalid` is also written while parsing succeeds, so it means something only when no options
    // come back.
    std::optional<BenchOptions> options = ParseBenchOptions(arguments, invalid);
    if (!options)
        err << InvalidArgumentLine("--bench", invalid) << BenchUsage << std::flush;
    return options;
}

std::optional<StressOptions> ReadStressOptions(
    const std::vector<std::string_view>& arguments, std::ostream& err)
{
    std::string bad;
    std::string_view note;
    std::optional<StressOptions> options = ParseStressOptions(arguments, bad, note);
    if (!options)
        err << InvalidArgumentLine("--stress", bad, note) << StressUsage << std::flush;
    return options;
}

std::string LengthsText(const StressOptions& options)
{
    // Must agree with what an empty list stands for, the ten lengths that the usage text gives as
    // the default.
    if (options.lengths.empty())
        return "10000 … 100000";
    std::string text;
    // The separator goes before each length but the first: 10000 and 20000 give "10000, 20000".
    for (const int digits : options.lengths)
        text += (text.empty() ? "" : ", ") + std::to_string(digits);
    return text;
}
