/*
 * Each conversion checks the parsed value's kind first and ends in Wrong() on a mismatch, so a
 * caller only gets a usable result. Wrong(), Unknown() and a failed handler lookup all leave
 * through FailFormRead, which throws.
 */
#include "vcl/property_value.h"

void FailFormRead(int line, const std::string& what)
{
    throw EReadError(AnsiString("Form description, line " + std::to_string(line) + ": " + what));
}

int PropertyAssignment::Integer() const
{
    // The range is tested on the long long, before the cast: 1000000 passes, 1000001 fails, and
    // narrowing to int cannot change the number.
    if (value_.kind != ValueKind::Integer || value_.number < -1000000 || value_.number > 1000000)
        Wrong();
    return static_cast<int>(value_.number);
}

bool PropertyAssignment::Boolean() const
{
    return Enum<bool>({ { "True", true }, { "False", false } });
}

AnsiString PropertyAssignment::String() const
{
    if (value_.kind != ValueKind::String)
        Wrong();
    return AnsiString(value_.text);
}

const std::vector<std::string>& PropertyAssignment::List() const
{
    // A set fills items too, but is refused here.
    if (value_.kind != ValueKind::List)
        Wrong();
    return value_.items;
}

TColor PropertyAssignment::Colour() const
{
    return Enum<TColor>({ { "clBtnFace", TColor::clBtnFace }, { "clWindow", TColor::clWindow },
        { "clWindowText", TColor::clWindowText } });
}

TNotifyEvent PropertyAssignment::Handler() const
{
    if (value_.kind != ValueKind::Name)
        Wrong();
    if (const TNotifyEvent* handler = handlers_(value_.text))
        return *handler;
    FailFormRead(value_.line, "no handler " + value_.text + " for " + owner_ + "." + property_);
}

void PropertyAssignment::Wrong() const
{
    FailFormRead(value_.line, "invalid value for " + owner_ + "." + property_);
}

void PropertyAssignment::Unknown() const
{
    FailFormRead(value_.line, "unknown property " + owner_ + "." + property_);
}
