// Who the program is to the class library: the title that captions its boxes,
// its name on the desktop and the font of its boxes. Every entry point sets
// them on its application object before Initialize.
#pragma once

#include "platform/vcl/vcl.h"

void SetProgramIdentity(TApplication& application);
