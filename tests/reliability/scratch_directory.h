// A fresh directory per test and the few file operations the tests need.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

class ScratchDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path PathOf(const std::string& name) const { return dir_ / name; }

    // Exact bytes of a file; nullopt when it cannot be read.
    std::optional<std::string> Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;
    // Every name in the directory, sorted.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path dir_;
};

using NameList = std::vector<std::string>;
