/*
 * Gives each test a directory that SetUp makes and TearDown deletes; Read, Write and Names all
 * work through dir_, so they need SetUp to have succeeded.
 */
#include "scratch_directory.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <system_error>

void ScratchDirectoryTest::SetUp()
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "nobelune-reliability-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void ScratchDirectoryTest::TearDown()
{
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
}

std::optional<std::string> ScratchDirectoryTest::Read(const std::string& name) const
{
    std::ifstream in(PathOf(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

void ScratchDirectoryTest::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails late still shows in the stream state
    // tested next.
    out.close();
    ASSERT_TRUE(out) << name;
}

std::vector<std::string> ScratchDirectoryTest::Names() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}
