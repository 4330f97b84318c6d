// What both fuzz targets share: a directory of the fuzzing process's own that
// holds the one input file, and a failure that libFuzzer records as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory (TMPDIR), made on
// first use and removed when the process ends normally.
const std::filesystem::path& FuzzDirectory();

// Removes everything inside FuzzDirectory(); aborts when that fails, since the
// next input would then meet files of the last one.
void ClearFuzzDirectory();

// Writes `size` bytes as the file `name` in FuzzDirectory(); aborts on failure.
void WriteFuzzFile(const char* name, const std::uint8_t* data, std::size_t size);

// Exact bytes of the file `name` in FuzzDirectory(); nullopt when it cannot be read.
std::optional<std::string> ReadFuzzFile(const char* name);

// Names in FuzzDirectory(), sorted.
std::vector<std::string> FuzzDirectoryNames();

// Prints `what` and aborts: libFuzzer then saves the input that caused it.
[[noreturn]] void FuzzFailure(const std::string& what);
