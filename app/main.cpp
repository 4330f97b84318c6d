// nobelune: the program's window.
#include "app/nobelune.xpm"
#include "app/program.h"
#include "system/interrupt_watch.h"
#include "widgetsets/qt/qt_widgetset.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Ctrl-C in the terminal it was started from, and SIGTERM, remove the
    // files a run is making before the process ends.
    HandleInterrupts();
    if (!QtWidgetset::DisplayAvailable()) {
        std::fputs("nobelune: no display to open the window on; nobelune-cli DIGITS computes in a "
                   "terminal.\n",
            stderr);
        return 1;
    }
    // The commands run with the program's own context: the system's clocks,
    // the current working directory, the real allocation and evaluation.
    return RunWindow(std::make_unique<QtWidgetset>(argc, argv, nobelune_xpm), CommandContext {});
}
