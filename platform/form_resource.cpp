/*
 * Fills a form from a text of nested object blocks and stops with an EReadError, naming the line,
 * at the first thing it does not accept. Lexer cuts the text into tokens on demand, and FormReader
 * holds one token of lookahead while it descends from Read through ReadBody and ReadChild.
 * ReadValue parses whatever follows an equals sign without knowing the property; SetProperty then
 * checks the value against the property and stores it. Child controls are created on the way and
 * handed to the fields listed in the bindings. After a failure the form keeps what was set up to
 * that point.
 */
#include "platform/form_resource.h"

#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <optional>

namespace {

// Symbol is any single character that starts no other token, so the lexer lets a stray character
// through and the parser rejects it where it expects something else.
enum class TokenKind { End, Identifier, Integer, String, Symbol };

// The number is filled in for Integer alone. A String's text has its quotes and character codes
// already resolved, so 'a'#66 arrives as aB.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // identifier, symbol, or the string's bytes
    long long number = 0;
    int line = 1;
};

// Hands out one token for each call of Next and never backs up. It only views the text, so the
// characters must outlive the lexer.
class Lexer {
public:
    explicit Lexer(std::string_view text)
        : text_(text)
    {
    }

    Token Next()
    {
        SkipBlanks();
        Token token;
        token.line = line_;
        // At the end of the text the position no longer moves, so further calls keep returning
        // End. The parser's loops depend on this to notice an unclosed block or list.
        if (pos_ >= text_.size())
            return token;
        char c = text_[pos_];
        // The cast matters where char is signed: bytes above 127 would reach the ctype functions
        // as negative numbers, which they do not accept.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            // Dots belong to the name, so Font.Name arrives as one identifier and the property
            // setters compare it whole.
            while (pos_ < text_.size()
                && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'
                    || text_[pos_] == '.'))
                ++pos_;
            token.kind = TokenKind::Identifier;
            token.text = std::string(text_.substr(start, pos_ - start));
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            // The first character is taken without a digit test because it may be the minus sign.
            // A lone minus then fails in from_chars for want of digits, while 12ab yields the
            // Integer 12 followed by the Identifier ab.
            size_t start = pos_++;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            token.kind = TokenKind::Integer;
            token.text = std::string(text_.substr(start, pos_ - start));
            auto [end, error] = std::from_chars(
                token.text.data(), token.text.data() + token.text.size(), token.number);
            // A number too large for long long also ends here, since from_chars reports it as out
            // of range.
            if (error != std::errc() || end != token.text.data() + token.text.size())
                Fail(token.line, "bad number '" + token.text + "'");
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

    // Being noreturn, it can end a function that has to return a value, as Wrong and the value
    // converters rely on.
    [[noreturn]] static void Fail(int line, const std::string& what)
    {
        throw EReadError(
            AnsiString("Form description, line " + std::to_string(line) + ": " + what));
    }

private:
    void SkipBlanks()
    {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // This is the only place that counts lines. It is enough because no token can contain
            // a line break: a string fails on one, and a comment stops just before it so that this
            // loop still sees it.
            if (c == '\n')
                ++line_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    // A run of quoted pieces and #codes, as in 'ab'#39'cd'.
    std::string ReadString()
    {
        std::string bytes;
        while (pos_ < text_.size()) {
            if (text_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    // Failing at the line break reports the line where the quote was left open,
                    // instead of swallowing the text up to the next quote.
                    if (pos_ >= text_.size() || text_[pos_] == '\n')
                        Fail(line_, "unterminated string");
                    if (text_[pos_] == '\'') {
                        // A doubled quote stands for one quote character and must be tested before
                        // the closing quote: 'it''s' gives it's, where closing first would lose
                        // the quote.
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
                // Each code adds exactly one byte, so #13#10 adds CR and then LF. A # without
                // digits gives from_chars an empty range and fails, and so does #256, which does
                // not fit in a byte.
                size_t start = ++pos_;
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                    ++pos_;
                int code = 0;
                auto [end, error]
                    = std::from_chars(text_.data() + start, text_.data() + pos_, code);
                if (error != std::errc() || end == text_.data() + start || code > 255)
                    Fail(line_, "bad character code");
                bytes += static_cast<char>(code);
            } else {
                break;
            }
        }
        return bytes;
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};

// One property value as written.
struct Value {
    TokenKind kind = TokenKind::End; // Identifier, Integer, String; Symbol for a list or set
    std::string text;
    long long number = 0;
    std::vector<std::string> strings; // a list of strings, or a set's names
    int line = 0;
};

} // namespace

// A recursive descent parser in which token_ is the first token not yet consumed. Each reading
// method starts with token_ on its first token and leaves it just past its last. An object serves
// for one Read, because the lexer cannot be rewound.
class FormReader {
public:
    FormReader(TForm& form, std::string_view text, const FormBindings& bindings)
        : form_(form)
        , lexer_(text)
        , bindings_(bindings)
    {
        // Loads the first token, which the body may do because every member is initialised by now.
        // A malformed first token therefore throws from the constructor.
        Advance();
    }

    void Read()
    {
        ExpectIdentifier("object");
        std::string name = TakeIdentifier();
        ExpectSymbol(":");
        // The line is saved before the name is taken, since taking it moves token_ on, perhaps to
        // a later line. ReadBody and ReadChild save their lines for the same reason.
        int classLine = token_.line;
        std::string className = TakeIdentifier();
        if (className != bindings_.className_)
            Lexer::Fail(
                classLine, "the form is a " + className + ", not a " + bindings_.className_);
        form_.Name = AnsiString(name);
        ReadBody(form_, name);
        if (token_.kind != TokenKind::End)
            Lexer::Fail(token_.line, "text after the form's end");

        // ReadChild records in bound_ each name it has stored. A field whose control is absent
        // from the description stops the reading here, rather than staying unset until its first
        // use.
        for (const auto& field : bindings_.fields_)
            if (!bound_.contains(field.name))
                Lexer::Fail(token_.line, "no control for the field " + field.name);
    }

private:
    void Advance() { token_ = lexer_.Next(); }

    bool IsIdentifier(const char* word) const
    {
        return token_.kind == TokenKind::Identifier && token_.text == word;
    }

    void ExpectIdentifier(const char* word)
    {
        if (!IsIdentifier(word))
            Lexer::Fail(token_.line, std::string("'") + word + "' expected");
        Advance();
    }

    void ExpectSymbol(const char* symbol)
    {
        if (token_.kind != TokenKind::Symbol || token_.text != symbol)
            Lexer::Fail(token_.line, std::string("'") + symbol + "' expected");
        Advance();
    }

    std::string TakeIdentifier()
    {
        if (token_.kind != TokenKind::Identifier)
            Lexer::Fail(token_.line, "name expected");
        std::string text = token_.text;
        Advance();
        return text;
    }

    // Properties, then child objects, then "end".
    void ReadBody(TControl& control, const std::string& name)
    {
        // The words end and object are tested before a property name is taken, so neither can name
        // a property. The End test inside the loop is what stops it when the closing word is
        // missing.
        while (!IsIdentifier("end")) {
            if (token_.kind == TokenKind::End)
                Lexer::Fail(token_.line, "'end' of " + name + " expected");
            if (IsIdentifier("object")) {
                ReadChild();
                continue;
            }
            int line = token_.line;
            std::string property = TakeIdentifier();
            ExpectSymbol("=");
            Value value = ReadValue();
            // Errors about the value's type or range should point at the property's own line, even
            // if the value starts on a later one, so the line ReadValue noted is replaced.
            value.line = line;
            SetProperty(control, name, property, value);
        }
        Advance();
    }

    void ReadChild()
    {
        Advance(); // object
        int line = token_.line;
        std::string name = TakeIdentifier();
        ExpectSymbol(":");
        std::string className = TakeIdentifier();
        // The raw pointer has an owner at once: the TComponent constructor enters the control in
        // the form's component list. If a later step throws, the control is still deleted together
        // with the form.
        TControl* control = nullptr;
        if (className == "TButton")
            control = new TButton(&form_);
        else if (className == "TLabel")
            control = new TLabel(&form_);
        else if (className == "TMemo")
            control = new TMemo(&form_);
        else if (className == "TComboBox")
            control = new TComboBox(&form_);
        else
            Lexer::Fail(line, "unknown class " + className);
        control->Name = AnsiString(name);
        // The form is the Parent at any depth of nesting, so an object written inside another one
        // is also placed directly on the form.
        control->Parent = &form_;
        form_.Controls.push_back(control);
        ReadBody(*control, name);

        // Runs after the control's body, so a field receives a control whose properties are
        // already set. A control that no field names is simply left to the form.
        for (const auto& field : bindings_.fields_) {
            if (field.name != name)
                continue;
            // A false result means that the field's type does not fit the class created above, and
            // the description is refused.
            if (!field.store(control))
                Lexer::Fail(line, "the field " + name + " is not a " + className);
            bound_[name] = true;
        }
    }

    // Parses by shape alone. A list comes back as Symbol with the text "()" and a set with "[]",
    // the marks by which List and the Font.Style check tell them apart.
    Value ReadValue()
    {
        Value value;
        value.line = token_.line;
        if (token_.kind == TokenKind::Integer || token_.kind == TokenKind::Identifier) {
            value.kind = token_.kind;
            value.text = token_.text;
            value.number = token_.number;
            Advance();
        } else if (token_.kind == TokenKind::String) {
            value.kind = TokenKind::String;
            value.text = token_.text;
            Advance();
            // Joins pieces of a long string, so 'ab' + 'cd' becomes abcd. Inside a list the plus
            // sign decides the count: ('a' 'b') holds two strings, ('a' + 'b') holds one.
            while (token_.kind == TokenKind::Symbol && token_.text == "+") {
                Advance();
                if (token_.kind != TokenKind::String)
                    Lexer::Fail(token_.line, "string expected after +");
                value.text += token_.text;
                Advance();
            }
        } else if (token_.kind == TokenKind::Symbol && (token_.text == "(" || token_.text == "[")) {
            bool list = token_.text == "(";
            value.kind = TokenKind::Symbol;
            value.text = list ? "()" : "[]";
            Advance();
            const char* close = list ? ")" : "]";
            // An unclosed list or set cannot loop forever: at End, ReadValue fails with "value
            // expected" and TakeIdentifier with "name expected".
            while (!(token_.kind == TokenKind::Symbol && token_.text == close)) {
                if (list) {
                    // The recursive call gives list items the same joining with plus. It would
                    // also accept numbers and nested lists, hence the check on the kind that
                    // follows.
                    Value item = ReadValue();
                    if (item.kind != TokenKind::String)
                        Lexer::Fail(item.line, "string expected in list");
                    value.strings.push_back(item.text);
                } else {
                    value.strings.push_back(TakeIdentifier());
                    // The comma is skipped if present but not demanded, so [a, b] and [a b] give
                    // the same two names.
                    if (token_.kind == TokenKind::Symbol && token_.text == ",")
                        Advance();
                }
            }
            Advance();
        } else {
            Lexer::Fail(token_.line, "value expected");
        }
        return value;
    }

    [[noreturn]] static void Wrong(
        const Value& value, const std::string& owner, const std::string& property)
    {
        Lexer::Fail(value.line, "invalid value for " + owner + "." + property);
    }

    static int Integer(const Value& value, const std::string& owner, const std::string& property)
    {
        // The range is checked while the number is still a long long, so the cast below cannot cut
        // it: 1000000 passes and 1000001 is refused.
        if (value.kind != TokenKind::Integer || value.number < -1000000 || value.number > 1000000)
            Wrong(value, owner, property);
        return static_cast<int>(value.number);
    }

    static bool Boolean(const Value& value, const std::string& owner, const std::string& property)
    {
        if (value.kind == TokenKind::Identifier && value.text == "True")
            return true;
        if (value.kind == TokenKind::Identifier && value.text == "False")
            return false;
        Wrong(value, owner, property);
    }

    static AnsiString String(
        const Value& value, const std::string& owner, const std::string& property)
    {
        if (value.kind != TokenKind::String)
            Wrong(value, owner, property);
        return AnsiString(value.text);
    }

    static std::vector<std::string> List(
        const Value& value, const std::string& owner, const std::string& property)
    {
        if (value.kind != TokenKind::Symbol || value.text != "()")
            Wrong(value, owner, property);
        return value.strings;
    }

    // Looks the identifier up by exact, case-sensitive spelling. Callers must write E out, because
    // it cannot be deduced from the nested braces. A new constant becomes readable once it is
    // added to the caller's table.
    template <class E>
    static E Enum(const Value& value, const std::string& owner, const std::string& property,
        std::initializer_list<std::pair<const char*, E>> names)
    {
        if (value.kind == TokenKind::Identifier)
            for (const auto& [text, e] : names)
                if (value.text == text)
                    return e;
        Wrong(value, owner, property);
    }

    static TColor Colour(const Value& value, const std::string& owner, const std::string& property)
    {
        return Enum<TColor>(value, owner, property,
            { { "clBtnFace", TColor::clBtnFace }, { "clWindow", TColor::clWindow },
                { "clWindowText", TColor::clWindowText } });
    }

    TNotifyEvent Handler(const Value& value, const std::string& owner, const std::string& property)
    {
        if (value.kind != TokenKind::Identifier)
            Wrong(value, owner, property);
        // Only methods listed in the bindings can be named as handlers. An unknown name fails
        // while the form is being read, not when the event occurs.
        for (const auto& method : bindings_.methods_)
            if (method.name == value.text)
                return method.handler;
        Lexer::Fail(value.line, "no handler " + value.text + " for " + owner + "." + property);
    }

    void SetProperty(TControl& control, const std::string& owner, const std::string& property,
        const Value& value)
    {
        // Properties common to all controls are tried first, the form included, and then those of
        // the control's class. A TLabel has none of its own, so any other name is reported as
        // unknown.
        if (SetControlProperty(control, owner, property, value))
            return;
        bool known = false;
        if (auto* form = dynamic_cast<TForm*>(&control))
            known = SetFormProperty(*form, owner, property, value);
        else if (auto* button = dynamic_cast<TButton*>(&control)) {
            if (property == "OnClick") {
                button->OnClick = Handler(value, owner, property);
                known = true;
            }
        } else if (auto* memo = dynamic_cast<TMemo*>(&control)) {
            known = SetMemoProperty(*memo, owner, property, value);
        } else if (auto* box = dynamic_cast<TComboBox*>(&control)) {
            known = SetComboBoxProperty(*box, owner, property, value);
        }
        if (!known)
            Lexer::Fail(value.line, "unknown property " + owner + "." + property);
    }

    // Returns false only for a name it does not know; a bad value for a known name throws. Setting
    // a Font property leaves ParentFont alone, and EffectiveFont skips a control's own font while
    // that is true, so the description must also say ParentFont = False for the font to show.
    static bool SetControlProperty(TControl& control, const std::string& owner,
        const std::string& property, const Value& value)
    {
        if (property == "Left")
            control.Left = Integer(value, owner, property);
        else if (property == "Top")
            control.Top = Integer(value, owner, property);
        else if (property == "Width")
            control.Width = Integer(value, owner, property);
        else if (property == "Height")
            control.Height = Integer(value, owner, property);
        else if (property == "Caption")
            control.Caption = String(value, owner, property);
        else if (property == "TabOrder")
            control.TabOrder = Integer(value, owner, property);
        else if (property == "Visible")
            control.Visible = Boolean(value, owner, property);
        else if (property == "ParentFont")
            control.ParentFont = Boolean(value, owner, property);
        else if (property == "Color")
            control.Color = Colour(value, owner, property);
        else if (property == "Font.Name")
            control.Font.Name = String(value, owner, property);
        else if (property == "Font.Height")
            control.Font.Height = Integer(value, owner, property);
        else if (property == "Font.Color")
            control.Font.Color = Colour(value, owner, property);
        else if (property == "Font.Charset")
            control.Font.Charset = Enum<TFontCharset>(value, owner, property,
                { { "DEFAULT_CHARSET", DEFAULT_CHARSET },
                    { "SHIFTJIS_CHARSET", SHIFTJIS_CHARSET } });
        else if (property == "Font.Style") {
            // Plain text only: bold, italic and the rest are not drawn.
            if (value.kind != TokenKind::Symbol || value.text != "[]" || !value.strings.empty())
                Wrong(value, owner, property);
        } else {
            return false;
        }
        return true;
    }

    // Not static like its memo and combo box counterparts, because Handler searches the bindings.
    // OnCreate is only stored here; TForm::AfterConstruction runs it.
    bool SetFormProperty(
        TForm& form, const std::string& owner, const std::string& property, const Value& value)
    {
        if (property == "ClientWidth")
            form.ClientWidth = Integer(value, owner, property);
        else if (property == "ClientHeight")
            form.ClientHeight = Integer(value, owner, property);
        else if (property == "PixelsPerInch")
            form.PixelsPerInch = Integer(value, owner, property);
        else if (property == "TextHeight")
            form.TextHeight = Integer(value, owner, property);
        else if (property == "OnCreate")
            form.OnCreate = Handler(value, owner, property);
        else if (property == "OldCreateOrder") {
            // OnCreate always runs once the constructor has finished.
            if (Boolean(value, owner, property))
                Wrong(value, owner, property);
        } else {
            return false;
        }
        return true;
    }

    static bool SetMemoProperty(
        TMemo& memo, const std::string& owner, const std::string& property, const Value& value)
    {
        // Lines are appended to those already there, so writing the property twice adds up instead
        // of replacing.
        if (property == "Lines.Strings") {
            for (const std::string& line : List(value, owner, property))
                memo.Lines->Add(AnsiString(line));
        } else if (property == "WordWrap") {
            memo.WordWrap = Boolean(value, owner, property);
        } else if (property == "ReadOnly") {
            memo.ReadOnly = Boolean(value, owner, property);
        } else if (property == "ScrollBars") {
            memo.ScrollBars = Enum<TScrollStyle>(value, owner, property,
                { { "ssNone", TScrollStyle::ssNone },
                    { "ssHorizontal", TScrollStyle::ssHorizontal },
                    { "ssVertical", TScrollStyle::ssVertical },
                    { "ssBoth", TScrollStyle::ssBoth } });
        } else {
            return false;
        }
        return true;
    }

    static bool SetComboBoxProperty(
        TComboBox& box, const std::string& owner, const std::string& property, const Value& value)
    {
        // Order in the description matters: ItemIndex is checked against the items present at that
        // moment. With three items read, ItemIndex = 1 selects the second; placed before
        // Items.Strings, the same line leaves -1.
        if (property == "Items.Strings") {
            for (const std::string& item : List(value, owner, property))
                box.Items->Add(AnsiString(item));
        } else if (property == "ItemHeight") {
            box.ItemHeight = Integer(value, owner, property);
        } else if (property == "DropDownCount") {
            box.DropDownCount = Integer(value, owner, property);
        } else if (property == "Sorted") {
            box.Sorted = Boolean(value, owner, property);
        } else if (property == "Text") {
            box.Text = String(value, owner, property);
        } else if (property == "ItemIndex") {
            box.ItemIndex = Integer(value, owner, property);
        } else if (property == "Style") {
            box.Style = Enum<TComboBoxStyle>(value, owner, property,
                { { "csDropDown", TComboBoxStyle::csDropDown },
                    { "csDropDownList", TComboBoxStyle::csDropDownList } });
        } else {
            return false;
        }
        return true;
    }

    TForm& form_;
    Lexer lexer_;
    const FormBindings& bindings_;
    Token token_;
    // Names of the children that were stored in a field. Only the presence of a key counts.
    std::map<std::string, bool> bound_;
};

// The reader lives for this one call, so the text and the bindings need not outlast it.
void ReadFormResource(TForm& form, std::string_view description, const FormBindings& bindings)
{
    FormReader(form, description, bindings).Read();
}
