/*
 * Gives the application object its identity and runs the window from creation to teardown, with
 * startup and the message loop under one exception handler.
 */
#include "app/program.h"

#include "form/Unit1.h"
#include "form/command_texts.h"
#include "vcl/widgetset.h"

#include <utility>

void SetProgramIdentity(TApplication& application)
{
    application.Title = BoxCaption;
    application.ProgramName = "nobelune";
    application.MessageFont.Name = MessageFontName;
    application.MessageFont.Height = -12;
    application.MessageFont.Charset = SHIFTJIS_CHARSET;
}

int RunWindow(std::unique_ptr<Widgetset> widgetset, CommandContext context)
{
    Application = new TApplication(std::move(widgetset));
    SetProgramIdentity(*Application);
    try {
        Application->Initialize();
        Application->CreateForm(&Form1, std::move(context));
        Application->Run();
    } catch (const Exception& exception) {
        // Showing the message needs the application object, so this comes before the delete, which
        // both paths then reach.
        Application->ShowException(exception);
    }
    delete Application;
    Application = nullptr;
    Form1 = nullptr;
    return 0;
}
