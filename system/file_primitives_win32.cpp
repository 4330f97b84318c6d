// The file primitives on Windows, with the wide API throughout.
#include "system/file_primitives.h"

#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

// Every process may read and also replace or remove a file we hold open.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// ntdll's RtlGetLastNtStatus: the system's own status of this thread's last
// failed call, where ERROR_ACCESS_DENIED stands for several, a file whose
// deletion is pending (STATUS_DELETE_PENDING) among them. Looked up, not
// imported, so the programs import no more DLLs; looked up before the call
// whose status it is to tell, so that the look-up cannot change that.
using LastStatusQuery = LONG(WINAPI*)();
constexpr LONG StatusDeletePending = static_cast<LONG>(0xC0000056L);

LastStatusQuery LastStatus()
{
    static const LastStatusQuery query = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const FARPROC found
            = ntdll != nullptr ? GetProcAddress(ntdll, "RtlGetLastNtStatus") : nullptr;
        return reinterpret_cast<LastStatusQuery>(reinterpret_cast<void (*)()>(found));
    }();
    return query;
}

// Whether `file` is a regular file on a disk with no other name: not a
// directory, a pipe, a console or another device that a link under one of our
// names may lead to, not a link itself (every open of ours opens a link, not
// what it leads to), and not a file that a second hard link leads to.
bool IsRegularFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information {};
    if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &information) == 0)
        return false;
    constexpr DWORD Refused
        = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
    return (information.dwFileAttributes & Refused) == 0 && information.nNumberOfLinks <= 1;
}

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Tells in `endsWithLineFeed` whether `file` ends with a line feed (an empty
// file counts as one); false when its end cannot be read.
bool EndsWithLineFeed(HANDLE file, bool& endsWithLineFeed)
{
    LARGE_INTEGER size {};
    if (GetFileSizeEx(file, &size) == 0)
        return false;
    endsWithLineFeed = true;
    if (size.QuadPart == 0)
        return true;
    OVERLAPPED at {};
    const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(last);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char c = '\n';
    DWORD count = 0;
    if (ReadFile(file, &c, 1, &count, &at) == 0 || count != 1)
        return false;
    endsWithLineFeed = c == '\n';
    return true;
}

} // namespace

bool FlushToDisk(std::FILE* stream)
{
    if (std::fflush(stream) != 0)
        return false;
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != 0;
}

bool ReplaceInOneStep(const std::filesystem::path& source, const std::filesystem::path& target)
{
    // A reader that has the target open makes the move fail with a sharing
    // violation or a refusal, even when it shares deletion. Our own readers
    // read under the writers' lock (ReadersHoldReplacement), so this is
    // another program: a virus scanner or an indexer, which lets go within
    // moments, and the move is tried again for a short while. A program that
    // keeps the file open makes it fail for good, and the target stays as it
    // was.
    constexpr int Attempts = 100;
    constexpr DWORD Pause = 10; // milliseconds, so a second in all
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(
                source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
            != 0)
            return true;
        const DWORD error = GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED
            || error == ERROR_LOCK_VIOLATION;
        if (!held || attempt == Attempts)
            return false;
        Sleep(Pause);
    }
}

bool ReadersHoldReplacement()
{
    return true;
}

std::FILE* CreateNewFile(const std::filesystem::path& path, bool* nameTaken)
{
    // CREATE_NEW fails on any name in use, a link included. Deletion is
    // shared, so that a file still being written can be removed when the
    // process is asked to end (RemovedOnInterrupt).
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nameTaken != nullptr) {
        const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        *nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    }
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        DeleteFileW(path.c_str());
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        _close(fd);
        DeleteFileW(path.c_str());
    }
    return stream;
}

NameHolds WhatNameHolds(const std::filesystem::path& path)
{
    // Opened for no access at all, the link itself where there is one.
    const HANDLE file = CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return IsMissing(GetLastError()) ? NameHolds::Nothing : NameHolds::Other;
    const bool own = IsRegularFile(file);
    CloseHandle(file);
    return own ? NameHolds::OwnFile : NameHolds::Other;
}

std::FILE* OpenForReading(const std::filesystem::path& path, bool& missing)
{
    // The run-time library's fopen leaves out FILE_SHARE_DELETE, and so
    // cannot open a file that a rename has just put in place while the rename
    // still holds it (for deletion).
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        missing = IsMissing(GetLastError());
        return nullptr;
    }
    missing = false;
    if (!IsRegularFile(file)) {
        CloseHandle(file);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr)
        _close(fd);
    return stream;
}

bool AppendToFile(
    const std::filesystem::path& path, const char* bytes, std::size_t size, const char* lineEnd)
{
    // With FILE_APPEND_DATA alone every write goes to the end of the file as
    // one piece, whoever else appends. FILE_FLAG_OPEN_REPARSE_POINT: a link
    // under the name is opened itself, and then refused, never written
    // through. Read too, to see how the file ends.
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | GENERIC_READ, ShareAll,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!IsRegularFile(file)) {
        CloseHandle(file);
        return false;
    }
    bool endsWithLineFeed = true;
    bool written = lineEnd == nullptr || EndsWithLineFeed(file, endsWithLineFeed);
    std::string line;
    if (!endsWithLineFeed)
        line = lineEnd;
    line.append(bytes, size);
    const char* rest = line.data();
    std::size_t left = line.size();
    while (written && left > 0) {
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD count = 0;
        if (WriteFile(file, rest, chunk, &count, nullptr) == 0 || count == 0) {
            written = false;
            break;
        }
        rest += count;
        left -= count;
    }
    const bool closed = CloseHandle(file) != 0;
    return written && closed;
}

long CurrentProcessId()
{
    return static_cast<long>(GetCurrentProcessId());
}

bool ProcessIsRunning(long id)
{
    if (id <= 0)
        return false;
    const HANDLE process
        = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr)
        // No such process; any other refusal (access denied) means one runs.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) == 0 || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

FileLock::Attempt FileLock::TryOnce()
{
    // Deleted by the system when its last handle closes, so the lock file
    // goes when the last holder or waiter lets go, also when it was killed.
    // FILE_FLAG_OPEN_REPARSE_POINT: a link under the name is not followed.
    const LastStatusQuery lastStatus = LastStatus();
    const HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll,
        nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A lock file whose deletion is pending refuses new handles until
        // its last holder or waiter closes it: busy. The open's own status
        // tells so; a second look at the name could come after the deletion
        // and find nothing. A folder that cannot take the file at all is a
        // failure.
        if (error == ERROR_SHARING_VIOLATION
            || (lastStatus != nullptr && lastStatus() == StatusDeletePending))
            return Attempt::Busy;
        if (error == ERROR_ACCESS_DENIED
            && GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES)
            return Attempt::Busy;
        return Attempt::Failed;
    }
    if (!IsRegularFile(file)) {
        CloseHandle(file);
        return Attempt::Failed;
    }
    OVERLAPPED whole {};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)
        == 0) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Attempt::Busy
                                                                          : Attempt::Failed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return Attempt::Locked;
}

void FileLock::Release()
{
    if (handle_ == NoHandle)
        return;
    // Closing releases the lock and, with the last handle, removes the file.
    removal_.Forget();
    CloseHandle(AsHandle(handle_));
    handle_ = NoHandle;
}
