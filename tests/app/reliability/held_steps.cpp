// Linked into nobelune-cli-steps, the test build of nobelune-cli: holds the
// program at one step of its file operations (see StepHook) so that a test
// can run another program through meanwhile.
//
//   NOBELUNE_HOLD_AT="STEP FILE [N]"  the step, the name of the file it
//                                 concerns and the how-manieth time it is
//                                 reached (1 unless given):
//                                 "read:missing kiroku.dat", "lock:busy pi.dat.lock 2"
//   NOBELUNE_HOLD_SIGNALS=FOLDER  where the program creates "reached" when it
//                                 gets there, and then waits until "release"
//                                 appears
//   NOBELUNE_MARK_AT="STEP FILE [N]"  a second step, where the program only
//                                 creates "marked" in that folder and goes on
//                                 (for one, "lock:busy kiroku.dat.lock 120":
//                                 it has waited for the lock of the records
//                                 119 pauses long)
//
// Without NOBELUNE_HOLD_AT the program runs as nobelune-cli does.
#include "system/file_primitives.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

// A holder whose test went away does not wait for ever.
constexpr auto LongestHold = std::chrono::seconds(120);

// One step of the program's file operations, as "STEP FILE [N]": the N-th
// time (1 unless given) that STEP is reached for a file of that name.
struct ChosenStep {
    std::string step;
    std::string file;
    int time = 1;
    int timesReached = 0;

    bool Parse(const char* text)
    {
        if (text == nullptr)
            return false;
        const std::string words = text;
        const auto space = words.find(' ');
        if (space == std::string::npos)
            return false;
        step = words.substr(0, space);
        file = words.substr(space + 1);
        const auto count = file.find(' ');
        if (count != std::string::npos) {
            time = std::atoi(file.c_str() + count + 1);
            file.resize(count);
        }
        return true;
    }

    // Whether this reach of `reached` for `path` is the chosen one.
    bool Reached(const char* reached, const std::filesystem::path& path)
    {
        return reached == step && path.filename().string() == file && ++timesReached == time;
    }
};

ChosenStep held;
ChosenStep marked;
std::filesystem::path signals;

void CreateSignal(const char* name)
{
    if (std::FILE* signal = std::fopen((signals / name).string().c_str(), "wb"))
        std::fclose(signal);
}

void HoldAt(const char* step, const std::filesystem::path& file)
{
    if (marked.Reached(step, file))
        CreateSignal("marked");
    if (!held.Reached(step, file))
        return;
    CreateSignal("reached");
    const auto deadline = std::chrono::steady_clock::now() + LongestHold;
    std::error_code error;
    while (!std::filesystem::exists(signals / "release", error)) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fputs("nobelune-cli-steps: never released\n", stderr);
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

const bool installed = [] {
    const char* folder = std::getenv("NOBELUNE_HOLD_SIGNALS");
    if (folder == nullptr || !held.Parse(std::getenv("NOBELUNE_HOLD_AT")))
        return false;
    marked.Parse(std::getenv("NOBELUNE_MARK_AT"));
    signals = folder;
    SetStepHook(HoldAt);
    return true;
}();

} // namespace
