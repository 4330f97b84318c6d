// "pai.dat" and "pi.dat": the rendered digits of a calculation.
#pragma once

#include "bignum/limb_array.h"
#include "files/file_directory.h"
#include "system/file_primitives.h"

#include <functional>

// Held while a run writes "pai.dat" and "pi.dat": several runs in one folder
// take turns, so that each lays out its own "pai.dat" and "pi.dat" is always
// the whole output of one run. Taking it ("pi.dat.lock") also removes what
// killed runs left of their writes of "pi.dat". While it is held, "pai.dat"
// is this run's: a request to end the process removes it (RemovedOnInterrupt).
class ResultFilesLock {
public:
    // Waits at most SharedFileWait for the lock; see Held().
    explicit ResultFilesLock(const FileDirectory& dir = {});
    bool Held() const { return lock_.Held(); }
    void Release()
    {
        raw_.Forget();
        lock_.Release();
    }

private:
    FileLock lock_;
    RemovedOnInterrupt raw_;
};

// Told how far the writing of the two files has come: the share done of
// both steps together, 0 to 1, rising, from the start of WriteRawResult
// (0) about every few megabytes to the end of WriteDigitLayout (1). It only
// listens: the files are written the same with it or without it. The last
// call is with 1 whenever the writing ends, done or failed: at the end of
// WriteDigitLayout, or of a WriteRawResult that failed (its file is not laid
// out then).
using ResultWriteProgress = std::function<void(double shareDone)>;

// Renders limbs 0..n-g of `sum` (its g = `guardLimbs` guard limbs left out: two
// for the ten lengths) and writes the
// text and a line end to "pai.dat", created anew: a file an earlier run left
// there is removed first; anything else under the name (a link, a FIFO, a
// file with another name: see NameHolds) is refused and left as it is. Call it, and
// WriteDigitLayout after it, while holding the ResultFilesLock. Returns false, writing
// nothing, when the folder's disk has no room for "pai.dat" and the "pi.dat" made from it;
// false when the text buffer cannot be allocated or any open, write or close fails; no
// "pai.dat" (partly written, or left by an interrupted earlier run) is left then.
bool WriteRawResult(const Limb* sum, int n, const FileDirectory& dir = {}, int guardLimbs = 2,
    const ResultWriteProgress& progress = {});

// Copies "pai.dat" into "pi.dat" in blocks of ten digits, ten blocks a line,
// an empty line after every ten lines, then deletes "pai.dat". "pi.dat" is
// replaced as a whole (through a temporary file of its own): when it cannot be written, the
// earlier "pi.dat" stays. Stops at the end of "pai.dat" when no "e" comes; the
// digits read are then in "pi.dat" but the call returns false. Returns false
// when "pai.dat" cannot be opened or read, when "pi.dat" cannot be written,
// or when "pai.dat" cannot be deleted. Once opened, "pai.dat" is deleted in
// every case.
bool WriteDigitLayout(const FileDirectory& dir = {}, const ResultWriteProgress& progress = {});
