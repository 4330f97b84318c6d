#include "vcl/string_list.h"

#include <string>

int TStrings::Add(const AnsiString& text)
{
    lines_.push_back(text);
    int index = Count() - 1;
    if (observer_)
        observer_->StringAdded(*this, index);
    return index;
}

void TStrings::Clear()
{
    lines_.clear();
    if (observer_)
        observer_->StringsCleared(*this);
}

AnsiString TStrings::Text() const
{
    std::string text;
    for (const AnsiString& line : lines_) {
        text += line.Bytes();
        text += "\r\n";
    }
    return AnsiString(std::move(text));
}
