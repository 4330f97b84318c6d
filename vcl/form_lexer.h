// The words of a form description: names (with dots, as Font.Name), numbers,
// strings and single-character symbols. Raises EReadError for a malformed
// number or string.
#pragma once

#include <string>
#include <string_view>

enum class TokenKind { End, Identifier, Integer, String, Symbol };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // identifier, symbol, or the string's bytes
    long long number = 0;
    int line = 1;

    bool Is(TokenKind k, std::string_view t) const { return kind == k && text == t; }
};

class FormLexer {
public:
    explicit FormLexer(std::string_view text)
        : text_(text)
    {
    }

    // The next token; TokenKind::End (on the last line) at the end of the text.
    Token Next();

private:
    void SkipBlanks();
    std::string ReadString();

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};
