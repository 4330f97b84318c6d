// Who the program is to the class library: the title that captions its boxes,
// its name on the desktop and the font of its boxes. Every entry point sets
// them on its application object before Initialize.
#pragma once

#include "form/command_context.h"
#include "vcl/vcl.h"

#include <memory>

class Widgetset;

void SetProgramIdentity(TApplication& application);

// The window's entry point on `widgetset`: the application object with the
// program's identity, the form with `context`, the message loop until the
// window is closed. An Exception that escapes them is shown; the status is 0
// either way.
int RunWindow(std::unique_ptr<Widgetset> widgetset, CommandContext context);
