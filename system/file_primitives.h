// The operating system's file operations that the file layer builds on, with
// a POSIX and a Win32 implementation: flushing a file to disk, replacing a
// file in one step, creating a file exclusively (never through a link planted
// under its name), opening one for reading, appending in one piece, temporary
// files with names of their own per process, and the lock that several runs
// in one folder take before they write a shared file; and a test seam at
// the steps where runs may meet.
#pragma once

#include "system/interrupt_watch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

// Flushes the stream's buffer and asks the system to write the file's data to
// the storage device before returning. Returns false when either step fails.
bool FlushToDisk(std::FILE* stream);

// Puts `source` in the place of `target` in one step (rename on POSIX,
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on
// Windows): `target` holds its old content or the whole of `source`, never a
// part. Returns false when the system refuses (on Windows, for one, while
// another program keeps `target` open: a holder that lets go within a second
// is waited for); both files are then as they were.
bool ReplaceInOneStep(const std::filesystem::path& source, const std::filesystem::path& target);

// Whether a reader that has a file open keeps ReplaceInOneStep from replacing
// it: false on POSIX, where a rename replaces the name whatever is open (the
// reader goes on reading the old file); true on Windows, where a move cannot
// replace a file while any handle to it is open. Where it is true, the
// readers of a shared file read it under the lock its writers take, so that
// a replacement never meets a reader of ours and never waits for one.
bool ReadersHoldReplacement();

// Creates `path` as a new, empty file and opens it for binary writing.
// Fails when anything at all has that name (a file, a directory, a link,
// dangling or not), so a link someone planted there is never written
// through. Returns nullptr on failure; `nameTaken`, when given, tells whether
// the name was in use.
std::FILE* CreateNewFile(const std::filesystem::path& path, bool* nameTaken = nullptr);

// The one rule for every name the program uses: under it there is nothing,
// or a regular file that has no other name, which the program may read,
// replace or remove. Anything else (a symbolic link, dangling or not; a
// regular file with a second hard link; a directory, a FIFO, a device, a
// socket) is never read, written through, replaced or removed: the operation
// on that name is refused at once and what is there is left as it is. Where
// the system cannot tell (no permission to look), the name counts as Other.
enum class NameHolds { Nothing, OwnFile, Other };
NameHolds WhatNameHolds(const std::filesystem::path& path);

// Opens `path` for binary reading when it holds a file of our own (see
// NameHolds); anything else under the name is refused without waiting for it
// (a FIFO is never opened to be read). Where the open fails, `missing` tells
// whether it failed because nothing has that name, from the open itself: a
// second look at the name could find a file that another process put there
// meanwhile. On Windows every sharing mode is given, so that a rename that
// has just put the file in place, and still holds it, does not keep the
// reader out.
std::FILE* OpenForReading(const std::filesystem::path& path, bool& missing);

// Appends `size` bytes to `path`, creating it when missing, in one write at
// the end of the file, so that appends of other processes never fall inside
// it (O_APPEND on POSIX, FILE_APPEND_DATA on Windows). Only a file of our own
// (see NameHolds) is written: a link under the name is never written through,
// and a FIFO, a device or a directory is refused without waiting. When
// `lineEnd` is given and the file ends in anything but a line feed (its last
// line was left without a line end), `lineEnd` goes first, in the same write.
// A write that does not fit (a full disk, the process's file-size limit)
// leaves the file as it was where it can: the limit is looked at before the
// write, and the part of a cut-short write is taken back when no one has
// appended after it. False on failure.
bool AppendToFile(const std::filesystem::path& path, const char* bytes, std::size_t size,
    const char* lineEnd = nullptr);

// The id of this process, and whether a process of that id is running. When
// the system cannot tell (a process of another user, say), it counts as
// running.
long CurrentProcessId();
bool ProcessIsRunning(long id);

// A temporary file for writing `target`: "<target>.<process id>.<six letters
// or digits>.tmp" in the target's directory, created exclusively with a
// fresh name, so that several processes writing the same target each have
// their own. Returns nullptr when none can be created; `created` receives the
// name.
std::FILE* CreateTemporaryFile(const std::filesystem::path& target, std::filesystem::path& created);

// Whether `candidate` is a temporary file of `target` that a process left
// when it was killed: a regular file (not a link, not a directory) named as
// CreateTemporaryFile names them, whose process id is no longer running, or
// under the fixed name "<target>.tmp" that earlier versions used.
bool IsStaleTemporary(const std::filesystem::path& target, const std::filesystem::path& candidate);

// Removes the stale temporary files of `target` (IsStaleTemporary). Call it
// while holding the target's FileLock: then no process that keeps to the lock
// is writing one, even if its id was taken by another process since.
void RemoveStaleTemporaries(const std::filesystem::path& target);

// A test seam at the steps of the file operations where another process's
// steps may fall in between: a test build installs a hook that holds the
// process at a step of its choosing while another runs through. Programs
// install none, and then reaching a step does nothing.
//
// The steps, each with the file it concerns:
//   "read:missing"    an open of the records found no file under the name
//   "read:opened"     the records are open for reading, nothing read yet
//   "lock:busy"       a try to take a FileLock found it held (the lock file's path)
//   "lock:taken"      a FileLock is had
//   "lock:removed"    a held lock's file is removed, the lock not yet let go
//                     (POSIX: on Windows closing the lock does both)
//   "replace:written" a replacement is on disk under its temporary name
//   "replace:done"    the replacement has the target's name
using StepHook = void (*)(const char* step, const std::filesystem::path& file);
void SetStepHook(StepHook hook);
void ReachStep(const char* step, const std::filesystem::path& file);

// An exclusive lock of one lock file, shared by every process that opens it:
// flock on POSIX, LockFileEx on Windows. The system releases it when the
// process ends, however it ends, so a killed holder never blocks the others.
// The lock file exists only while someone holds or waits for it: releasing
// removes it (a lock file a killed holder left is taken over and removed by
// the next one), and so does a request to end the process while it is held
// (RemovedOnInterrupt).
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock of `path`, creating the file when missing, waiting at
    // most `waitMilliseconds` while another holds it. Returns false when it could not be
    // had in time or the file cannot be created or opened (a read-only
    // directory, a link or anything but a regular file under the name); never
    // waits much longer than asked.
    bool Acquire(const std::filesystem::path& path, long waitMilliseconds);
    // Removes the lock file and releases the lock; nothing when not held.
    void Release();
    bool Held() const { return handle_ != NoHandle; }

private:
    enum class Attempt { Locked, Busy, Failed };
    // One try without waiting.
    Attempt TryOnce();

    static constexpr std::intptr_t NoHandle = -1;
    std::filesystem::path path_;
    // The open lock file: a file descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t handle_ = NoHandle;
    RemovedOnInterrupt removal_;
};
