// Application and Form1 on the console widgetset, created exactly as the
// entry point creates them (so FormCreate has run when the constructor
// returns), the form with the context it is given, and deleted again by the
// destructor. For nobelune-cli and tests:
//
//     std::ostringstream out, err;
//     ConsoleSession session(out, err, CommandContext {});  // the program's context
//     session.Form().ComboBox1->ItemIndex = 0;  // select "   10000"
//     session.Form().Button1Click(nullptr);     // or session.Click(Form1->Button1)
//     session.DisplayLines();                   // Memo1's lines, Shift-JIS
//     session.Boxes();                          // {Text, Caption, Flags} of each box
//     session.Form().LastCalculation();         // how the click ended
//
// Only one session may exist at a time (it sets the globals Application and
// Form1, and clears them at the end).
#pragma once

#include "form/Unit1.h"
#include "form/command_context.h"
#include "widgetsets/console/console_widgetset.h"

#include <iosfwd>
#include <memory>
#include <sstream>
#include <vector>

class ConsoleSession {
public:
    // The form with `context` on `widgetset` (a test may pass a subclass with
    // hooks of its own).
    ConsoleSession(std::unique_ptr<ConsoleWidgetset> widgetset, CommandContext context);
    // Output and error lines go to `out` and `err`.
    ConsoleSession(std::ostream& out, std::ostream& err, CommandContext context);
    // Output and error lines are kept in the session (Output(), Errors()).
    explicit ConsoleSession(CommandContext context);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    TForm1& Form() const { return *Form1; }
    ConsoleWidgetset& Console() const { return *widgetset_; }

    // A user's click on `button`: its OnClick, with an Exception shown by the
    // application's default handling as in the window.
    void Click(TButton* button);

    // The display (Memo1), line by line, as Shift-JIS bytes.
    std::vector<AnsiString> DisplayLines() const;
    // The boxes shown so far, oldest first.
    const std::vector<ShownBox>& Boxes() const { return widgetset_->Boxes(); }

    // What went to the output and error streams (UTF-8), for the session
    // made without streams; empty otherwise.
    std::string Output() const { return ownOut_.str(); }
    std::string Errors() const { return ownErr_.str(); }

private:
    std::ostringstream ownOut_;
    std::ostringstream ownErr_;
    ConsoleWidgetset* widgetset_ = nullptr;
};
