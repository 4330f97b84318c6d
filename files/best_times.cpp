#include "files/best_times.h"

#include "files/file_io.h"

#include <cstdio>
#include <string>

namespace {

constexpr char BestTimesName[] = "kiroku.dat";
// How many numbered copies of damaged records files one folder may hold:
// "kiroku.dat.bak", then "kiroku.dat.2.bak" … "kiroku.dat.999.bak".
constexpr int LargestCopyNumber = 999;

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Reads the records file word by word, a word being what stands between
// white space. A word that is a decimal integer with an optional sign is a
// number; any other word ("x", "--1", "1-2", "5-", "9.5", a byte-order mark
// and a number) reads as no number, and the reading goes on after it, so
// that every word stays on the slot of its own line and no record moves to
// another length. A number too large for an int is not wrapped: its
// magnitude is kept saturated, far outside any valid slot value.
class WordReader {
public:
    explicit WordReader(std::FILE* stream)
        : stream_(stream)
    {
    }

    enum class Word { None, Number, Other };

    // The next word: None at the end of the file, Number with `value` set,
    // or Other.
    Word Read(long long& value)
    {
        int c = Next();
        while (IsSpace(c))
            c = Next();
        if (c == EOF)
            return Word::None;
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            c = Next();
        }
        bool digits = false;
        long long magnitude = 0;
        while (IsDigit(c)) {
            digits = true;
            if (magnitude < Saturation)
                magnitude = magnitude * 10 + (c - '0');
            c = Next();
        }
        bool whole = digits;
        // The rest of the word, whatever it holds.
        while (c != EOF && !IsSpace(c)) {
            whole = false;
            c = Next();
        }
        if (!whole)
            return Word::Other;
        value = negative ? -magnitude : magnitude;
        return Word::Number;
    }

private:
    static constexpr long long Saturation = 1'000'000'000'000LL;

    int Next() { return std::getc(stream_); }

    std::FILE* stream_;
};

// The records file as the program writes it for `table`: one "%d" line each,
// CR LF.
std::string RecordsBytes(const BestTimeTable& table)
{
    std::string bytes;
    for (const int slot : table) {
        char line[16];
        const int length = std::snprintf(line, sizeof line, "%d\r\n", slot);
        if (length > 0)
            bytes.append(line, static_cast<std::size_t>(length));
    }
    return bytes;
}

// Whether the bytes of `file`, from its start, are exactly `expected`.
bool HoldsExactly(std::FILE* file, const std::string& expected)
{
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    std::string bytes(expected.size() + 1, '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    return got == expected.size() && bytes.compare(0, got, expected) == 0;
}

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
    Irregular, // read, but its bytes are not what the program writes for the table
    Regular, // exactly the ten lines the program writes for the table
};

// Reads the table from `path`. Slot j takes the j-th word: the number when it
// lies in -1..LargestBestTime, -1 for any other number or word and for a
// slot that has no word.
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
    WordReader reader(file);
    for (int& slot : table) {
        long long value = 0;
        const WordReader::Word word = reader.Read(value);
        if (word == WordReader::Word::None)
            break;
        if (word == WordReader::Word::Number && value >= NotComputed && value <= LargestBestTime)
            slot = static_cast<int>(value);
    }
    const bool readFailed = std::ferror(file) != 0;
    const bool regular = !readFailed && HoldsExactly(file, RecordsBytes(table));
    const bool compareFailed = std::ferror(file) != 0;
    CloseFile(file);
    // The records after a failed read may still be good: such a file is
    // treated as one that cannot be read, and never replaced.
    if (readFailed || compareFailed)
        return ReadOutcome::Unreadable;
    return regular ? ReadOutcome::Regular : ReadOutcome::Irregular;
}

// Replaces the file at `path` with the table; the caller holds the lock.
bool ReplaceTable(const BestTimeTable& table, const std::filesystem::path& path)
{
    FileReplacement file(path);
    if (!file.Open())
        return false;
    const std::string bytes = RecordsBytes(table);
    if (!WriteBytes(file.Stream(), bytes.data(), bytes.size())) {
        file.Abandon();
        return false;
    }
    return file.Commit();
}

// The name of the n-th copy of damaged records: "<path>.bak" for the first,
// "<path>.<n>.bak" for the later ones.
std::filesystem::path CopyName(const std::filesystem::path& path, int n)
{
    char suffix[24] = ".bak";
    if (n > 1)
        std::snprintf(suffix, sizeof suffix, ".%d.bak", n);
    std::filesystem::path name = path;
    name += suffix;
    return name;
}

// Keeps the bytes of the records file at `path` in a copy of their own
// before a rewrite would lose what the table does not hold: the first free
// name of CopyName, created new, so that no earlier copy (nor anything else
// under those names) is ever touched. The caller holds the lock of the
// records. False when no copy could be made: the records file must then
// stay.
bool KeepRecordsCopy(const std::filesystem::path& path)
{
    bool missing = false;
    std::FILE* records = OpenForReading(path, missing);
    if (records == nullptr)
        return false;
    std::string bytes;
    char block[4096];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, records);
        if (got == 0)
            break;
        bytes.append(block, got);
        if (static_cast<long>(bytes.size()) > LargestKeptRecords)
            break;
    }
    const bool read = std::ferror(records) == 0;
    CloseFile(records);
    if (!read || static_cast<long>(bytes.size()) > LargestKeptRecords)
        return false;

    for (int n = 1; n <= LargestCopyNumber; ++n) {
        const std::filesystem::path copyPath = CopyName(path, n);
        bool nameTaken = false;
        RemovedOnInterrupt removal;
        std::FILE* copy = nullptr;
        {
            // Made and watched in one step: a request to end the process
            // takes a copy that is not whole with it.
            const InterruptPause pause;
            copy = CreateNewFile(copyPath, &nameTaken);
            if (copy != nullptr)
                removal.Watch(copyPath);
        }
        if (copy == nullptr) {
            if (nameTaken)
                continue;
            return false;
        }
        const bool written = WriteBytes(copy, bytes.data(), bytes.size()) && FlushToDisk(copy);
        const bool closed = CloseFile(copy);
        if (written && closed) {
            removal.Forget();
            return true;
        }
        RemoveFile(copyPath);
        return false;
    }
    return false;
}

// Replaces the records with `table`, keeping a copy of a file whose bytes are
// not the table's first; the caller holds the lock.
bool StoreTable(const BestTimeTable& table, const std::filesystem::path& path, ReadOutcome read)
{
    if (read == ReadOutcome::Irregular && !KeepRecordsCopy(path))
        return false;
    return ReplaceTable(table, path);
}

} // namespace

bool ReadBestTimes(BestTimeTable& table, const FileDirectory& dir)
{
    const std::filesystem::path path = FileIn(dir, BestTimesName);
    FileLock lock;
    // Where a reader that has the file open keeps another run from replacing
    // it, the file is read under the lock of the records, as an update reads
    // it, so that no run's replacement ever meets this reading. A lock that
    // cannot be had (a frozen holder, a read-only folder) leaves the file to
    // be read without it.
    if (ReadersHoldReplacement())
        LockForWriting(lock, path);
    return ReadTable(path, table) != ReadOutcome::Unreadable;
}

bool LoadBestTimes(BestTimeTable& table, const FileDirectory& dir)
{
    const std::filesystem::path path = FileIn(dir, BestTimesName);
    FileLock lock;
    // Read under the lock where readers hold a replacement, as ReadBestTimes.
    const bool readLocked = ReadersHoldReplacement();
    if (readLocked)
        LockForWriting(lock, path);
    switch (ReadTable(path, table)) {
    case ReadOutcome::Unreadable:
        return false;
    case ReadOutcome::Irregular:
    case ReadOutcome::Regular:
        // Nothing to write; what a killed run left of a write goes, unless
        // another run is writing the records right now.
        if (!readLocked)
            LockForWriting(lock, path, 0);
        return true;
    case ReadOutcome::Missing:
        break;
    }
    // The file is created with ten -1 lines. Another run may be doing the
    // same or storing a time right now: under the lock, the file is looked
    // for again and only created when still missing.
    if (lock.Held())
        return ReplaceTable(table, path);
    if (readLocked || !LockForWriting(lock, path))
        return false;
    switch (ReadTable(path, table)) {
    case ReadOutcome::Unreadable:
        return false;
    case ReadOutcome::Irregular:
    case ReadOutcome::Regular:
        return true;
    case ReadOutcome::Missing:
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
    return StoreTable(table, path, read);
}
