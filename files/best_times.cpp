#include "files/best_times.h"

#include "files/file_io.h"

#include <cstdio>

namespace {

constexpr char BestTimesName[] = "kiroku.dat";
// Where the bytes of a records file that could not be read whole are kept
// before it is replaced.
constexpr char KeptRecordsSuffix[] = ".bak";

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
        const bool hasSign = c == '+' || c == '-';
        if (hasSign) {
            negative = c == '-';
            c = Next();
            if (c == EOF)
                return false;
        }
        if (!IsDigit(c)) {
            std::ungetc(c, stream_);
            // Without a sign taken before it, the character stays where
            // every later read stops.
            stopped_ = stopped_ || !hasSign;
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

    // Whether a read stopped at a character that cannot begin a number (a
    // sign can), where every later read stops again.
    bool Stopped() const { return stopped_; }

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
    bool stopped_ = false;
};

// The one probe of the records file: open for reading, or tell a file that is
// not there from one that is there but cannot be opened. The open itself
// tells: another run may create the file between a failed open and a second
// look at the name, and the file would then seem to be one that cannot be
// read.
enum class RecordsFile { Missing, Unreadable, Opened };

RecordsFile OpenRecords(const std::filesystem::path& path, std::FILE*& file)
{
    bool missing = false;
    file = OpenForReading(path, missing);
    if (file != nullptr) {
        ReachStep("read:opened", path);
        return RecordsFile::Opened;
    }
    if (!missing)
        return RecordsFile::Unreadable;
    ReachStep("read:missing", path);
    return RecordsFile::Missing;
}

// What reading the records file found.
enum class ReadOutcome {
    Missing, // no file: the table is all -1
    Unreadable, // there, but it could not be opened or read to its end
    Short, // its numbers ran out within the first nine reads
    Stopped, // a read stopped at a character that cannot begin a number
    Whole, // read as far as the table goes
};

// Reads the table from `path`. Each read fills one slot: the number it
// converted when that lies in -1..LargestBestTime, otherwise -1; a read that
// converts nothing leaves its slot at -1.
ReadOutcome ReadTable(const std::filesystem::path& path, BestTimeTable& table)
{
    table.fill(NotComputed);
    std::FILE* file = nullptr;
    switch (OpenRecords(path, file)) {
    case RecordsFile::Missing:
        return ReadOutcome::Missing;
    case RecordsFile::Unreadable:
        return ReadOutcome::Unreadable;
    case RecordsFile::Opened:
        break;
    }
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
    // The records after a failed read may still be good: such a file is
    // treated as one that cannot be read, and never replaced.
    if (readFailed)
        return ReadOutcome::Unreadable;
    if (j < BestTimeSlots - 1)
        return ReadOutcome::Short;
    return reader.Stopped() ? ReadOutcome::Stopped : ReadOutcome::Whole;
}

// Replaces the file at `path` with the table; the caller holds the lock.
bool ReplaceTable(const BestTimeTable& table, const std::filesystem::path& path)
{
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

// Keeps the bytes of the records file at `path` in "<path>.bak" before a
// rewrite would lose what follows the character its reading stopped at; the
// caller holds the lock of the records. True when they are kept, or when
// `path` is a link, whose rewrite leaves the file it leads to as it is.
bool KeepUnreadRecords(const std::filesystem::path& path)
{
    bool missing = false;
    std::FILE* records = OpenForReading(path, missing, LinkRule::Refuse);
    if (records == nullptr) {
        std::error_code error;
        return std::filesystem::is_symlink(path, error);
    }
    std::filesystem::path keptPath = path;
    keptPath += KeptRecordsSuffix;
    RemoveStaleTemporaries(keptPath);
    FileReplacement kept(keptPath);
    bool copied = kept.Open();
    long total = 0;
    char block[4096];
    while (copied) {
        const std::size_t got = std::fread(block, 1, sizeof block, records);
        total += static_cast<long>(got);
        if (got == 0 || total > LargestKeptRecords)
            break;
        copied = WriteBytes(kept.Stream(), block, got);
    }
    copied = copied && std::ferror(records) == 0 && total <= LargestKeptRecords;
    CloseFile(records);
    if (!copied) {
        kept.Abandon();
        return false;
    }
    return kept.Commit();
}

} // namespace

bool LoadBestTimes(BestTimeTable& table, const FileDirectory& dir)
{
    const std::filesystem::path path = FileIn(dir, BestTimesName);
    FileLock lock;
    // Where a reader that has the file open keeps another run from replacing
    // it, the file is read under the lock of the records, as an update reads
    // it, so that no run's replacement ever meets this reading. A lock that
    // cannot be had within SharedFileWait is held by a process that does not
    // let go; the file is then read without it, as where readers hold no
    // replacement.
    const bool readLocked = ReadersHoldReplacement();
    if (readLocked)
        LockForWriting(lock, path);
    switch (ReadTable(path, table)) {
    case ReadOutcome::Unreadable:
        return false;
    case ReadOutcome::Stopped:
    case ReadOutcome::Whole:
        // Nothing to write; what a killed run left of a write goes, unless
        // another run is writing the records right now.
        if (!readLocked)
            LockForWriting(lock, path, 0);
        return true;
    case ReadOutcome::Missing:
    case ReadOutcome::Short:
        break;
    }
    // The file is created, or rewritten in the ten-line form with the slots
    // it held and -1 for the rest. Another run may be doing the same or
    // storing a time right now: under the lock, the file is read again and
    // only what is still missing or short is written.
    if (lock.Held())
        return ReplaceTable(table, path);
    if (readLocked || !LockForWriting(lock, path))
        return false;
    switch (ReadTable(path, table)) {
    case ReadOutcome::Unreadable:
        return false;
    case ReadOutcome::Stopped:
    case ReadOutcome::Whole:
        return true;
    case ReadOutcome::Missing:
    case ReadOutcome::Short:
        break;
    }
    return ReplaceTable(table, path);
}

bool UpdateBestTime(BestTimeTable& table, int index, int seconds, const FileDirectory& dir)
{
    if (index < 0 || index >= BestTimeSlots)
        return false;
    const auto slotIndex = static_cast<std::size_t>(index);
    // An equal time is not better. Times on disk only ever get better, so a
    // time that does not beat the table loaded at the start beats none.
    if (table[slotIndex] != NotComputed && seconds >= table[slotIndex])
        return true;

    // Other runs in the folder may have stored their times since the table
    // was loaded: under the lock, the file is read again and this run's time
    // goes into it only where it is still the best.
    const std::filesystem::path path = FileIn(dir, BestTimesName);
    FileLock lock;
    BestTimeTable current;
    const ReadOutcome read
        = LockForWriting(lock, path) ? ReadTable(path, current) : ReadOutcome::Unreadable;
    if (read == ReadOutcome::Unreadable) {
        table[slotIndex] = seconds;
        return false;
    }
    table = current;
    int& slot = table[slotIndex];
    if (slot != NotComputed && seconds >= slot)
        return true;
    slot = seconds;
    // What follows the character the reading stopped at is kept before the
    // file is replaced, or the file is not replaced.
    if (read == ReadOutcome::Stopped && !KeepUnreadRecords(path))
        return false;
    return ReplaceTable(table, path);
}
