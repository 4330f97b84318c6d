// A directory of the test's own and the plain file operations on it, shared
// by the test suites, the reliability programs and the fuzz targets. Nothing
// here depends on GoogleTest, so the fuzz build can compile it as it is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// A new, empty directory "<prefix>-XXXXXX" under the system's temporary
// directory (TMPDIR); nullopt when it cannot be made.
std::optional<std::filesystem::path> MakeScratchDirectory(const std::string& prefix);

// Removes `dir` and everything in it, giving the owner back the permissions a
// test may have taken away first; errors are ignored.
void RemoveScratchDirectory(const std::filesystem::path& dir);

// Exact bytes of a file; nullopt when it is a directory or cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Replaces the file's bytes; false when they could not all be written.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Every name in `dir`, sorted; `error` is set when it cannot be listed.
std::vector<std::string> DirectoryNames(const std::filesystem::path& dir, std::error_code& error);
