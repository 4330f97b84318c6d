/*
 * Checks a text against the JSON grammar by recursive descent and keeps the raw text of the
 * top-level values. The methods share one cursor, at_, which only moves forward: Value picks a
 * method by the next character, and Members and Array call Value again for what they contain. A
 * failure records its reason, and false travels up through the callers to Object, which turns it
 * into a message with the cursor's position.
 */
#include "support/json_object.h"

namespace {

class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text)
    {
    }

    std::optional<JsonObject> Object(std::string* error)
    {
        JsonObject object;
        SkipSpace();
        // Members leaves why_ empty on success, so an empty why_ here means that something follows
        // the closing brace: {"a":1} x gives "text after the object at 8".
        if (!Members(&object) || (SkipSpace(), at_ != text_.size())) {
            if (error != nullptr)
                *error = (why_.empty() ? std::string("text after the object") : why_) + " at "
                    + std::to_string(at_);
            return std::nullopt;
        }
        return object;
    }

private:
    bool Fail(const char* why)
    {
        if (why_.empty())
            why_ = why;
        return false;
    }

    bool More() const { return at_ < text_.size(); }
    // The end reads as '\0', which no caller accepts, so callers can look ahead without a bounds
    // check.
    char Peek() const { return More() ? text_[at_] : '\0'; }

    void SkipSpace()
    {
        while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++at_;
    }

    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++at_;
        return true;
    }

    // An object; its members go into `object` when given (the top level).
    bool Members(JsonObject* object)
    {
        if (!Take('{'))
            return Fail("no object");
        SkipSpace();
        if (Take('}'))
            return true;
        for (;;) {
            SkipSpace();
            const std::size_t nameStart = at_;
            if (!String())
                return false;
            // Drops the two quotes: in {"a": 1} the name runs from 1 up to 4, which leaves
            // substr(2, 1), the a.
            const std::string name(text_.substr(nameStart + 1, at_ - nameStart - 2));
            SkipSpace();
            if (!Take(':'))
                return Fail("no colon");
            SkipSpace();
            const std::size_t valueStart = at_;
            if (!Value())
                return false;
            // Nested objects come with a null pointer and are only checked. A repeated name keeps
            // its last value.
            if (object != nullptr)
                object->members[name] = std::string(text_.substr(valueStart, at_ - valueStart));
            SkipSpace();
            if (Take('}'))
                return true;
            // After a comma the loop demands another member, so a trailing comma fails in String.
            if (!Take(','))
                return Fail("no comma or end of object");
        }
    }

    bool Array()
    {
        // Value has already seen the bracket, so the result needs no check.
        Take('[');
        SkipSpace();
        if (Take(']'))
            return true;
        for (;;) {
            SkipSpace();
            if (!Value())
                return false;
            SkipSpace();
            if (Take(']'))
                return true;
            if (!Take(','))
                return Fail("no comma or end of array");
        }
    }

    bool Value()
    {
        switch (Peek()) {
        case '{':
            return Members(nullptr);
        case '[':
            return Array();
        case '"':
            return String();
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return Number();
        }
    }

    bool Word(std::string_view word)
    {
        // substr stops at the end of the text, so a cut-off word such as tru compares unequal.
        if (text_.substr(at_, word.size()) != word)
            return Fail("no value");
        at_ += word.size();
        return true;
    }

    bool Digits()
    {
        const std::size_t start = at_;
        while (Peek() >= '0' && Peek() <= '9')
            ++at_;
        return at_ > start;
    }

    bool Number()
    {
        Take('-');
        // A leading 0 must be the whole integer part: 0.5 and -0 pass, 01 fails.
        if (Take('0')) {
            if (Peek() >= '0' && Peek() <= '9')
                return Fail("leading zero");
        } else if (!Digits()) {
            return Fail("no value");
        }
        if (Take('.') && !Digits())
            return Fail("no digits after the point");
        if (Take('e') || Take('E')) {
            if (!Take('+'))
                Take('-');
            if (!Digits())
                return Fail("no exponent");
        }
        return true;
    }

    bool String()
    {
        if (!Take('"'))
            return Fail("no string");
        while (More()) {
            // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters
            // where char is signed.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return Fail("control character in a string");
            if (c != '\\')
                continue;
            const char escape = Peek();
            ++at_;
            if (escape == 'u') {
                for (int k = 0; k < 4; ++k, ++at_) {
                    const char h = Peek();
                    if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f')
                            || (h >= 'A' && h <= 'F')))
                        return Fail("bad \\u escape");
                }
            } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
                return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string why_;
};

} // namespace

std::optional<JsonObject> ReadJsonObject(std::string_view text, std::string* error)
{
    return Reader(text).Object(error);
}
