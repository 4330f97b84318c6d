// A fresh directory per test, and small helpers to set up and inspect the
// files in it.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

class FileDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path PathOf(const std::string& name) const { return dir_ / name; }

    // Exact bytes of a file; nullopt when it cannot be read.
    std::optional<std::string> Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;
    bool Exists(const std::string& name) const;
    // Every name in the directory, sorted.
    std::vector<std::string> Names() const;
    // A symbolic link `name` to /dev/full: it opens, but every write that
    // reaches it fails with "no space left on device", even for root.
    void LinkToFullDevice(const std::string& name) const;
    // Identity of the file (device and inode): changes when it is replaced.
    std::string Identity(const std::string& name) const;

private:
    std::filesystem::path dir_;
};

// Splits at CR LF; fails the test on a CR or LF that is not part of one.
std::vector<std::string> SplitCrLfLines(const std::string& bytes);

// "3." followed by `decimals` decimals from Debian's pi program, or an empty
// string when it cannot be run.
std::string ReferencePi(int decimals);
