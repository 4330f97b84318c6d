// The files a request to end the process removes, the same on every system.
#include "system/interrupt_watch.h"

#include "system/interrupt_removal.h"

#include <map>
#include <mutex>
#include <system_error>

namespace {

// Held by a pause and by every change of the watched files, and for good by
// the removal.
std::recursive_mutex& WatchedMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::map<std::uint64_t, std::filesystem::path>& Watched()
{
    static std::map<std::uint64_t, std::filesystem::path> watched;
    return watched;
}

std::uint64_t lastKey = 0;

} // namespace

void RemovedOnInterrupt::Watch(const std::filesystem::path& path)
{
    const std::lock_guard lock(WatchedMutex());
    Forget();
    key_ = ++lastKey;
    Watched().emplace(key_, path);
}

void RemovedOnInterrupt::Forget()
{
    if (key_ == 0)
        return;
    const std::lock_guard lock(WatchedMutex());
    Watched().erase(key_);
    key_ = 0;
}

InterruptPause::InterruptPause()
{
    WatchedMutex().lock();
}

InterruptPause::~InterruptPause()
{
    WatchedMutex().unlock();
}

void RemoveWatchedFilesForGood()
{
    // Never let go of: the process ends after this.
    WatchedMutex().lock();
    for (const auto& [key, path] : Watched()) {
        // A directory under a watched name is not one of the files made.
        std::error_code error;
        if (std::filesystem::symlink_status(path, error).type()
            != std::filesystem::file_type::directory)
            std::filesystem::remove(path, error);
    }
}
