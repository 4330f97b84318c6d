// Puts a whole table into "kiroku.dat" as the program would store it, for
// tests that set up records or replace them while other processes use them.
#pragma once

#include "files/best_times.h"
#include "files/file_directory.h"

// Replaces "kiroku.dat" with the ten slots, one "%d" line each, the way the
// program stores its records: under the lock of the records (the temporary
// files that killed runs left removed), through a temporary file flushed to
// disk and put in place in one step. A "kiroku.dat" that exists but cannot be
// read is not replaced. Returns false on failure; "kiroku.dat" is then
// unchanged and no temporary file is left.
bool WriteBestTimes(const BestTimeTable& table, const FileDirectory& dir = {});
