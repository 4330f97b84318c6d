// The parts of the file primitives that are the same on every system: the
// names of temporary files, how a stale one is recognised, and the bounded
// wait for a lock. The system calls are in file_primitives_posix.cpp and
// file_primitives_win32.cpp.
#include "system/file_primitives.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

// Making and recognising names share these parts: after a change to the suffix or the length,
// leftovers named the old way are no longer found.
constexpr std::string_view TemporarySuffix = ".tmp";
constexpr std::size_t UniquePartLength = 6;
constexpr char UniqueLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// As mkstemp: this many names are tried before giving up.
constexpr int NameAttempts = 100;
// How often a busy lock is tried again.
constexpr std::chrono::milliseconds LockRetryPause { 10 };

// Has to accept each character of UniqueLetters, or files named with the others would never count
// as stale.
bool IsUniqueLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string UniquePart()
{
    // Seeded once per process. The clock and the process id go into the seed too, so processes
    // differ even where random_device repeats itself.
    static std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed { device(), device(),
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
            static_cast<unsigned>(CurrentProcessId()) };
        return std::mt19937(seed);
    }();
    // Both bounds are inclusive and sizeof counts the NUL: 63 - 2 = 61 is the index of the last
    // character, '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof UniqueLetters - 2);
    std::string part(UniquePartLength, ' ');
    for (char& c : part)
        c = UniqueLetters[pick(generator)];
    return part;
}

// The process id in a temporary name of `target` ("<target>.<id>.<six>.tmp"),
// or 0 when `name` is not one.
long TemporaryNameProcess(std::string_view targetName, std::string_view name)
{
    // The length is compared first, so that the character after the target's name exists when it
    // is read.
    if (name.size() <= targetName.size() + 1 || name.substr(0, targetName.size()) != targetName
        || name[targetName.size()] != '.' || !name.ends_with(TemporarySuffix))
        return 0;
    std::string_view middle = name.substr(targetName.size() + 1);
    // IsStaleTemporary has already dealt with "<target>.tmp"; its rest, "tmp", would be shorter
    // than the suffix removed here. For target "log.txt", "log.txt.4321.aB3xY9.tmp" leaves
    // "4321.aB3xY9", with the dot at index 11 - 6 - 1 = 4.
    middle.remove_suffix(TemporarySuffix.size());
    // "<id>.<six>"
    if (middle.size() < UniquePartLength + 2 || middle[middle.size() - UniquePartLength - 1] != '.')
        return 0;
    const std::string_view unique = middle.substr(middle.size() - UniquePartLength);
    for (const char c : unique)
        if (!IsUniqueLetter(c))
            return 0;
    const std::string_view id = middle.substr(0, middle.size() - UniquePartLength - 1);
    long value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The whole id must be a number as std::to_string writes a positive one: a sign, a leading
    // zero, trailing characters or a value too big for long refuse the name.
    if (error != std::errc {} || end != id.data() + id.size() || value <= 0 || id[0] == '0')
        return 0;
    return value;
}

StepHook stepHook = nullptr;

} // namespace

void SetStepHook(StepHook hook)
{
    stepHook = hook;
}

void ReachStep(const char* step, const std::filesystem::path& file)
{
    if (stepHook != nullptr)
        stepHook(step, file);
}

std::FILE* CreateTemporaryFile(const std::filesystem::path& target, std::filesystem::path& created)
{
    const std::string prefix
        = target.filename().string() + "." + std::to_string(CurrentProcessId()) + ".";
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        std::filesystem::path candidate = target;
        candidate.replace_filename(prefix + UniquePart() + std::string(TemporarySuffix));
        bool nameTaken = false;
        if (std::FILE* stream = CreateNewFile(candidate, &nameTaken)) {
            created = std::move(candidate);
            return stream;
        }
        // Only a name in use is worth another draw; any other failure would most likely meet the
        // next name too.
        if (!nameTaken)
            return nullptr;
    }
    return nullptr;
}

bool IsStaleTemporary(const std::filesystem::path& target, const std::filesystem::path& candidate)
{
    const std::string targetName = target.filename().string();
    const std::string name = candidate.filename().string();
    long process = 0;
    // The fixed name carries no process id, so no owner can be looked up and only the file type
    // decides.
    if (name != targetName + std::string(TemporarySuffix)) {
        process = TemporaryNameProcess(targetName, name);
        if (process == 0 || ProcessIsRunning(process))
            return false;
    }
    // symlink_status looks at the link itself, so a link to a regular file is not taken for one;
    // if the look fails, the type is not regular and the answer is false.
    std::error_code error;
    return std::filesystem::symlink_status(candidate, error).type()
        == std::filesystem::file_type::regular;
}

void RemoveStaleTemporaries(const std::filesystem::path& target)
{
    // A bare file name has an empty parent path, which cannot be listed; "." stands for the
    // current directory.
    std::filesystem::path directory = target.parent_path();
    if (directory.empty())
        directory = ".";
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error)
        return;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::filesystem::path candidate = target;
        candidate.replace_filename(entry.path().filename());
        if (IsStaleTemporary(target, candidate))
            std::filesystem::remove(candidate, error);
    }
}

FileLock::~FileLock()
{
    Release();
}

bool FileLock::Acquire(const std::filesystem::path& path, long waitMilliseconds)
{
    // One object holds at most one lock. Acquiring again, even for the same path, first gives up
    // the old lock, and another process may get in between.
    Release();
    path_ = path;
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        Attempt attempt = Attempt::Failed;
        {
            // Held and watched in one step, as far as an interrupt can tell.
            const InterruptPause pause;
            attempt = TryOnce();
            if (attempt == Attempt::Locked)
                removal_.Watch(path_);
        }
        // The pause has ended with its block, so it does not cover the hook or the sleep below.
        switch (attempt) {
        case Attempt::Locked:
            ReachStep("lock:taken", path_);
            return true;
        case Attempt::Failed:
            return false;
        case Attempt::Busy:
            ReachStep("lock:busy", path_);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // Checked after the try, so a wait of 0 still makes one attempt.
        if (now >= deadline)
            return false;
        // Never sleeps past the deadline: with 25 ms to wait, and tries that take no time, the
        // sleeps are 10, 10 and 5 ms, followed by a last try.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(LockRetryPause, deadline - now));
    }
}
