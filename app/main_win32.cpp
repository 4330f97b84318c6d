// nobelune.exe: the program's window on Windows.
#include "app/program.h"
#include "app/resources_win32.h"
#include "widgetsets/win32/win32_widgetset.h"

#include <memory>
#include <windows.h>

// The GUI entry point; it ignores its arguments.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return RunWindow(std::make_unique<Win32Widgetset>(ProgramIconResource));
}
