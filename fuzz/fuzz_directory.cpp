/*
 * Gives the fuzzing process one scratch directory, which a target empties, fills with its input
 * and then inspects. Failures to make, empty, list for emptying or write end in FuzzFailure, which
 * never returns, so the code after those checks can rely on success.
 */
#include "fuzz_directory.h"

#include "support/scratch_files.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

class OwnDirectory {
public:
    OwnDirectory()
    {
        const std::optional<std::filesystem::path> path = MakeScratchDirectory("nobelune-fuzz");
        if (!path)
            FuzzFailure("cannot create the fuzzing directory under TMPDIR");
        path_ = *path;
    }
    // Runs at normal exit only; after an abort the directory stays on disk.
    ~OwnDirectory() { RemoveScratchDirectory(path_); }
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
    // A directory that cannot be opened gives an empty loop, with the reason left in `error` for
    // the check below.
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
    // The explicit size keeps zero bytes inside the input, and an input of no bytes gives an empty
    // file.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!WriteFile(FuzzDirectory() / name, bytes))
        FuzzFailure(std::string("cannot write the input as ") + name);
}

std::optional<std::string> ReadFuzzFile(const char* name)
{
    return ReadFile(FuzzDirectory() / name);
}

std::vector<std::string> FuzzDirectoryNames()
{
    std::error_code error;
    return DirectoryNames(FuzzDirectory(), error);
}

void FuzzFailure(const std::string& what)
{
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
