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

std::string heldStep;
std::string heldFile;
std::filesystem::path signals;
int heldTime = 1;
int timesReached = 0;

void HoldAt(const char* step, const std::filesystem::path& file)
{
    if (step != heldStep || file.filename().string() != heldFile || ++timesReached != heldTime)
        return;
    if (std::FILE* reached = std::fopen((signals / "reached").string().c_str(), "wb"))
        std::fclose(reached);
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
    const char* at = std::getenv("NOBELUNE_HOLD_AT");
    const char* folder = std::getenv("NOBELUNE_HOLD_SIGNALS");
    if (at == nullptr || folder == nullptr)
        return false;
    const std::string text = at;
    const auto space = text.find(' ');
    if (space == std::string::npos)
        return false;
    heldStep = text.substr(0, space);
    heldFile = text.substr(space + 1);
    const auto count = heldFile.find(' ');
    if (count != std::string::npos) {
        heldTime = std::atoi(heldFile.c_str() + count + 1);
        heldFile.resize(count);
    }
    signals = folder;
    SetStepHook(HoldAt);
    return true;
}();

} // namespace
