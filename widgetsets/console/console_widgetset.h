// The form on a terminal: no window. Every line added to a memo after the
// form was created is written to the output stream as UTF-8, one line each,
// as soon as it is added. A message box writes its text as one UTF-8 line,
// to the error stream when it carries a warning or error icon and to the
// output stream otherwise, and returns IDOK at once. Everything shown is also
// recorded, so tests can read it back as Shift-JIS bytes.
//
// Run() returns at once: there is no input to wait for.
#pragma once

#include "vcl/widgetset.h"

#include <iosfwd>
#include <vector>

struct ShownBox {
    AnsiString Text;
    AnsiString Caption;
    int Flags = 0;
};

class ConsoleWidgetset : public Widgetset {
public:
    ConsoleWidgetset(std::ostream& out, std::ostream& err);

    void CreatePeers(TForm& form) override;
    void Run(TForm& mainForm) override;
    int MessageBox(const AnsiString& text, const AnsiString& caption, int flags) override;

    // The boxes shown so far, oldest first.
    const std::vector<ShownBox>& Boxes() const { return boxes_; }
    void ClearBoxes() { boxes_.clear(); }

    // Writes one Shift-JIS line to the output stream as UTF-8.
    void WriteLine(const AnsiString& text);

private:
    std::ostream& out_;
    std::ostream& err_;
    std::vector<ShownBox> boxes_;
};
