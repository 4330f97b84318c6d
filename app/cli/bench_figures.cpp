#include "app/cli/bench_figures.h"

#include "app/cli/command_numbers.h"
#include "app/cli/evaluation_run.h"
#include "app/cli/mode_options.h"
#include "app/cli/pinned_workers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void Count(Figure& figure, const EvaluationRun::Outcome& outcome)
{
    for (int row = 0; row < 3; ++row)
        figure.seriesEnds[row].push_back(outcome.seriesEnds[row]);
}

// `repeat` evaluations of `run` on the calling thread, one after the other:
// evaluations per second from the median time of one.
bool MeasureOneAtATime(int repeat, const SeriesEvaluation& evaluate, EvaluationRun& run,
    Figure& figure, const std::function<void(int)>& progress)
{
    std::vector<double> times;
    for (int round = 0; round < repeat; ++round) {
        progress(round);
        const Clock::time_point start = Clock::now();
        const EvaluationRun::Outcome outcome = run.Run(evaluate, figure.requested);
        times.push_back(Milliseconds(start, Clock::now()));
        if (!outcome.Done())
            return false;
        Count(figure, outcome);
        figure.right = figure.right && outcome.right;
    }
    figure.perSecond = 1000.0 / Median(times);
    return true;
}

// The throughput: one worker per run, each pinned to its processor and
// computing from the same moment, until every worker has done `repeat`
// evaluations. Each worker's rate is its evaluations over the time to the
// end of its last one, all taken while every worker computes, so that a
// processor that is slower (shared with other work) counts for what it does
// and holds up no one; the figure is the sum of the rates. An evaluation
// under way when the last worker ends its share is checked but not counted.
class AtOnceMeasurement {
public:
    AtOnceMeasurement(int repeat, const SeriesEvaluation& evaluate,
        std::vector<EvaluationRun>& runs, Figure& figure)
        : repeat_(repeat)
        , evaluate_(evaluate)
        , runs_(runs)
        , figure_(figure)
        , counted_(runs.size(), 0)
        , lastEnd_(runs.size(), 0)
    {
    }

    // False when memory ran out or a worker could not start.
    bool Measure(const ProcessorPlacement& placement, const std::function<void(int)>& progress)
    {
        PinnedWorkers workers(placement, static_cast<int>(runs_.size()),
            [this](const PinnedWorker& worker) { Work(worker); });
        if (workers.Refused()) {
            figure_.threadRefused = true;
            return false;
        }
        ShowProgress(progress);
        workers.Join();
        if (failed_)
            return false;
        figure_.pinned = workers.Pinned();
        figure_.perSecond = 0;
        for (std::size_t worker = 0; worker < runs_.size(); ++worker)
            figure_.perSecond += counted_[worker] * 1000.0 / lastEnd_[worker];
        return true;
    }

private:
    void Work(const PinnedWorker& worker)
    {
        const auto index = static_cast<std::size_t>(worker.index);
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (windowClosed_ || failed_)
                    return;
            }
            const EvaluationRun::Outcome outcome = runs_[index].Run(evaluate_, figure_.requested);
            const double end = Milliseconds(worker.start, Clock::now());
            const std::lock_guard lock(mutex_);
            if (!outcome.Done())
                failed_ = true;
            else
                figure_.right = figure_.right && outcome.right;
            if (!failed_ && !windowClosed_) {
                Count(figure_, outcome);
                ++counted_[index];
                lastEnd_[index] = end;
                windowClosed_ = *std::min_element(counted_.begin(), counted_.end()) >= repeat_;
            }
            changed_.notify_all();
        }
    }

    // Until the window closes: the evaluations of the slowest worker.
    void ShowProgress(const std::function<void(int)>& progress)
    {
        std::unique_lock lock(mutex_);
        for (int shown = -1; !failed_ && !windowClosed_;) {
            const int least = *std::min_element(counted_.begin(), counted_.end());
            if (least == shown) {
                changed_.wait(lock);
                continue;
            }
            shown = least;
            lock.unlock();
            progress(least);
            lock.lock();
        }
    }

    const int repeat_;
    const SeriesEvaluation& evaluate_;
    std::vector<EvaluationRun>& runs_;
    Figure& figure_; // its checks and series ends under mutex_ until the workers end

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> counted_; // each worker's evaluations in the window
    std::vector<double> lastEnd_; // milliseconds from the start to the last of them
    bool windowClosed_ = false; // every worker has done its share
    bool failed_ = false; // memory ran out
};

} // namespace

const char* FigureName(FigureKind kind)
{
    switch (kind) {
    case FigureKind::OneThread:
        return "one-thread";
    case FigureKind::EveryProcessor:
        return "every-processor";
    case FigureKind::Throughput:
        return "throughput";
    default:
        return "threads";
    }
}

double Minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

std::vector<Figure> PlannedFigures(
    const EvaluationChoice& choice, int processors, bool beyondSeries)
{
    processors = std::max(processors, 1);
    if (choice.threads > 0)
        return { { FigureKind::Chosen, choice.threads } };
    std::vector<Figure> figures { { FigureKind::OneThread, 1 } };
    // One thread per processor, as many as an evaluation takes.
    if (choice.engine != Engine::Plain)
        figures.push_back({ FigureKind::EveryProcessor, std::min(processors, MaxBenchThreads) });
    // A one-thread evaluation on every processor at once holds each one's
    // memory as many times: not for the lengths beyond the series.
    if (!beyondSeries)
        figures.push_back({ FigureKind::Throughput, 1, processors });
    return figures;
}

Figure AtLength(Figure figure, int digits, const EvaluationChoice& choice)
{
    figure.threads = choice.ThreadsAt(digits, figure.requested);
    return figure;
}

bool Measure(int digits, int repeat, Engine engine, const BenchSurroundings& surroundings,
    const SeriesEvaluation& evaluate, Figure& figure, const std::function<void(int)>& progress)
{
    std::vector<EvaluationRun> runs(static_cast<std::size_t>(figure.atOnce));
    for (EvaluationRun& run : runs) {
        if (!run.Allocate(digits, engine))
            return false;
    }
    if (figure.kind == FigureKind::Throughput)
        return AtOnceMeasurement(repeat, evaluate, runs, figure)
            .Measure(surroundings.placement, progress);
    return MeasureOneAtATime(repeat, evaluate, runs[0], figure, progress);
}

std::string ThreadsLabel(const Figure& figure)
{
    return figure.kind == FigureKind::Throughput
        ? std::to_string(figure.threads) + "x" + std::to_string(figure.atOnce)
        : std::to_string(figure.threads);
}

std::optional<double> RatioToOneThread(const Figure& figure, const std::vector<Figure>& figures)
{
    if (figure.kind == FigureKind::OneThread || figure.kind == FigureKind::Chosen)
        return std::nullopt;
    for (const Figure& other : figures) {
        if (other.kind == FigureKind::OneThread)
            return figure.perSecond / other.perSecond;
    }
    return std::nullopt;
}

std::string ProgressText(int digits, const Figure& figure, int round, int repeat)
{
    char line[96];
    std::snprintf(line, sizeof line, "%8d  %-7s  %d/%d", digits, ThreadsLabel(figure).c_str(),
        round + 1, repeat);
    return line;
}
