#include "app/cli/stress_mode.h"

#include "app/cli/evaluation_run.h"
#include "app/cli/mode_options.h"
#include "app/cli/pinned_workers.h"
#include "app/cli/stress_writers.h"
#include "pi/lengths.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

// How often the loop looks at the stop request and the clock.
constexpr auto Poll = std::chrono::milliseconds(100);

// What the workers report to the loop that prints.
struct StressState {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    // Set with `stop`, read without the lock by the evaluations under way,
    // which then stop between their passes (a long length on one thread
    // takes minutes).
    std::atomic<bool> stopping { false };
    std::vector<LengthTally> lengths;
    std::vector<WrongResult> unreported;
    int outOfMemoryDigits = 0;
};

// One processor's share: evaluations on one thread, the lengths in turn,
// starting at a length of its own so that all lengths run at every moment.
void Work(StressState& state, const PinnedWorker& worker, Engine engine,
    const SeriesEvaluation& evaluate, const ProcessorPlacement& placement)
{
    const std::size_t count = state.lengths.size();
    for (std::size_t length = static_cast<std::size_t>(worker.index) % count;;
         length = (length + 1) % count) {
        const int digits = state.lengths[length].digits;
        EvaluationRun run;
        const EvaluationRun::Outcome outcome
            = run.Allocate(digits, engine) ? run.Run(evaluate, 1) : EvaluationRun::Outcome {};
        // Unpinned, the processor where the evaluation ended.
        const int where = worker.pinned ? worker.processor : placement.Current();
        const std::lock_guard lock(state.mutex);
        // An evaluation stopped because the run ends is not counted.
        if (state.stop)
            return;
        if (!outcome.Done()) {
            state.outOfMemoryDigits = digits;
            state.changed.notify_all();
            return;
        }
        ++state.lengths[length].evaluations;
        if (!outcome.right) {
            ++state.lengths[length].wrong;
            const double second
                = std::chrono::duration<double>(Clock::now() - worker.start).count();
            state.unreported.push_back({ digits, where, worker.pinned, second });
            state.changed.notify_all();
        }
    }
}

// The printing loop, from `start` until the run ends: the status (the first
// at once) and wrong results as they come, into `summary`. The digits that
// ran out of memory, 0 when none did.
int FollowWorkers(StressState& state, StressWriter& writer, StressSummary& summary,
    Clock::time_point start, bool threadRefused, const StressOptions& options,
    const BenchSurroundings& surroundings)
{
    int outOfMemoryDigits = 0;
    for (long long second = 0;;) {
        writer.Tick(second, summary.lengths);
        std::vector<WrongResult> wrong;
        {
            std::unique_lock lock(state.mutex);
            state.changed.wait_for(lock, Poll,
                [&] { return !state.unreported.empty() || state.outOfMemoryDigits != 0; });
            wrong.swap(state.unreported);
            summary.lengths = state.lengths;
            outOfMemoryDigits = state.outOfMemoryDigits;
        }
        second = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        for (const WrongResult& result : wrong) {
            writer.Wrong(result);
            ++summary.wrongByProcessor[result.processor];
        }
        const bool stop = threadRefused || outOfMemoryDigits != 0
            || (options.seconds > 0 && second >= options.seconds)
            || (surroundings.stopRequested && surroundings.stopRequested());
        if (stop)
            return outOfMemoryDigits;
    }
}

// What the run says on standard error at its end, and its status.
BenchStatus EndOfRun(const StressSummary& summary, int outOfMemoryDigits, std::ostream& err)
{
    const StressResult result = ResultOf(summary);
    switch (result) {
    case StressResult::Right:
        break;
    case StressResult::Wrong:
        err << WrongDigitsWarning;
        break;
    case StressResult::OutOfMemory:
        err << outOfMemoryDigits << " 桁: メモリが足りません (out of memory)。\n";
        break;
    case StressResult::ThreadRefused:
        err << ThreadRefusedMessage;
        break;
    case StressResult::NothingChecked:
        err << "nobelune-cli --stress: 終わった計算がなく、何も確かめていません (no evaluation "
               "finished: nothing was checked)。\n";
        break;
    }
    err << std::flush;
    return result == StressResult::Right ? BenchRight : BenchWrong;
}

} // namespace

BenchStatus RunStressMode(const std::vector<std::string_view>& arguments,
    const BenchSurroundings& surroundings, std::ostream& out, std::ostream& err)
{
    const std::optional<StressOptions> options = ReadStressOptions(arguments, err);
    if (!options)
        return BenchInvalidArguments;
    StressState state;
    std::vector<int> lengths = options->lengths;
    for (int index = 0; options->lengths.empty() && index < LengthCount; ++index)
        lengths.push_back(LengthDigits(index));
    for (const int digits : lengths)
        state.lengths.push_back({ digits });
    // The engine asked for on one thread (the series on the fastest path,
    // which holds every length of theirs); stopped at its next piece of
    // work once the run ends.
    const std::variant<EvaluationChoice, EvaluationRefusal> chosen
        = ChooseEvaluation({ options->engine, FastPath::Automatic, 1 }, lengths);
    if (const auto* refusal = std::get_if<EvaluationRefusal>(&chosen)) {
        err << RefusalLine("--stress", *refusal) << std::flush;
        return BenchInvalidArguments;
    }
    const EvaluationChoice choice = std::get<EvaluationChoice>(chosen);
    const MachineReport& machine = surroundings.machine;
    const int threads = std::max(machine.processors, 1);
    // A worker on every processor at once: each length's memory as many
    // times, refused before anything runs when the machine has less.
    for (const int digits : lengths) {
        const std::uint64_t needed
            = EngineMemoryBytes(choice.engine, digits, 1) * static_cast<std::uint64_t>(threads);
        const std::uint64_t memory = machine.memory;
        if (needed > 0 && memory > 0 && needed > memory) {
            err << MemoryRefusalLine("--stress", digits, needed, memory) << std::flush;
            return BenchInvalidArguments;
        }
    }
    // GMP refused memory in the splitting: it cannot go on, so the run ends
    // as memory running out ends it.
    const auto outOfMemory = [&err] {
        err << "\nnobelune-cli --stress: メモリが足りません (out of memory)。\n" << std::flush;
        std::_Exit(BenchWrong);
    };
    const SeriesEvaluation evaluate = surroundings.evaluate
        ? surroundings.evaluate
        : ChosenEvaluation(
            choice, [&state](const SeriesProgress&) { return !state.stopping.load(); }, {},
            outOfMemory);

    const std::unique_ptr<StressWriter> writer = MakeStressWriter(
        out, machine, choice, options->json, surroundings.terminal, surroundings.terminalColumns);
    std::vector<int> processors;
    for (int worker = 0; worker < threads; ++worker)
        processors.push_back(surroundings.placement.ProcessorOf(worker));
    writer->Start(*options, processors);

    // What the loop shows, taken from the state under its lock once the
    // workers run. A thread the system refuses (a thread or memory limit)
    // ends the run at once, and the run says so.
    StressSummary summary;
    summary.workers = threads;
    summary.lengths = state.lengths;
    PinnedWorkers workers(surroundings.placement, threads, [&](const PinnedWorker& worker) {
        Work(state, worker, choice.engine, evaluate, surroundings.placement);
    });
    const int outOfMemoryDigits = FollowWorkers(
        state, *writer, summary, workers.Start(), workers.Refused(), *options, surroundings);
    {
        const std::lock_guard lock(state.mutex);
        state.stop = true;
        state.stopping.store(true);
    }
    summary.pinned = workers.Pinned();
    summary.elapsed = std::chrono::duration<double>(Clock::now() - workers.Start()).count();
    summary.threadRefused = workers.Refused();
    summary.outOfMemory = outOfMemoryDigits != 0;
    writer->Summary(summary);
    const BenchStatus status = EndOfRun(summary, outOfMemoryDigits, err);
    // Evaluations still running end on their own; nothing of theirs is
    // counted any more.
    workers.Join();
    return status;
}
