// The three standard descriptors of a program started with one of them
// closed ("nobelune-cli 10000 >&-").
#pragma once

// On POSIX, opens /dev/null read-only on each of descriptors 0, 1 and 2 that
// is not open, before the program opens anything: the next file it opens
// would otherwise get that number, and the output meant for the terminal
// would go into it. A write to standard output or error then fails, as it
// should: the lines had nowhere to go. On Windows a missing standard handle
// is never given to a file; nothing happens. Call it first thing in main.
void KeepStandardDescriptorsApart();
