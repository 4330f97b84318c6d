/*
 * Turns the tokens into a tree of objects by recursive descent with one token of lookahead. token_
 * holds the next token not yet consumed, and each reading method leaves it just past what it read.
 * The first unexpected token ends the parse through FailFormRead, so no partial description is
 * returned. Only the grammar is checked here, not whether a class or property exists.
 */
#include "vcl/form_parser.h"

#include "vcl/form_lexer.h"

namespace {

class FormParser {
public:
    explicit FormParser(std::string_view text)
        : lexer_(text)
    {
        // Loads the first token, which the other methods expect to find in token_.
        Advance();
    }

    FormDescription Parse()
    {
        FormDescription description;
        ExpectIdentifier("object");
        description.form = ReadObject();
        // Only one top-level object is allowed; a second one fails here.
        if (token_.kind != TokenKind::End)
            FailFormRead(token_.line, "text after the form's end");
        description.lastLine = token_.line;
        return description;
    }

private:
    void Advance() { token_ = lexer_.Next(); }

    bool IsIdentifier(const char* word) const { return token_.Is(TokenKind::Identifier, word); }
    bool IsSymbol(const char* symbol) const { return token_.Is(TokenKind::Symbol, symbol); }

    void ExpectIdentifier(const char* word)
    {
        if (!IsIdentifier(word))
            FailFormRead(token_.line, std::string("'") + word + "' expected");
        Advance();
    }

    void ExpectSymbol(const char* symbol)
    {
        if (!IsSymbol(symbol))
            FailFormRead(token_.line, std::string("'") + symbol + "' expected");
        Advance();
    }

    std::string TakeIdentifier()
    {
        if (token_.kind != TokenKind::Identifier)
            FailFormRead(token_.line, "name expected");
        // Copied first, since Advance overwrites token_.
        std::string text = token_.text;
        Advance();
        return text;
    }

    // After "object": name: class, properties, child objects, "end".
    ObjectDescription ReadObject()
    {
        ObjectDescription object;
        object.line = token_.line;
        object.name = TakeIdentifier();
        ExpectSymbol(":");
        object.className = TakeIdentifier();
        // Properties and child objects may be mixed in the text, but they land in separate lists,
        // so their order relative to each other is not kept.
        while (!IsIdentifier("end")) {
            // Without this check the end of the text would fail with just "name expected"; this
            // names the unclosed object.
            if (token_.kind == TokenKind::End)
                FailFormRead(token_.line, "'end' of " + object.name + " expected");
            if (IsIdentifier("object")) {
                Advance();
                object.children.push_back(ReadObject());
                continue;
            }
            PropertyDescription property;
            const int line = token_.line;
            property.name = TakeIdentifier();
            ExpectSymbol("=");
            property.value = ReadValue();
            // Replaces the value's own line: when a value starts on the line below its name,
            // errors point to the name.
            property.value.line = line;
            object.properties.push_back(std::move(property));
        }
        Advance();
        return object;
    }

    PropertyValue ReadValue()
    {
        PropertyValue value;
        value.line = token_.line;
        if (token_.kind == TokenKind::Integer) {
            value.kind = ValueKind::Integer;
            value.text = token_.text;
            value.number = token_.number;
            Advance();
        } else if (token_.kind == TokenKind::Identifier) {
            value.kind = ValueKind::Name;
            value.text = token_.text;
            Advance();
        } else if (token_.kind == TokenKind::String) {
            value.kind = ValueKind::String;
            value.text = token_.text;
            Advance();
            // Joining works on tokens, so the pieces may stand on different lines: 'ab' + 'cd'
            // becomes abcd.
            while (IsSymbol("+")) {
                Advance();
                if (token_.kind != TokenKind::String)
                    FailFormRead(token_.line, "string expected after +");
                value.text += token_.text;
                Advance();
            }
        } else if (IsSymbol("(")) {
            value.kind = ValueKind::List;
            Advance();
            // Items have no separators: ( 'a' + 'b' 'c' ) gives two, ab and c. If the parenthesis
            // is never closed, ReadValue fails at the end of the text.
            while (!IsSymbol(")")) {
                PropertyValue item = ReadValue();
                if (item.kind != ValueKind::String)
                    FailFormRead(item.line, "string expected in list");
                value.items.push_back(std::move(item.text));
            }
            Advance();
        } else if (IsSymbol("[")) {
            value.kind = ValueKind::Set;
            Advance();
            while (!IsSymbol("]")) {
                value.items.push_back(TakeIdentifier());
                // The comma is optional, so [a, b] and [a b] give the same two names.
                if (IsSymbol(","))
                    Advance();
            }
            Advance();
        } else {
            FailFormRead(token_.line, "value expected");
        }
        return value;
    }

    FormLexer lexer_;
    Token token_;
};

} // namespace

FormDescription ParseFormDescription(std::string_view text)
{
    return FormParser(text).Parse();
}
