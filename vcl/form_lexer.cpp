/*
 * Cuts the description text into tokens on demand. Each call of Next skips blanks and comments,
 * chooses the token's kind from its first character and consumes as far as that kind reaches. The
 * position and line count only move forward, so a caller that needs a token again must keep it.
 */
#include "vcl/form_lexer.h"

#include "vcl/property_value.h"

#include <cctype>
#include <charconv>

namespace {

bool IsDigit(char c)
{
    // The cast matters: a negative char, as bytes of Japanese text can be, is undefined input for
    // the ctype functions.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool StartsName(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool ContinuesName(char c)
{
    // A dot continues a name but cannot start one, so Font.Name is one token.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

} // namespace

Token FormLexer::Next()
{
    SkipBlanks();
    Token token;
    // Taken after the blanks, so an error names the line the token starts on.
    token.line = line_;
    if (pos_ >= text_.size())
        return token;
    char c = text_[pos_];
    if (StartsName(c)) {
        size_t start = pos_;
        while (pos_ < text_.size() && ContinuesName(text_[pos_]))
            ++pos_;
        token.kind = TokenKind::Identifier;
        token.text = std::string(text_.substr(start, pos_ - start));
    } else if (IsDigit(c) || c == '-') {
        size_t start = pos_++;
        while (pos_ < text_.size() && IsDigit(text_[pos_]))
            ++pos_;
        token.kind = TokenKind::Integer;
        token.text = std::string(text_.substr(start, pos_ - start));
        auto [end, error] = std::from_chars(
            token.text.data(), token.text.data() + token.text.size(), token.number);
        // Catches a lone minus sign, which has no digits, and a value too large for long long.
        if (error != std::errc() || end != token.text.data() + token.text.size())
            FailFormRead(token.line, "bad number '" + token.text + "'");
    } else if (c == '\'' || c == '#') {
        token.kind = TokenKind::String;
        token.text = ReadString();
    } else {
        ++pos_;
        token.kind = TokenKind::Symbol;
        token.text = std::string(1, c);
    }
    return token;
}

void FormLexer::SkipBlanks()
{
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\n')
            ++line_;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++pos_;
        } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
            // Stops at the line break itself, so that the outer loop counts it.
            while (pos_ < text_.size() && text_[pos_] != '\n')
                ++pos_;
        } else {
            break;
        }
    }
}

// A run of quoted pieces and #codes, as in 'ab'#39'cd'.
std::string FormLexer::ReadString()
{
    std::string bytes;
    while (pos_ < text_.size()) {
        if (text_[pos_] == '\'') {
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size() || text_[pos_] == '\n')
                    FailFormRead(line_, "unterminated string");
                if (text_[pos_] == '\'') {
                    // A doubled quote stands for one: 'it''s' yields it's.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        bytes += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                bytes += text_[pos_++];
            }
        } else if (text_[pos_] == '#') {
            size_t start = ++pos_;
            while (pos_ < text_.size() && IsDigit(text_[pos_]))
                ++pos_;
            int code = 0;
            auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, code);
            // A code is one byte, so #255 is accepted and #256 fails, as does # without digits.
            if (error != std::errc() || end == text_.data() + start || code > 255)
                FailFormRead(line_, "bad character code");
            bytes += static_cast<char>(code);
        } else {
            break;
        }
    }
    return bytes;
}
