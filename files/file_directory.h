// The directory the program's files live in. Empty means the current working
// directory, which is what the program uses; tests pass a folder of their own.
#pragma once

#include <filesystem>

using FileDirectory = std::filesystem::path;
