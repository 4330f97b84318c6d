// Resource ids of the Windows executables (shared by the resource script and
// the code).
#pragma once

#define ProgramIconResource 1
