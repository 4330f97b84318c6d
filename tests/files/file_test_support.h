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
    // The file-size limit of this process set to `bytes` (the signal it
    // raises ignored) until the object goes: every write past it fails with
    // EFBIG, as on a full disk, whatever file it goes to and for root too.
    class FullDisk {
    public:
        explicit FullDisk(unsigned long bytes = 0);
        ~FullDisk();
        FullDisk(const FullDisk&) = delete;
        FullDisk& operator=(const FullDisk&) = delete;

    private:
        unsigned long long previous_ = 0;
        void (*previousHandler_)(int) = nullptr;
    };
    // Identity of the file (device and inode): changes when it is replaced.
    std::string Identity(const std::string& name) const;
};

// Splits at CR LF; fails the test on a CR or LF that is not part of one.
std::vector<std::string> SplitCrLfLines(const std::string& bytes);
