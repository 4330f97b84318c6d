// A fresh directory per test, and small helpers to set up and inspect the
// files in it.
#pragma once

#include "support/reference_pi.h"
#include "support/scratch_directory.h"

#include <string>
#include <vector>

class FileDirectoryTest : public ScratchDirectoryTest {
protected:
    FileDirectoryTest()
        : ScratchDirectoryTest("nobelune-files")
    {
    }

    // A symbolic link `name` to /dev/full: it opens, but every write that
    // reaches it fails with "no space left on device", even for root.
    void LinkToFullDevice(const std::string& name) const;
    // Identity of the file (device and inode): changes when it is replaced.
    std::string Identity(const std::string& name) const;
};

// Splits at CR LF; fails the test on a CR or LF that is not part of one.
std::vector<std::string> SplitCrLfLines(const std::string& bytes);
