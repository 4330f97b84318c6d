#include "support/records_writer.h"

#include "files/file_io.h"

#include <cstdio>

bool WriteBestTimes(const BestTimeTable& table, const FileDirectory& dir)
{
    const std::filesystem::path path = FileIn(dir, "kiroku.dat");
    FileLock lock;
    if (!LockForWriting(lock, path))
        return false;
    // A file that is there but cannot be read may hold records that the
    // table never saw.
    bool missing = false;
    if (std::FILE* file = OpenForReading(path, missing))
        CloseFile(file);
    else if (!missing)
        return false;
    FileReplacement replacement(path);
    if (!replacement.Open())
        return false;
    for (const int slot : table) {
        char line[16];
        const int length = std::snprintf(line, sizeof line, "%d\r\n", slot);
        if (length <= 0
            || !WriteBytes(replacement.Stream(), line, static_cast<std::size_t>(length)))
            return false;
    }
    return replacement.Commit();
}
