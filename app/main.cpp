// nobelune: the program's window.
#include "form/Unit1.h"
#include "app/nobelune.xpm"
#include "app/program.h"
#include "platform/qt/qt_widgetset.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (!QtWidgetset::DisplayAvailable()) {
        std::fputs("nobelune: no display to open the window on; nobelune-cli DIGITS computes in a "
                   "terminal.\n",
            stderr);
        return 1;
    }
    Application = new TApplication(std::make_unique<QtWidgetset>(argc, argv, nobelune_xpm));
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
