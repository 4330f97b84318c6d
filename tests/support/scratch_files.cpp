#include "scratch_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#if defined(_WIN32)
#include <chrono>
#include <random>
#include <thread>
#include <windows.h>
#endif

std::optional<std::filesystem::path> MakeScratchDirectory(const std::string& prefix)
{
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    if (error)
        return std::nullopt;
#if defined(_WIN32)
    // No mkdtemp: try random names until one is new (create_directory fails
    // on an existing one, so no two callers get the same directory).
    static std::mt19937 random { std::random_device {}()
        ^ static_cast<unsigned>(GetCurrentProcessId()) };
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters - 1)];
        if (std::filesystem::create_directory(parent / name, error))
            return parent / name;
    }
    return std::nullopt;
#else
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return std::filesystem::path(pattern);
#endif
}

void RemoveScratchDirectory(const std::filesystem::path& dir)
{
    std::error_code error;
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(dir, error);
#if defined(_WIN32)
    // A program that has just ended may still hold its files, and its
    // working directory, for a moment: a file deleted then goes only once
    // the handle is closed, and the directory stays. Try again for a while.
    for (int attempt = 0; attempt < 100 && std::filesystem::exists(dir, error); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::filesystem::remove_all(dir, error);
    }
#endif
}

std::optional<std::string> ReadFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

std::vector<std::string> DirectoryNames(const std::filesystem::path& dir, std::error_code& error)
{
    std::vector<std::string> names;
    error.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
