#include "widgetsets/console/standard_streams.h"

#include <ostream>
#include <streambuf>
#include <string>
#include <windows.h>

namespace {

// A stream buffer over one of the process's standard handles.
class StandardHandleBuffer final : public std::streambuf {
public:
    explicit StandardHandleBuffer(DWORD which)
        : handle_(GetStdHandle(which))
    {
        DWORD mode = 0;
        console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE
            && GetConsoleMode(handle_, &mode);
        setp(buffer_, buffer_ + sizeof buffer_ - 1);
    }
    ~StandardHandleBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return Drain(false) ? traits_type::not_eof(c) : traits_type::eof();
    }

    int sync() override { return Drain(true) ? 0 : -1; }

private:
    // Writes out what the buffer holds. A console is given whole UTF-8
    // characters only; the start of one cut off by a full buffer waits for
    // its rest, unless `all` is set.
    bool Drain(bool all)
    {
        const size_t size = static_cast<size_t>(pptr() - pbase());
        size_t whole = all || !console_ ? size : CompleteLength(size);
        const bool written = Write(pbase(), whole);
        const size_t rest = size - whole;
        for (size_t i = 0; i < rest; ++i)
            buffer_[i] = buffer_[whole + i];
        setp(buffer_, buffer_ + sizeof buffer_ - 1);
        pbump(static_cast<int>(rest));
        return written;
    }

    // The length of the longest start of the buffer that ends on a whole
    // UTF-8 character.
    size_t CompleteLength(size_t size) const
    {
        size_t start = size;
        // Step back over at most three continuation bytes to a lead byte.
        for (size_t back = 0; back < 4 && start > 0; ++back) {
            const unsigned char byte = static_cast<unsigned char>(buffer_[start - 1]);
            if ((byte & 0xC0) != 0x80) {
                const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
                return size - (start - 1) >= length ? size : start - 1;
            }
            --start;
        }
        return size;
    }

    bool Write(const char* bytes, size_t size)
    {
        if (size == 0)
            return true;
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE)
            return false;
        if (console_) {
            const int length = MultiByteToWideChar(CP_UTF8, 0, bytes, int(size), nullptr, 0);
            std::wstring wide(static_cast<size_t>(length), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, bytes, int(size), wide.data(), length);
            for (size_t done = 0; done < wide.size();) {
                DWORD written = 0;
                if (!WriteConsoleW(
                        handle_, wide.data() + done, DWORD(wide.size() - done), &written, nullptr)
                    || written == 0)
                    return false;
                done += written;
            }
            return true;
        }
        for (size_t done = 0; done < size;) {
            DWORD written = 0;
            if (!WriteFile(handle_, bytes + done, DWORD(size - done), &written, nullptr)
                || written == 0)
                return false;
            done += written;
        }
        return true;
    }

    HANDLE handle_;
    bool console_ = false;
    char buffer_[4096];
};

} // namespace

std::ostream& StandardOutput()
{
    static StandardHandleBuffer buffer(STD_OUTPUT_HANDLE);
    static std::ostream stream(&buffer);
    return stream;
}

std::ostream& StandardError()
{
    static StandardHandleBuffer buffer(STD_ERROR_HANDLE);
    static std::ostream stream(&buffer);
    return stream;
}
