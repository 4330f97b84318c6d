// nobelune.exe: the program's window on Windows.
#include "app/program.h"
#include "app/resources_win32.h"
#include "form/Unit1.h"
#include "platform/win32/win32_widgetset.h"

#include <memory>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Application = new TApplication(std::make_unique<Win32Widgetset>(ProgramIconResource));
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
