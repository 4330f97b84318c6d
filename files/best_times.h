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

// Several runs in one folder share "kiroku.dat": every write of it happens
// under the lock of the records ("kiroku.dat.lock", see LockForWriting), and
// replaces the file whole, so a reader always sees a complete table.

// Reads the table. Numbers are read as fscanf's "%d" reads them (any white
// space between them, an optional sign, what follows the tenth ignored); a
// number outside -1..LargestBestTime, or a read that converts none (at the end
// of the file or at a character that cannot begin a number), gives -1.
// Creates "kiroku.dat" with ten -1 lines when it is missing, and rewrites it in
// the ten-line form, keeping the slots read, when its numbers run out within
// the first nine reads; both under the lock, after reading the file again, so
// that a table another run stored meanwhile is kept. A file read otherwise is
// left untouched; the temporary files that killed runs left are removed.
// Every slot comes back in -1..LargestBestTime, also on failure. Returns false
// when the file exists but could not be read (it is then left untouched), or
// when a needed create or rewrite failed or the lock could not be had within
// SharedFileWait (the file is then as it was).
bool LoadBestTimes(BestTimeTable& table, const FileDirectory& dir = {});

// Replaces "kiroku.dat" with the ten slots, one "%d" line each, atomically:
// under the lock, the table goes to a temporary file of this run's own in the
// same directory, is flushed to disk and put in the place of "kiroku.dat", so
// the file holds the old table or the new one, never a truncated one. A
// "kiroku.dat" that exists but cannot be read is not replaced: it may hold
// records the table lacks. Returns false on failure; "kiroku.dat" is then
// unchanged and no temporary file is left.
bool WriteBestTimes(const BestTimeTable& table, const FileDirectory& dir = {});

// Offers `seconds` for slot `index`. When the slot of `table` (loaded at the
// start of the run) holds -1 or a strictly larger time, the records are
// updated in one step under the lock: "kiroku.dat" is read again, the time
// goes into the slot when it still beats what is stored there (other runs may
// have stored theirs meanwhile), and the file is replaced; `table` then holds
// the table as stored. An equal or worse time changes nothing. Returns false
// when `index` is not a slot (nothing changes) or when the records could not
// be updated (the lock was not had within SharedFileWait, the file could not
// be read or written): the slot in `table` then holds the new time and the
// file what it held.
bool UpdateBestTime(BestTimeTable& table, int index, int seconds, const FileDirectory& dir = {});
