#include "file_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

void FileDirectoryTest::SetUp()
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "nobelune-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void FileDirectoryTest::TearDown()
{
    std::error_code error;
    std::filesystem::permissions(
        dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(dir_, error);
}

std::optional<std::string> FileDirectoryTest::Read(const std::string& name) const
{
    std::ifstream in(PathOf(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

void FileDirectoryTest::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    ASSERT_TRUE(out) << name;
}

bool FileDirectoryTest::Exists(const std::string& name) const
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(PathOf(name), error));
}

std::vector<std::string> FileDirectoryTest::Names() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void FileDirectoryTest::LinkToFullDevice(const std::string& name) const
{
    std::error_code error;
    std::filesystem::create_symlink("/dev/full", PathOf(name), error);
    ASSERT_FALSE(error) << error.message();
}

std::string FileDirectoryTest::Identity(const std::string& name) const
{
    struct stat info { };
    if (stat(PathOf(name).c_str(), &info) != 0)
        return "missing";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::vector<std::string> SplitCrLfLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < bytes.size()) {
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

std::string ReferencePi(int decimals)
{
    // The program prints "3." and then one digit fewer than it is asked for.
    const std::string command = std::string(PI_PROGRAM_PATH) + " " + std::to_string(decimals + 1);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string out;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n' && c != '\r')
            out.push_back(static_cast<char>(c));
    }
    if (pclose(pipe) != 0)
        return {};
    return out;
}
