/*
 * Ties a scratch directory to the life of one test, leaves the file work to the functions of
 * scratch_files.h, and reports a failure to create, write or list as a test failure.
 */
#include "scratch_directory.h"

#include <system_error>

void ScratchDirectoryTest::SetUp()
{
    const std::optional<std::filesystem::path> dir = MakeScratchDirectory(prefix_);
    ASSERT_TRUE(dir.has_value()) << "cannot create " << prefix_ << "-XXXXXX under TMPDIR";
    dir_ = *dir;
}

void ScratchDirectoryTest::TearDown()
{
    // GoogleTest calls TearDown even when SetUp failed, and dir_ is then still empty.
    if (!dir_.empty())
        RemoveScratchDirectory(dir_);
}

std::optional<std::string> ScratchDirectoryTest::Read(const std::string& name) const
{
    return ReadFile(PathOf(name));
}

void ScratchDirectoryTest::Write(const std::string& name, const std::string& bytes) const
{
    ASSERT_TRUE(WriteFile(PathOf(name), bytes)) << name;
}

bool ScratchDirectoryTest::Exists(const std::string& name) const
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(PathOf(name), error));
}

NameList ScratchDirectoryTest::Names() const
{
    std::error_code error;
    NameList names = DirectoryNames(dir_, error);
    // Not an ASSERT, which returns without a value and so compiles only in void functions.
    EXPECT_FALSE(error) << "cannot list " << dir_ << ": " << error.message();
    return names;
}
