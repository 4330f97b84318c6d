/*
 * Runs the form without a window: every constructor ends in the one taking a widgetset, which sets
 * the globals that clicks and display reads then go through.
 */
#include "app/console_session.h"

#include "app/program.h"

#include <utility>

ConsoleSession::ConsoleSession(std::unique_ptr<ConsoleWidgetset> widgetset, CommandContext context)
    : widgetset_(widgetset.get())
{
    // The move empties the parameter, so widgetset_ took its plain pointer earlier, in the
    // initializer list; it does not own the widgetset.
    Application = new TApplication(std::move(widgetset));
    SetProgramIdentity(*Application);
    Application->Initialize();
    Application->CreateForm(&Form1, std::move(context));
}

ConsoleSession::ConsoleSession(std::ostream& out, std::ostream& err, CommandContext context)
    : ConsoleSession(std::make_unique<ConsoleWidgetset>(out, err), std::move(context))
{
}

ConsoleSession::ConsoleSession(CommandContext context)
    : ConsoleSession(ownOut_, ownErr_, std::move(context))
{
}

ConsoleSession::~ConsoleSession()
{
    delete Application;
    Application = nullptr;
    Form1 = nullptr;
}

void ConsoleSession::Click(TButton* button)
{
    Application->HandleEvent([button] { button->Click(); });
}

std::vector<AnsiString> ConsoleSession::DisplayLines() const
{
    std::vector<AnsiString> lines;
    for (int i = 0; i < Form1->Memo1->Lines->Count(); ++i)
        lines.push_back(Form1->Memo1->Lines->Strings(i));
    return lines;
}
