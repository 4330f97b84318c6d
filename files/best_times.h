// "kiroku.dat": the best time in whole seconds for each of the ten lengths.
#pragma once

#include "files/file_directory.h"

#include <array>

inline constexpr int BestTimeSlots = 10;
inline constexpr int NotComputed = -1;
inline constexpr int LargestBestTime = 35999999; // 9999 hours 59 minutes 59 seconds

// Slot i belongs to 10,000 x (i + 1) digits; -1 where that length has not been
// computed yet.
using BestTimeTable = std::array<int, BestTimeSlots>;

// Reads the table. Numbers are read as fscanf's "%d" reads them (any white
// space between them, an optional sign, what follows the tenth ignored); a
// number outside -1..LargestBestTime, or a read that converts none (at the end
// of the file or at a character that cannot begin a number), gives -1.
// Creates "kiroku.dat" with ten -1 lines when it is missing, and rewrites it in
// the ten-line form, keeping the slots read, when its numbers run out within
// the first nine reads; a file read otherwise is left untouched. A regular
// "kiroku.dat.tmp" that an interrupted write left behind is removed first.
// Every slot comes back in -1..LargestBestTime, also on failure. Returns false
// when the file exists but could not be read (it is then left untouched), or
// when a needed create or rewrite failed (the file is then as it was).
bool LoadBestTimes(BestTimeTable& table, const FileDirectory& dir = {});

// Replaces "kiroku.dat" with the ten slots, one "%d" line each, atomically:
// the table goes to "kiroku.dat.tmp" in the same directory, is flushed to disk
// and renamed over "kiroku.dat", so the file holds the old table or the new
// one, never a truncated one. A "kiroku.dat" that exists but cannot be read is
// not replaced: it may hold records the table lacks. Returns false on failure;
// "kiroku.dat" is then unchanged and no temporary file is left.
bool WriteBestTimes(const BestTimeTable& table, const FileDirectory& dir = {});

// Stores `seconds` in slot `index` when it holds -1 or a strictly larger time,
// and then writes the table; an equal or worse time changes nothing. Returns
// false when `index` is not a slot (nothing changes) or when that write failed
// (the slot in `table` holds the new time, the file the old table).
bool UpdateBestTime(BestTimeTable& table, int index, int seconds, const FileDirectory& dir = {});
