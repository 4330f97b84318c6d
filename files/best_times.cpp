#include "files/best_times.h"

#include "files/file_io.h"

#include <cstdio>
#include <system_error>

namespace {

constexpr char BestTimesName[] = "kiroku.dat";

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Reads decimal integers from a stream the way fscanf with "%d" does: white
// space is skipped, a sign is optional, and a character that cannot begin a
// number is left unread, so every later read stops at it again. Unlike
// fscanf, a number too large for an int is not wrapped: its magnitude is kept
// saturated, far outside any valid slot value.
class NumberReader {
public:
    explicit NumberReader(std::FILE* stream)
        : stream_(stream)
    {
    }

    // True when a number was converted into `value`.
    bool Read(long long& value)
    {
        int c = SkipSpace();
        if (c == EOF)
            return false;
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            c = Next();
            if (c == EOF)
                return false;
        }
        if (!IsDigit(c)) {
            std::ungetc(c, stream_);
            return false;
        }
        long long magnitude = 0;
        while (IsDigit(c)) {
            if (magnitude < Saturation)
                magnitude = magnitude * 10 + (c - '0');
            c = Next();
        }
        if (c != EOF)
            std::ungetc(c, stream_);
        value = negative ? -magnitude : magnitude;
        return true;
    }

    // Whether a read ran into the end of the file (fscanf's end-of-file
    // indicator).
    bool AtEnd() const { return atEnd_; }

private:
    static constexpr long long Saturation = 1'000'000'000'000LL;

    int Next()
    {
        const int c = std::getc(stream_);
        if (c == EOF)
            atEnd_ = true;
        return c;
    }

    int SkipSpace()
    {
        int c = Next();
        while (IsSpace(c))
            c = Next();
        return c;
    }

    std::FILE* stream_;
    bool atEnd_ = false;
};

// A regular file under the temporary name is what a write interrupted before
// its rename (the program was killed, the machine lost power) left behind:
// the records themselves are still whole in "kiroku.dat", so it is dropped.
// Anything else under that name (a link, a directory) was not made by us and
// is left alone.
void RemoveStaleTemporary(const std::filesystem::path& path)
{
    const std::filesystem::path temporary = FileReplacement::TemporaryFor(path);
    std::error_code error;
    if (std::filesystem::symlink_status(temporary, error).type()
        == std::filesystem::file_type::regular)
        RemoveFile(temporary);
}

// A "kiroku.dat" that is there but cannot be read may hold records that the
// table about to be written never saw, since loading it failed too: replacing
// it would lose them.
bool IsUnreadable(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found)
        return false;
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr)
        return true;
    CloseFile(file);
    return false;
}

} // namespace

bool LoadBestTimes(BestTimeTable& table, const FileDirectory& dir)
{
    table.fill(NotComputed);
    const std::filesystem::path path = FileIn(dir, BestTimesName);
    RemoveStaleTemporary(path);

    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        // Only a file that is not there is created; one that exists but cannot
        // be opened keeps the records it may hold.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        if (status.type() == std::filesystem::file_type::not_found)
            return WriteBestTimes(table, dir);
        return false;
    }

    // Each read fills one slot: the number it converted when that lies in
    // -1..LargestBestTime, otherwise -1. A read that converts nothing leaves
    // its slot at -1.
    NumberReader reader(file);
    int j = 0;
    for (; j < BestTimeSlots; ++j) {
        long long value = 0;
        if (reader.Read(value) && value >= NotComputed && value <= LargestBestTime)
            table[j] = static_cast<int>(value);
        if (reader.AtEnd())
            break;
    }
    const bool readFailed = std::ferror(file) != 0;
    CloseFile(file);
    // A file that could not be read to the end is not rewritten: the records
    // after the failed read may still be good.
    if (readFailed)
        return false;

    // The numbers ran out within the first nine reads: the file is rewritten
    // in the ten-line form with the slots it held and -1 for the rest.
    if (j < BestTimeSlots - 1)
        return WriteBestTimes(table, dir);
    return true;
}

bool WriteBestTimes(const BestTimeTable& table, const FileDirectory& dir)
{
    const std::filesystem::path path = FileIn(dir, BestTimesName);
    if (IsUnreadable(path))
        return false;
    FileReplacement file(path);
    if (!file.Open())
        return false;
    for (const int slot : table) {
        char line[16];
        const int length = std::snprintf(line, sizeof line, "%d\r\n", slot);
        if (length <= 0 || !WriteBytes(file.Stream(), line, static_cast<std::size_t>(length))) {
            file.Abandon();
            return false;
        }
    }
    return file.Commit();
}

bool UpdateBestTime(BestTimeTable& table, int index, int seconds, const FileDirectory& dir)
{
    if (index < 0 || index >= BestTimeSlots)
        return false;
    int& slot = table[static_cast<std::size_t>(index)];
    // An equal time is not better.
    if (slot != NotComputed && seconds >= slot)
        return true;
    slot = seconds;
    return WriteBestTimes(table, dir);
}
