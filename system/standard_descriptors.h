// The three standard descriptors of a program started with one of them
// closed ("nobelune-cli 10000 >&-"), and the signals that a write can raise.
#pragma once

// On POSIX, opens /dev/null read-only on each of descriptors 0, 1 and 2 that
// is not open, before the program opens anything: the next file it opens
// would otherwise get that number, and the output meant for the terminal
// would go into it. A write to standard output or error then fails, as it
// should: the lines had nowhere to go. On Windows a missing standard handle
// is never given to a file; nothing happens. Call it first thing in main.
void KeepStandardDescriptorsApart();

// On POSIX, makes the two signals a write can raise into failures of that
// write: SIGPIPE (the reader of a pipe went away: "nobelune-cli 10000 | head
// -c 1") and SIGXFSZ (a file grew past the file-size limit, ulimit -f). The
// write then fails with EPIPE or EFBIG, and the program reports it as any
// failed write and cleans up, instead of ending in the middle of a step. The
// setting passes to programs it starts; it starts none. Windows has neither
// signal; nothing happens. Call it first thing in main.
void TakeWriteSignalsAsErrors();
