#include "files/file_io.h"

#include <system_error>
#include <utility>

std::filesystem::path FileIn(const FileDirectory& dir, const char* name)
{
    return dir / name;
}

bool WriteBytes(std::FILE* stream, const char* bytes, std::size_t size)
{
    return std::fwrite(bytes, 1, size, stream) == size;
}

bool CloseFile(std::FILE* stream)
{
    return std::fclose(stream) == 0;
}

bool RemoveFile(const std::filesystem::path& path)
{
    switch (WhatNameHolds(path)) {
    case NameHolds::Nothing:
        return true;
    case NameHolds::Other:
        // A link, a directory, a FIFO or a file with another name is not one
        // of our files.
        return false;
    case NameHolds::OwnFile:
        break;
    }
    std::error_code error;
    std::filesystem::remove(path, error);
    return !error;
}

bool LockForWriting(FileLock& lock, const std::filesystem::path& target, long waitMilliseconds)
{
    std::filesystem::path lockPath = target;
    lockPath += ".lock";
    if (!lock.Acquire(lockPath, waitMilliseconds))
        return false;
    // No writer that keeps to the lock is at work now: a temporary file of
    // the target whose process is gone was left by a killed run.
    RemoveStaleTemporaries(target);
    return true;
}

FileReplacement::FileReplacement(std::filesystem::path target)
    : target_(std::move(target))
{
}

FileReplacement::~FileReplacement()
{
    Abandon();
}

bool FileReplacement::Open()
{
    Abandon();
    // What is under the name and not a file of ours stays as it is.
    if (WhatNameHolds(target_) == NameHolds::Other)
        return false;
    const InterruptPause pause;
    stream_ = CreateTemporaryFile(target_, temporary_);
    if (stream_ != nullptr)
        removal_.Watch(temporary_);
    return stream_ != nullptr;
}

bool FileReplacement::Commit()
{
    if (stream_ == nullptr)
        return false;
    const bool flushed = FlushToDisk(stream_);
    const bool closed = CloseFile(stream_);
    stream_ = nullptr;
    if (flushed && closed)
        ReachStep("replace:written", target_);
    if (flushed && closed && WhatNameHolds(target_) != NameHolds::Other
        && ReplaceInOneStep(temporary_, target_)) {
        removal_.Forget();
        temporary_.clear();
        ReachStep("replace:done", target_);
        return true;
    }
    Abandon();
    return false;
}

void FileReplacement::Abandon()
{
    if (stream_ != nullptr) {
        CloseFile(stream_);
        stream_ = nullptr;
    }
    // The temporary file is this object's own: its name was free when it was
    // created.
    if (!temporary_.empty()) {
        RemoveFile(temporary_);
        removal_.Forget();
        temporary_.clear();
    }
}
