#include "app/program.h"

#include "form/Unit1.h"
#include "form/command_texts.h"
#include "vcl/widgetset.h"

void SetProgramIdentity(TApplication& application)
{
    application.Title = BoxCaption;
    application.ProgramName = "nobelune";
    // The desktop's Japanese message font.
    application.MessageFont.Name = "ＭＳ Ｐゴシック";
    application.MessageFont.Height = -12;
    application.MessageFont.Charset = SHIFTJIS_CHARSET;
}

int RunWindow(std::unique_ptr<Widgetset> widgetset)
{
    Application = new TApplication(std::move(widgetset));
    SetProgramIdentity(*Application);
    try {
        Application->Initialize();
        Application->CreateForm(&Form1);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    }
    delete Application;
    Application = nullptr;
    Form1 = nullptr;
    return 0;
}
