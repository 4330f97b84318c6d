#include "files/result_files.h"

#include "files/file_io.h"
#include "pi/render_decimal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr char RawResultName[] = "pai.dat";
constexpr char DigitLayoutName[] = "pi.dat";

constexpr int DigitsPerBlock = 10;
constexpr int BlocksPerLine = 10;
constexpr int LinesPerParagraph = 10;

// The copy's reads and writes go through blocks of this many bytes: a few
// calls for the whole file instead of one per character.
constexpr std::size_t CopyBlock = 1 << 16;

// The writing's progress is told about every this many bytes of a file
// written or read: a few calls a second at the longest lengths, and none in
// between for the short ones.
constexpr std::uint64_t ProgressBytes = 4 << 20;

// Where the parts of the two steps end, as shares of their time on a local
// disk (at 10m to 100m decimals, where the writing is long enough to show):
// the rendering of the text, the writing of "pai.dat", the copy into
// "pi.dat", which reads it back and writes a tenth more; the flush of
// "pi.dat" to the disk and its rename take the rest, more on a slow disk.
constexpr double RenderedShare = 0.45;
constexpr double RawResultShare = 0.7;
constexpr double CopyEndShare = 0.85;

// Tells `progress` the share done of one step's `total` bytes, mapped onto
// the step's part `from` .. `to` of the two steps, about every ProgressBytes.
class ShareReporter {
public:
    ShareReporter(const ResultWriteProgress& progress, double from, double to, std::uint64_t total)
        : progress_(progress)
        , from_(from)
        , to_(to)
        , total_(total)
    {
    }
    // `bytes` more of the step are done.
    void Add(std::uint64_t bytes)
    {
        done_ += bytes;
        if (!progress_ || total_ == 0 || done_ < next_)
            return;
        next_ = done_ + ProgressBytes;
        const double share = static_cast<double>(std::min(done_, total_)) / total_;
        progress_(from_ + (to_ - from_) * share);
    }

private:
    const ResultWriteProgress& progress_;
    double from_;
    double to_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint64_t next_ = ProgressBytes;
};

void Report(const ResultWriteProgress& progress, double share)
{
    if (progress)
        progress(share);
}

// `size` bytes to `file` in pieces, each told to `reporter`.
bool WriteReported(std::FILE* file, const char* bytes, std::size_t size, ShareReporter& reporter)
{
    while (size > 0) {
        const std::size_t piece = std::min<std::size_t>(size, ProgressBytes);
        if (!WriteBytes(file, bytes, piece))
            return false;
        reporter.Add(piece);
        bytes += piece;
        size -= piece;
    }
    return true;
}

// Reads `raw` block by block, as a text file: CR LF comes out as one line
// end, EOF at the end or on an error.
class TextBlockReader {
public:
    TextBlockReader(std::FILE* raw, ShareReporter& reporter)
        : raw_(raw)
        , reporter_(reporter)
    {
    }
    int Next()
    {
        const int c = Byte();
        if (c != '\r')
            return c;
        const int next = Byte();
        if (next == '\n')
            return '\n';
        if (next != EOF)
            --at_;
        return '\r';
    }
    bool Failed() const { return std::ferror(raw_) != 0; }

private:
    int Byte()
    {
        if (at_ == size_) {
            // The byte before stays readable for Next's step back.
            if (size_ > 0) {
                block_[0] = block_[size_ - 1];
                at_ = size_ = 1;
            }
            const std::size_t got = std::fread(block_ + size_, 1, CopyBlock, raw_);
            if (got == 0)
                return EOF;
            reporter_.Add(got);
            size_ += got;
        }
        return static_cast<unsigned char>(block_[at_++]);
    }

    std::FILE* raw_;
    ShareReporter& reporter_;
    char block_[CopyBlock + 1];
    std::size_t at_ = 0;
    std::size_t size_ = 0;
};

// Writes to `layout` block by block, as a text file: a line end as CR LF.
class TextBlockWriter {
public:
    explicit TextBlockWriter(std::FILE* layout)
        : layout_(layout)
    {
    }
    bool Put(char c)
    {
        if (size_ + 2 > CopyBlock && !Flush())
            return false;
        if (c == '\n')
            block_[size_++] = '\r';
        block_[size_++] = c;
        return true;
    }
    bool Flush()
    {
        const bool ok = WriteBytes(layout_, block_, size_);
        size_ = 0;
        return ok;
    }

private:
    std::FILE* layout_;
    char block_[CopyBlock];
    std::size_t size_ = 0;
};

// Copies the rendered text from `raw` into `layout`: a space after every
// block of ten digits, a line end after every ten blocks, an empty line after
// every ten lines, and an empty line after any character that is not a digit
// (the point). Stops at the "e" of the exponent, which ends the file with a
// line end, or at the end of `raw`. `complete` tells whether the "e" was
// found.
bool CopyInLayout(TextBlockReader& raw, TextBlockWriter& layout, bool& complete)
{
    int digitCount = 0;
    int blockCount = 0;
    int lineCount = 0;
    complete = false;
    for (;;) {
        const int c = raw.Next();
        if (c == EOF)
            return !raw.Failed();
        if (c == 'e') {
            complete = true;
            return layout.Put('\n');
        }
        if (!layout.Put(static_cast<char>(c)))
            return false;
        if (c >= '0' && c <= '9') {
            if (++digitCount < DigitsPerBlock)
                continue;
            digitCount = 0;
            if (++blockCount < BlocksPerLine) {
                if (!layout.Put(' '))
                    return false;
                continue;
            }
            blockCount = 0;
            if (!layout.Put('\n'))
                return false;
            if (++lineCount == LinesPerParagraph) {
                lineCount = 0;
                if (!layout.Put('\n'))
                    return false;
            }
        } else {
            if (!layout.Put('\n') || !layout.Put('\n'))
                return false;
            digitCount = 0;
            blockCount = 0;
            lineCount = 0;
        }
    }
}

// The copy through the two blocks, written out to the end; each block read
// is told to `reporter`.
bool CopyInLayout(std::FILE* raw, std::FILE* layout, ShareReporter& reporter, bool& complete)
{
    const auto reader = std::make_unique<TextBlockReader>(raw, reporter);
    const auto writer = std::make_unique<TextBlockWriter>(layout);
    const bool copied = CopyInLayout(*reader, *writer, complete);
    return writer->Flush() && copied;
}

} // namespace

ResultFilesLock::ResultFilesLock(const FileDirectory& dir)
{
    if (LockForWriting(lock_, FileIn(dir, DigitLayoutName)))
        raw_.Watch(FileIn(dir, RawResultName));
}

namespace {

// Whether the folder's disk has room for "pai.dat" of a text of `bytes` and
// the new "pi.dat" beside it (its temporary file, about 1.112 times the
// decimals), with a megabyte to spare; a disk that does not say is taken to
// have room (a write that fails is handled anyway).
bool RoomForResult(const FileDirectory& dir, std::size_t bytes)
{
    std::error_code error;
    const std::filesystem::space_info space
        = std::filesystem::space(dir.empty() ? std::filesystem::path(".") : dir, error);
    if (error)
        return true;
    const double needed = static_cast<double>(bytes) * 2.12 + 1e6;
    return static_cast<double>(space.available) >= needed;
}

// WriteRawResult without its first and last report.
bool WriteRawText(const Limb* sum, int n, const FileDirectory& dir, int guardLimbs,
    const ResultWriteProgress& progress)
{
    if (sum == nullptr || guardLimbs < 1 || n < guardLimbs)
        return false;

    const std::filesystem::path path = FileIn(dir, RawResultName);
    bool ok = false;
    // The guard limbs n - g + 1 .. n are left out: limbs 0..n-g give exactly
    // the N decimals.
    const int limbCount = n - guardLimbs + 1;
    const auto capacity = static_cast<std::size_t>(RenderedTextCapacity(limbCount, DigitsPerLimb));
    if (!RoomForResult(dir, capacity))
        return false;
    if (char* text = static_cast<char*>(std::malloc(capacity))) {
        RenderDecimal(limbCount, DigitsPerLimb, sum, text);
        const std::size_t length = std::strlen(text);
        ShareReporter reporter(progress, RenderedShare, RawResultShare, length);
        Report(progress, RenderedShare);
        // What an interrupted earlier run left goes; only a file of this
        // run's own making is written.
        std::FILE* file = RemoveFile(path) ? CreateNewFile(path) : nullptr;
        if (file != nullptr) {
            const bool written
                = WriteReported(file, text, length, reporter) && WriteBytes(file, "\r\n", 2);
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

// WriteDigitLayout without its last report.
bool LayOutRawText(const FileDirectory& dir, const ResultWriteProgress& progress)
{
    const std::filesystem::path rawPath = FileIn(dir, RawResultName);
    // The one door of every file read: a FIFO or a device under the name is
    // refused, never waited for.
    bool missing = false;
    std::FILE* raw = OpenForReading(rawPath, missing);
    if (raw == nullptr)
        return false;

    // "pi.dat" is replaced as a whole: when the copy cannot be written, the
    // earlier "pi.dat" stays as it was.
    FileReplacement layout(FileIn(dir, DigitLayoutName));
    // The copy is told by the bytes read; the flush to the disk at its end
    // is the last part of the step.
    std::error_code sizeError;
    const std::uintmax_t rawSize = std::filesystem::file_size(rawPath, sizeError);
    ShareReporter reporter(progress, RawResultShare, CopyEndShare,
        sizeError ? 0 : static_cast<std::uint64_t>(rawSize));
    bool complete = false;
    bool ok = layout.Open() && CopyInLayout(raw, layout.Stream(), reporter, complete);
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

} // namespace

bool WriteRawResult(const Limb* sum, int n, const FileDirectory& dir, int guardLimbs,
    const ResultWriteProgress& progress)
{
    Report(progress, 0);
    const bool ok = WriteRawText(sum, n, dir, guardLimbs, progress);
    // A failed raw write ends the writing: nothing is laid out from it.
    Report(progress, ok ? RawResultShare : 1);
    return ok;
}

bool WriteDigitLayout(const FileDirectory& dir, const ResultWriteProgress& progress)
{
    const bool ok = LayOutRawText(dir, progress);
    Report(progress, 1);
    return ok;
}
