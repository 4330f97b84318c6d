// The file primitives on POSIX systems.
#include "system/file_primitives.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files get the permissions the user's umask leaves of these, as fopen's.
constexpr mode_t FileMode = 0666;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens `path` without waiting and without following a link under the name:
// a FIFO, a device or a socket under the name of one of our files would
// otherwise hold the open (or the first read or write) until someone came to
// its other end. What opens is kept only when it is a regular file with no
// other name (NameHolds::OwnFile; a file another link leads to may be
// someone else's), and is then blocking again, as files always are. -1 on
// failure, with errno set (ELOOP for a link, EISDIR or ENXIO for a name that
// is no regular file, EMLINK for a file with another name).
int OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0)
{
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat opened { };
    const int status = ::fstat(fd, &opened);
    // A lock file that its holder removed meanwhile has no name left: 0
    // links, which is no second name.
    if (status != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink > 1
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = status != 0 ? errno
            : S_ISDIR(opened.st_mode) ? EISDIR
            : S_ISREG(opened.st_mode) ? EMLINK
                                      : ENXIO;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Whether `size` more bytes at the end of a file of `fileSize` bytes stay
// within the process's file-size limit (ulimit -f), past which a write fails
// after writing what fits.
bool FitsTheFileSizeLimit(off_t fileSize, std::size_t size)
{
    struct rlimit limit { };
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    return static_cast<rlim_t>(fileSize) + size <= limit.rlim_cur;
}

} // namespace

bool FlushToDisk(std::FILE* stream)
{
    if (std::fflush(stream) != 0)
        return false;
    return fsync(fileno(stream)) == 0;
}

bool ReplaceInOneStep(const std::filesystem::path& source, const std::filesystem::path& target)
{
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool ReadersHoldReplacement()
{
    return false;
}

std::FILE* CreateNewFile(const std::filesystem::path& path, bool* nameTaken)
{
    // O_EXCL with O_CREAT fails on any name in use, a link included, and
    // never follows one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
    if (nameTaken != nullptr)
        *nameTaken = fd < 0 && errno == EEXIST;
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
    }
    return stream;
}

NameHolds WhatNameHolds(const std::filesystem::path& path)
{
    struct stat named { };
    if (::lstat(path.c_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NameHolds::Nothing : NameHolds::Other;
    return S_ISREG(named.st_mode) && named.st_nlink <= 1 ? NameHolds::OwnFile : NameHolds::Other;
}

std::FILE* OpenForReading(const std::filesystem::path& path, bool& missing)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr)
        ::close(fd);
    return stream;
}

bool AppendToFile(
    const std::filesystem::path& path, const char* bytes, std::size_t size, const char* lineEnd)
{
    // A line that fits in no file is refused before a missing log is made.
    if (!FitsTheFileSizeLimit(0, size))
        return false;
    // Read as well, to see how the file ends; a file that may only be
    // written is appended to without that look.
    int fd = OpenRegularFile(path, O_RDWR | O_APPEND | O_CREAT, FileMode);
    const bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, FileMode);
    if (fd < 0)
        return false;
    struct stat opened { };
    bool written = ::fstat(fd, &opened) == 0;
    // The last line left without its line end gets one first, so that this
    // line starts on a line of its own.
    std::string line;
    if (written && readable && lineEnd != nullptr && opened.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, opened.st_size - 1) != 1)
            written = false;
        else if (last != '\n')
            line = lineEnd;
    }
    line.append(bytes, size);
    written = written && FitsTheFileSizeLimit(opened.st_size, line.size());
    // One write for a line; a file system that takes only part of it (a full
    // disk) gets the rest in further writes, which then fail.
    const char* rest = line.data();
    std::size_t left = line.size();
    std::size_t taken = 0;
    while (written && left > 0) {
        const ssize_t count = ::write(fd, rest, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            written = false;
            break;
        }
        rest += count;
        left -= static_cast<std::size_t>(count);
        taken += static_cast<std::size_t>(count);
    }
    // A part of the line that went in is taken back, unless another
    // process has appended after it meanwhile.
    if (!written && taken > 0) {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        struct stat now { };
        if (end >= static_cast<off_t>(taken) && ::fstat(fd, &now) == 0 && now.st_size == end) {
            [[maybe_unused]] const int truncated = ::ftruncate(fd, end - static_cast<off_t>(taken));
        }
    }
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

long CurrentProcessId()
{
    return static_cast<long>(::getpid());
}

bool ProcessIsRunning(long id)
{
    if (id <= 0 || static_cast<long>(static_cast<pid_t>(id)) != id)
        return false;
    // EPERM: it runs, as another user.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

FileLock::Attempt FileLock::TryOnce()
{
    // A link under the lock's name is not followed: it would lock, and
    // finally remove, a file elsewhere.
    const int fd = OpenRegularFile(path_, O_RDONLY | O_CREAT, FileMode);
    if (fd < 0)
        return errno == EINTR ? Attempt::Busy : Attempt::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK || error == EINTR ? Attempt::Busy : Attempt::Failed;
    }
    // The holder before removed the file as it released it: the lock just had
    // is on a file that no longer has the name, and someone may already hold
    // the new one. Only the lock of the file under the name counts.
    struct stat opened { };
    struct stat named { };
    if (::fstat(fd, &opened) != 0 || ::lstat(path_.c_str(), &named) != 0
        || !SameFile(opened, named)) {
        ::close(fd);
        return Attempt::Busy;
    }
    handle_ = fd;
    return Attempt::Locked;
}

void FileLock::Release()
{
    if (handle_ == NoHandle)
        return;
    // Removed while still locked, so that whoever opened it meanwhile sees that
    // it is gone (TryOnce) and takes a new one. No longer watched from then
    // on: the next lock file under the name is another's.
    {
        const InterruptPause pause;
        removal_.Forget();
        ::unlink(path_.c_str());
    }
    ReachStep("lock:removed", path_);
    ::close(static_cast<int>(handle_));
    handle_ = NoHandle;
}
