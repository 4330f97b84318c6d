// The measurement of --bench: the figures planned for each length and how
// each is measured, one evaluation after the other or one per processor at
// once on the pinned workers.
#pragma once

#include "app/cli/evaluation_choice.h"
#include "app/cli/run_surroundings.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class FigureKind { OneThread, EveryProcessor, Throughput, Chosen };

// "one-thread", "every-processor", "throughput" or "threads" (--threads).
const char* FigureName(FigureKind kind);

// One figure of one length: `atOnce` evaluations at once, each asking for
// `requested` threads and running on `threads` of them.
struct Figure {
    FigureKind kind;
    int requested; // the threads the evaluation is asked for
    int atOnce = 1;
    int threads = 1; // the threads it runs on
    int pinned = 0; // workers that ran pinned to their processor
    std::array<std::vector<double>, 3> seriesEnds {}; // of every evaluation counted
    double perSecond = 0; // evaluations per second of all at once
    bool right = true;
    bool threadRefused = false; // a worker of the figure could not be started

    double MillisecondsPerEvaluation() const { return 1000.0 / perSecond; }
    // The logical processors the figure keeps busy.
    int Processors() const { return threads * atOnce; }
};

// The figures measured for each length, before they are measured: the
// threads the choice asks for, else one thread, every processor (not for the
// plain engine) and the throughput of `processors` (not when a length lies
// `beyondSeries`: so many evaluations at once would not fit in memory).
std::vector<Figure> PlannedFigures(
    const EvaluationChoice& choice, int processors, bool beyondSeries = false);

// `figure` as it runs at `digits`: the threads its evaluations take.
Figure AtLength(Figure figure, int digits, const EvaluationChoice& choice);

// Measures `figure` for `digits` with `repeat` evaluations (the throughput:
// at least `repeat` on each worker); false when memory runs out. `progress`
// is called with the number (0-based) of the evaluation under way.
bool Measure(int digits, int repeat, Engine engine, const BenchSurroundings& surroundings,
    const SeriesEvaluation& evaluate, Figure& figure, const std::function<void(int)>& progress);

// The ratio of a figure's evaluations per second to one thread's among
// `figures`; nothing for the one-thread figure itself and for --threads.
std::optional<double> RatioToOneThread(const Figure& figure, const std::vector<Figure>& figures);

// The threads column: "4", or "1x8" for the throughput.
std::string ThreadsLabel(const Figure& figure);

// The length, the figure and the evaluation being measured, for a status line.
std::string ProgressText(int digits, const Figure& figure, int round, int repeat);

// The smallest of `values` (at least one).
double Minimum(const std::vector<double>& values);
