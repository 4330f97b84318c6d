// Small pieces shared by the writers and readers of files/: file names inside a
// FileDirectory, opening by path, CR LF text on a binary stream and replacing
// a file as a whole.
#pragma once

#include "files/file_directory.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>

// The file `name` inside `dir`; just `name` when dir is empty.
std::filesystem::path FileIn(const FileDirectory& dir, const char* name);

// std::fopen on a path; `mode` must be a binary mode ("rb", "wb", "ab").
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Writes `size` bytes; false when the stream takes fewer.
bool WriteBytes(std::FILE* stream, const char* bytes, std::size_t size);

// Closes the stream; false when the close (and its final flush) fails.
bool CloseFile(std::FILE* stream);

// Removes a file (never a directory); true when it is gone afterwards, also
// when it never existed.
bool RemoveFile(const std::filesystem::path& path);

// Reads one character of a text file, taking CR LF as one "\n"; EOF at the end
// of the file or on a read error (tell them apart with std::ferror).
int ReadTextChar(std::FILE* stream);

// Writes one character of a text file, "\n" as CR LF; false on failure.
bool WriteTextChar(std::FILE* stream, char c);

// Writes a file by way of a temporary file in the same directory, which
// Commit() flushes to disk and renames over the target, so the target holds
// either its old content or the whole new one, never a part. A replacement
// that is not committed, or whose commit fails, leaves no temporary file.
class FileReplacement {
public:
    explicit FileReplacement(std::filesystem::path target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file; false when it cannot be created.
    bool Open();
    // The temporary file's stream; only valid after a successful Open().
    std::FILE* Stream() const { return stream_; }
    // Flushes, closes and renames the temporary file over the target. On
    // failure the target is left as it was and the temporary file is removed.
    bool Commit();
    // Drops the temporary file; the target is left as it was.
    void Abandon();

    // Name of the temporary file used for `target`.
    static std::filesystem::path TemporaryFor(const std::filesystem::path& target);

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* stream_ = nullptr;
    bool created_ = false;
};
