// Small pieces shared by the writers and readers of files/: file names inside a
// FileDirectory, writing and closing streams, replacing a file as a whole and
// the lock that runs in one folder take to write a file.
#pragma once

#include "files/file_directory.h"
#include "system/file_primitives.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>

// The file `name` inside `dir`; just `name` when dir is empty.
std::filesystem::path FileIn(const FileDirectory& dir, const char* name);

// Writes `size` bytes; false when the stream takes fewer.
bool WriteBytes(std::FILE* stream, const char* bytes, std::size_t size);

// Closes the stream; false when the close (and its final flush) fails.
bool CloseFile(std::FILE* stream);

// Removes a file of our own (NameHolds::OwnFile); true when it is gone
// afterwards, also when it never existed. Anything else under the name (a
// link, a directory, a FIFO, a file with another name) is left: false.
bool RemoveFile(const std::filesystem::path& path);

// How long a run waits for another run in the same folder to finish writing
// a shared file before it gives up and reports the write as failed: long
// enough for any write of ours, short enough that a frozen process holding
// the lock does not seem to hang this one.
inline constexpr long SharedFileWait = 5000; // milliseconds

// Takes the lock of `target` ("<target>.lock"), waiting at most `waitMilliseconds`, and
// then removes the temporary files that killed writers of `target` left.
// False when the lock could not be had.
bool LockForWriting(
    FileLock& lock, const std::filesystem::path& target, long waitMilliseconds = SharedFileWait);

// Writes a file by way of a temporary file of its own in the same directory
// (created exclusively under a name no other process uses), which Commit()
// flushes to disk and puts in the target's place in one step, so the target
// holds either its old content or the whole new one, never a part. Only a
// file of our own is replaced (NameHolds): Open() and Commit() fail where
// anything else is under the target's name, which stays as it is. A
// replacement that is not committed, or whose commit fails, leaves no
// temporary file; nor does a request to end the process (RemovedOnInterrupt).
class FileReplacement {
public:
    explicit FileReplacement(std::filesystem::path target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file; false when it cannot be created.
    bool Open();
    // The temporary file's stream; only valid after a successful Open().
    std::FILE* Stream() const { return stream_; }
    // Flushes, closes and puts the temporary file in the target's place. On
    // failure the target is left as it was and the temporary file is removed.
    bool Commit();
    // Drops the temporary file; the target is left as it was.
    void Abandon();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* stream_ = nullptr;
    RemovedOnInterrupt removal_;
};
