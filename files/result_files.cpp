#include "files/result_files.h"

#include "files/file_io.h"
#include "pi/render_decimal.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char RawResultName[] = "pai.dat";
constexpr char DigitLayoutName[] = "pi.dat";

constexpr int DigitsPerBlock = 10;
constexpr int BlocksPerLine = 10;
constexpr int LinesPerParagraph = 10;

// Copies the rendered text from `raw` into `layout`, one character at a time:
// a space after every block of ten digits, a line end after every ten blocks,
// an empty line after every ten lines, and an empty line after any character
// that is not a digit (the point). Stops at the "e" of the exponent, which
// ends the file with a line end, or at the end of `raw`. `complete` tells
// whether the "e" was found.
bool CopyInLayout(std::FILE* raw, std::FILE* layout, bool& complete)
{
    int digitCount = 0;
    int blockCount = 0;
    int lineCount = 0;
    complete = false;
    for (;;) {
        const int c = ReadTextChar(raw);
        if (c == EOF)
            return std::ferror(raw) == 0;
        if (c == 'e') {
            complete = true;
            return WriteTextChar(layout, '\n');
        }
        if (!WriteTextChar(layout, static_cast<char>(c)))
            return false;
        if (c >= '0' && c <= '9') {
            if (++digitCount < DigitsPerBlock)
                continue;
            digitCount = 0;
            if (++blockCount < BlocksPerLine) {
                if (!WriteTextChar(layout, ' '))
                    return false;
                continue;
            }
            blockCount = 0;
            if (!WriteTextChar(layout, '\n'))
                return false;
            if (++lineCount == LinesPerParagraph) {
                lineCount = 0;
                if (!WriteTextChar(layout, '\n'))
                    return false;
            }
        } else {
            if (!WriteTextChar(layout, '\n') || !WriteTextChar(layout, '\n'))
                return false;
            digitCount = 0;
            blockCount = 0;
            lineCount = 0;
        }
    }
}

} // namespace

ResultFilesLock::ResultFilesLock(const FileDirectory& dir)
{
    LockForWriting(lock_, FileIn(dir, DigitLayoutName));
}

bool WriteRawResult(const Limb* sum, int n, const FileDirectory& dir)
{
    if (sum == nullptr || n < 1)
        return false;

    const std::filesystem::path path = FileIn(dir, RawResultName);
    bool ok = false;
    // The guard limbs n - 1 and n are left out: limbs 0..n-2 give exactly the
    // N decimals.
    const int limbCount = n - 1;
    const auto capacity = static_cast<std::size_t>(RenderedTextCapacity(limbCount, DigitsPerLimb));
    if (char* text = static_cast<char*>(std::malloc(capacity))) {
        RenderDecimal(limbCount, DigitsPerLimb, sum, text);
        // What an interrupted earlier run left goes; only a file of this
        // run's own making is written.
        std::FILE* file = RemoveFile(path) ? CreateNewFile(path) : nullptr;
        if (file != nullptr) {
            const bool written
                = WriteBytes(file, text, std::strlen(text)) && WriteBytes(file, "\r\n", 2);
            const bool closed = CloseFile(file);
            ok = written && closed;
        }
        std::free(text);
    }
    // A partly written intermediate file, or one an interrupted earlier run
    // left, must not be taken for this run's result.
    if (!ok)
        RemoveFile(path);
    return ok;
}

bool WriteDigitLayout(const FileDirectory& dir)
{
    const std::filesystem::path rawPath = FileIn(dir, RawResultName);
    std::FILE* raw = OpenFile(rawPath, "rb");
    if (raw == nullptr)
        return false;

    // "pi.dat" is replaced as a whole: when the copy cannot be written, the
    // earlier "pi.dat" stays as it was.
    FileReplacement layout(FileIn(dir, DigitLayoutName));
    bool complete = false;
    bool ok = layout.Open() && CopyInLayout(raw, layout.Stream(), complete);
    if (ok) {
        // Without the "e" the intermediate file was cut short: what it held
        // is laid out all the same, but the result is incomplete.
        ok = layout.Commit() && complete;
    } else {
        layout.Abandon();
    }
    const bool rawClosed = CloseFile(raw);
    // The intermediate file goes in every case: it exists only while the
    // result files are written.
    const bool rawRemoved = RemoveFile(rawPath);
    return ok && rawClosed && rawRemoved;
}
