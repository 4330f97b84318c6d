// Inside the system services: the removal of the files watched by
// RemovedOnInterrupt, which the system's own handling of a request to end the
// process calls (interrupt_watch_posix.cpp, interrupt_watch_win32.cpp).
#pragma once

// Removes every watched file and keeps every InterruptPause and Watch of
// other threads waiting from then on, so that no file is made afterwards: the
// process is about to end.
void RemoveWatchedFilesForGood();
