// TStrings: a list of lines, told to an observer (a widgetset) as it changes.
#pragma once

#include "vcl/ansi_string.h"

#include <vector>

class TStrings;

// Told about every change of a TStrings, so a widgetset can mirror it.
class TStringsObserver {
public:
    virtual ~TStringsObserver() = default;
    virtual void StringAdded(const TStrings& strings, int index) = 0;
    virtual void StringsCleared(const TStrings& strings) = 0;
};

// A list of lines (a memo's lines, a combo box's items).
class TStrings {
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    // Appends one line; returns its index.
    int Add(const AnsiString& text);
    void Clear();
    int Count() const { return static_cast<int>(lines_.size()); }
    const AnsiString& Strings(int index) const { return lines_.at(static_cast<size_t>(index)); }
    const AnsiString& operator[](int index) const { return Strings(index); }

    void SetObserver(TStringsObserver* observer) { observer_ = observer; }
    // Replaces every line without telling the observer: a widgetset reports
    // what the user typed into its control.
    void ReplaceFromWidgetset(std::vector<AnsiString> lines) { lines_ = std::move(lines); }

private:
    std::vector<AnsiString> lines_;
    TStringsObserver* observer_ = nullptr;
};
