// nobelune.exe: the program's window on Windows.
#include "app/program.h"
#include "app/resources_win32.h"
#include "widgetsets/win32/win32_widgetset.h"

#include <memory>
#include <windows.h>

// The GUI entry point; it ignores its arguments.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The commands run with the program's own context: the system's clocks,
    // the current working directory, the real allocation and evaluation.
    return RunWindow(std::make_unique<Win32Widgetset>(ProgramIconResource), CommandContext {});
}
