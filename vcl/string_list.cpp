/*
 * Each change is made before the observer is told, so it can already read the new line.
 */
#include "vcl/string_list.h"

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
