#include "fuzz_directory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <system_error>

namespace {

class OwnDirectory {
public:
    OwnDirectory()
    {
        std::error_code error;
        std::string pattern
            = (std::filesystem::temp_directory_path(error) / "nobelune-fuzz-XXXXXX").string();
        if (error || mkdtemp(pattern.data()) == nullptr)
            FuzzFailure("cannot create the fuzzing directory under " + pattern);
        path_ = pattern;
    }
    ~OwnDirectory()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    OwnDirectory(const OwnDirectory&) = delete;
    OwnDirectory& operator=(const OwnDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

const std::filesystem::path& FuzzDirectory()
{
    static const OwnDirectory directory;
    return directory.Path();
}

void ClearFuzzDirectory()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzDirectory(), error)) {
        std::filesystem::remove_all(entry.path(), error);
        if (error)
            FuzzFailure("cannot empty the fuzzing directory: " + error.message());
    }
    if (error)
        FuzzFailure("cannot list the fuzzing directory: " + error.message());
}

void WriteFuzzFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(FuzzDirectory() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        FuzzFailure(std::string("cannot write the input as ") + name);
}

std::optional<std::string> ReadFuzzFile(const char* name)
{
    std::ifstream in(FuzzDirectory() / name, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::vector<std::string> FuzzDirectoryNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzDirectory(), error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void FuzzFailure(const std::string& what)
{
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
