// AnsiString: a string of Shift-JIS (code page 932) bytes. Sources compiled
// with nobelune_shift_jis_sources produce such bytes from ordinary literals.
#pragma once

#include <string>
#include <string_view>
#include <utility>

class AnsiString {
public:
    AnsiString() = default;
    // Implicit, so literals can be passed wherever an AnsiString is expected. Null becomes the
    // empty string, and copying stops at the first zero byte.
    AnsiString(const char* text)
        : bytes_(text ? text : "")
    {
    }
    explicit AnsiString(std::string bytes)
        : bytes_(std::move(bytes))
    {
    }
    explicit AnsiString(std::string_view bytes)
        : bytes_(bytes)
    {
    }

    const char* c_str() const { return bytes_.c_str(); }
    // Counts bytes, not characters: a text of three double-byte characters has length 6.
    int Length() const { return static_cast<int>(bytes_.size()); }
    bool IsEmpty() const { return bytes_.empty(); }
    const std::string& Bytes() const { return bytes_; }

    AnsiString& operator+=(const AnsiString& other)
    {
        bytes_ += other.bytes_;
        return *this;
    }
    // The left operand is a copy, so appending to it leaves the caller's string alone.
    friend AnsiString operator+(AnsiString left, const AnsiString& right)
    {
        left += right;
        return left;
    }
    // Compares byte by byte, so upper and lower case differ.
    friend bool operator==(const AnsiString&, const AnsiString&) = default;

private:
    std::string bytes_;
};
