#include "files/file_io.h"

#include "platform/runtime/file_primitives.h"

#include <system_error>
#include <utility>

std::filesystem::path FileIn(const FileDirectory& dir, const char* name)
{
    return dir / name;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode)
{
    return std::fopen(path.string().c_str(), mode);
}

bool WriteBytes(std::FILE* stream, const char* bytes, std::size_t size)
{
    return std::fwrite(bytes, 1, size, stream) == size;
}

bool CloseFile(std::FILE* stream)
{
    return std::fclose(stream) == 0;
}

bool RemoveFile(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    // A directory of the same name is not one of our files.
    if (error || status.type() == std::filesystem::file_type::directory)
        return false;
    std::filesystem::remove(path, error);
    return !error;
}

int ReadTextChar(std::FILE* stream)
{
    const int c = std::getc(stream);
    if (c != '\r')
        return c;
    const int next = std::getc(stream);
    if (next == '\n')
        return '\n';
    if (next != EOF)
        std::ungetc(next, stream);
    return '\r';
}

bool WriteTextChar(std::FILE* stream, char c)
{
    if (c == '\n' && std::putc('\r', stream) == EOF)
        return false;
    return std::putc(static_cast<unsigned char>(c), stream) != EOF;
}

FileReplacement::FileReplacement(std::filesystem::path target)
    : target_(std::move(target))
    , temporary_(TemporaryFor(target_))
{
}

FileReplacement::~FileReplacement()
{
    Abandon();
}

std::filesystem::path FileReplacement::TemporaryFor(const std::filesystem::path& target)
{
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    return temporary;
}

bool FileReplacement::Open()
{
    Abandon();
    // A temporary file left by an interrupted earlier run is overwritten.
    stream_ = OpenFile(temporary_, "wb");
    created_ = stream_ != nullptr;
    return created_;
}

bool FileReplacement::Commit()
{
    if (stream_ == nullptr)
        return false;
    const bool flushed = FlushToDisk(stream_);
    const bool closed = CloseFile(stream_);
    stream_ = nullptr;
    if (flushed && closed) {
        std::error_code error;
        std::filesystem::rename(temporary_, target_, error);
        if (!error) {
            created_ = false;
            return true;
        }
    }
    Abandon();
    return false;
}

void FileReplacement::Abandon()
{
    if (stream_ != nullptr) {
        CloseFile(stream_);
        stream_ = nullptr;
    }
    // Only a file this object created is removed: a temporary name that could
    // not be opened may belong to something else.
    if (created_) {
        RemoveFile(temporary_);
        created_ = false;
    }
}
