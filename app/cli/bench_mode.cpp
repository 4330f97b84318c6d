#include "app/cli/bench_mode.h"

#include "pi/pi_digests.h"
#include "pi/render_decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DefaultRepeat = 5;
constexpr int MaxRepeat = 1000;

constexpr std::string_view Usage
    = "使い方 / usage: nobelune-cli --bench [--repeat 回数] [桁数 ...]\n"
      "  桁数 / DIGITS: 10000, 20000, … 100000 (既定 / default: all ten)\n"
      "  回数 / R: 1 … 1000 (既定 / default 5)\n";

// A whole number in low..high written in plain digits, or -1.
int ParseNumber(std::string_view text, int low, int high)
{
    if (text.empty() || text.size() > 7)
        return -1;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= low && value <= high ? value : -1;
}

// Milliseconds from the start of a run to the end of each series, as the
// window's stage lines count them: the third is the whole evaluation. (With
// the rows on several threads a series can end before the one above it is
// reported, so the differences would not be the series' own times.)
struct Timings {
    std::vector<double> series[3];
    bool right = true;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}

double Minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// `repeat` runs for `digits` decimals; false when memory runs out.
bool Measure(int digits, int repeat, const BenchEvaluation& evaluate, Timings& timings)
{
    SeriesArrays arrays;
    if (!AllocateFastSeriesArrays(digits, arrays))
        return false;
    const int limbCount = digits / DigitsPerLimb + 1;
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<std::size_t>(
        RenderedTextCapacity(limbCount, DigitsPerLimb))]);
    if (!text) {
        ReleaseSeriesArrays(arrays);
        return false;
    }
    const std::uint64_t expected = *KnownPiDigest(digits);
    bool done = true;
    for (int run = 0; run < repeat && done; ++run) {
        std::fill(arrays.sum, arrays.sum + arrays.n + 1, 0);
        std::array<Clock::time_point, 3> stages {};
        const RowDoneCallback rowDone = [&](int row) { stages[row] = Clock::now(); };
        const Clock::time_point start = Clock::now();
        done = evaluate ? evaluate(arrays, rowDone) : EvaluateGaussSeries(arrays, rowDone);
        if (!done)
            break;
        for (int row = 0; row < 3; ++row)
            timings.series[row].push_back(Milliseconds(start, stages[row]));
        // "3." and the decimals: the digest covers the decimals.
        RenderDecimal(limbCount, DigitsPerLimb, arrays.sum, text.get());
        if (DigitDigest(text.get() + 2, static_cast<std::size_t>(digits)) != expected)
            timings.right = false;
    }
    ReleaseSeriesArrays(arrays);
    return done;
}

std::string MedianAndMinimum(const std::vector<double>& values)
{
    char cell[40];
    std::snprintf(cell, sizeof cell, "%9.2f / %-9.2f", Median(values), Minimum(values));
    return cell;
}

} // namespace

BenchStatus RunBenchMode(const std::vector<std::string_view>& arguments, std::ostream& out,
    std::ostream& err, const BenchEvaluation& evaluate)
{
    int repeat = DefaultRepeat;
    std::vector<int> lengths;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--repeat") {
            repeat = i + 1 < arguments.size() ? ParseNumber(arguments[++i], 1, MaxRepeat) : -1;
            if (repeat < 0) {
                err << Usage << std::flush;
                return BenchInvalidArguments;
            }
            continue;
        }
        const int digits = ParseNumber(arguments[i], 10000, 100000);
        if (digits < 0 || !KnownPiDigest(digits)) {
            err << Usage << std::flush;
            return BenchInvalidArguments;
        }
        lengths.push_back(digits);
    }
    if (lengths.empty()) {
        for (int digits = 10000; digits <= 100000; digits += 10000)
            lengths.push_back(digits);
    }

    const FastPath path = ResolveFastPath(FastPath::Automatic);
    const int threads = FastSeriesThreads(0, LastLimbIndex(lengths.front()));
    out << "ベンチマーク (benchmark): 演算 " << FastPathName(path) << "、" << threads
        << " スレッド (threads)、各 " << repeat << " 回 (runs)\n"
        << "開始から各級数の終了までのミリ秒、中央値 / 最小。1/239 の終了が全体の時間です。\n"
        << "Milliseconds from the start to the end of each series, median / minimum; the end\n"
        << "of 1/239 is the whole evaluation.\n"
        << "    桁数          1/18 終了              1/57 終了         1/239 終了 (全体)  結果\n"
        << std::flush;
    bool allRight = true;
    for (const int digits : lengths) {
        Timings timings;
        if (!Measure(digits, repeat, evaluate, timings)) {
            err << digits << " 桁: メモリが足りません (out of memory)。\n" << std::flush;
            return BenchWrong;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%8d", digits);
        out << number;
        for (const std::vector<double>& series : timings.series)
            out << "  " << MedianAndMinimum(series);
        out << "  " << (timings.right ? "正しい (right)" : "誤り (WRONG)") << "\n" << std::flush;
        allRight = allRight && timings.right;
    }
    if (!allRight) {
        err << "計算結果が正しくない実行がありました。この計算機は正しく計算できていません"
               "(クロック設定やメモリを確認してください)。\n"
               "Some runs gave wrong digits: this machine does not compute reliably (check its "
               "clock settings and memory).\n"
            << std::flush;
        return BenchWrong;
    }
    return BenchRight;
}
