// One property of a form description as the reader parsed it, and the
// conversions the control classes' property tables apply to it. A conversion
// raises EReadError, naming the line and the property, when the value is not
// of the kind the property takes.
#pragma once

#include "vcl/vcl.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A description that cannot be read: the message names the line and the
// property or object that is wrong.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// Raises EReadError for `what` at `line` of a description.
[[noreturn]] void FailFormRead(int line, const std::string& what);

// A value as written: a name (True, clWindow, a handler's name), a number,
// a string (pieces joined with + already joined), a list of strings ( ) or a
// set of names [ ].
enum class ValueKind { Name, Integer, String, List, Set };

struct PropertyValue {
    ValueKind kind = ValueKind::Name;
    std::string text; // the name, or the string's bytes
    long long number = 0;
    std::vector<std::string> items; // a list's strings, a set's names
    int line = 0;
};

// The handler bound to a name in the form's class, or null.
using HandlerLookup = std::function<const TNotifyEvent*(std::string_view name)>;

// `owner`.`property` = `value`, being applied to a control.
class PropertyAssignment {
public:
    PropertyAssignment(const std::string& owner, const std::string& property,
        const PropertyValue& value, const HandlerLookup& handlers)
        : owner_(owner)
        , property_(property)
        , value_(value)
        , handlers_(handlers)
    {
    }

    const std::string& Property() const { return property_; }
    const PropertyValue& Value() const { return value_; }

    // A number within +-1,000,000.
    int Integer() const;
    // True or False.
    bool Boolean() const;
    AnsiString String() const;
    const std::vector<std::string>& List() const;
    // One of `names`.
    template <class E> E Enum(std::initializer_list<std::pair<const char*, E>> names) const
    {
        if (value_.kind == ValueKind::Name)
            for (const auto& [text, e] : names)
                if (value_.text == text)
                    return e;
        Wrong();
    }
    TColor Colour() const;
    // The form's handler of that name.
    TNotifyEvent Handler() const;

    [[noreturn]] void Wrong() const;
    [[noreturn]] void Unknown() const;

private:
    const std::string& owner_;
    const std::string& property_;
    const PropertyValue& value_;
    const HandlerLookup& handlers_;
};
