/*
 * Lets file tests make writes fail, tell whether a file was replaced and check line ends. A full
 * disk is imitated for one file by a link to a device, or for the whole process by a size limit
 * that lasts as long as a scoped object. File identity and the limit depend on the platform.
 */
#include "file_test_support.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <system_error>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

void FileDirectoryTest::LinkToFullDevice(const std::string& name) const
{
    std::error_code error;
    std::filesystem::create_symlink("/dev/full", PathOf(name), error);
    ASSERT_FALSE(error) << error.message();
}

#if defined(_WIN32)
// Windows has no limit on the size of a process's files: the cases that need
// one are left out of the Windows build's runs.
FileDirectoryTest::FullDisk::FullDisk(unsigned long)
{
    ADD_FAILURE() << "no file-size limit to set on Windows";
}

FileDirectoryTest::FullDisk::~FullDisk() = default;
#else
FileDirectoryTest::FullDisk::FullDisk(unsigned long bytes)
{
    // Exceeding the limit raises SIGXFSZ, which by default ends the process; once ignored, the
    // write returns an error instead.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    previous_ = limit.rlim_cur;
    // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileDirectoryTest::FullDisk::~FullDisk()
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previous_;
    setrlimit(RLIMIT_FSIZE, &limit);
    // Restored after the limit, so no write meets the low limit with the earlier signal action
    // back in force.
    std::signal(SIGXFSZ, previousHandler_);
}
#endif

std::string FileDirectoryTest::Identity(const std::string& name) const
{
#if defined(_WIN32)
    // The volume and the file's index, Windows' device and inode.
    HANDLE file = CreateFileW(PathOf(name).c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "missing";
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return "missing";
    return std::to_string(info.dwVolumeSerialNumber) + ":"
        + std::to_string((std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
#else
    struct stat info { };
    // stat follows links, so a link gives the identity of its target.
    if (stat(PathOf(name).c_str(), &info) != 0)
        return "missing";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
#endif
}

std::vector<std::string> SplitCrLfLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < bytes.size()) {
        // "a\r\n\r\nb" gives "a", "" and "b", with a test failure for the unended "b"; empty input
        // gives no lines.
        const auto end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "bytes after the last CR LF";
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    for (const auto& line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray CR or LF in " << line;
    return lines;
}
