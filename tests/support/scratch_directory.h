// A fresh directory per test, removed after it, and the file operations the
// tests use on the files in it.
#pragma once

#include "scratch_files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using NameList = std::vector<std::string>;

class ScratchDirectoryTest : public ::testing::Test {
protected:
    // The directory is "<prefix>-XXXXXX" under TMPDIR, so that one left behind
    // names the suite that made it.
    explicit ScratchDirectoryTest(std::string prefix = "nobelune-test")
        : prefix_(std::move(prefix))
    {
    }

    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path PathOf(const std::string& name) const { return dir_ / name; }

    // Exact bytes of a file; nullopt when it is missing, a directory or
    // cannot be read.
    std::optional<std::string> Read(const std::string& name) const;
    // Replaces the file's bytes; fails the test when that does not work.
    void Write(const std::string& name, const std::string& bytes) const;
    // Whether the name exists, as a file, directory or link (even a dangling one).
    bool Exists(const std::string& name) const;
    // Every name in the directory, sorted; fails the test when it cannot be listed.
    NameList Names() const;

private:
    std::string prefix_;
    std::filesystem::path dir_;
};
