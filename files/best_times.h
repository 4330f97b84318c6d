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
// replaces the file whole, so a reader always sees a complete table. Where an
// open reader would keep the file from being replaced (Windows: see
// ReadersHoldReplacement), every read of it happens under that lock too.

// Reads the table. Numbers are read as fscanf's "%d" reads them (any white
// space between them, an optional sign, what follows the tenth ignored); a
// number outside -1..LargestBestTime, or a read that converts none (at the end
// of the file or at a character that cannot begin a number), gives -1.
// Creates "kiroku.dat" with ten -1 lines when it is missing, and rewrites it in
// the ten-line form, keeping the slots read, when its numbers run out within
// the first nine reads; both under the lock, after reading the file again, so
// that a table another run stored meanwhile is kept (where readers hold a
// replacement, the one reading is made under the lock, waited for at most
// SharedFileWait; a lock not had by then is held by a process that does not
// let go, and the file is read without it). A file read otherwise is
// left untouched; the temporary files that killed runs left are removed.
// Every slot comes back in -1..LargestBestTime, also on failure. Returns false
// when the file exists but could not be read (it is then left untouched), or
// when a needed create or rewrite failed or the lock could not be had within
// SharedFileWait (the file is then as it was).
bool LoadBestTimes(BestTimeTable& table, const FileDirectory& dir = {});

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
//
// A file whose reading stopped before the tenth number at a character that
// cannot begin a number may hold records after that character, which the
// table lacks: before such a file is replaced, its bytes are kept in
// "kiroku.dat.bak" (replaced as a whole, each time this happens), so that
// they can be mended by hand. When they cannot be kept (that file cannot be
// written, or the records file is larger than any table: LargestKeptRecords),
// the records file is not replaced and the update fails. A link under the
// name is replaced, not followed: the file it leads to keeps its bytes.
inline constexpr long LargestKeptRecords = 1 << 20; // bytes
bool UpdateBestTime(BestTimeTable& table, int index, int seconds, const FileDirectory& dir = {});
