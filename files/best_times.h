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

// Reading: the file is taken word by word (a word is what stands between
// white space of any kind) and slot j takes the j-th word. A word that is a
// decimal integer with an optional sign and lies in -1..LargestBestTime gives
// that number; any other word (a letter, "--1", "1-2", "9.5", a number out of
// range or too large for an int) and a slot with no word left give -1, and
// the reading goes on with the next word, so a damaged line costs its own
// slot only and no record moves to another length. What follows the tenth
// word is ignored. Every slot comes back in -1..LargestBestTime, also on
// failure.

// Reads the table and writes nothing: a missing file gives ten -1 slots and
// stays missing (the records view only shows). False when the file exists
// but could not be read.
bool ReadBestTimes(BestTimeTable& table, const FileDirectory& dir = {});

// Reads the table as ReadBestTimes does, for a calculation: a missing
// "kiroku.dat" is created with ten -1 lines, under the lock, after looking
// for it again, so that a table another run stored meanwhile is kept (where
// readers hold a replacement, the one reading is made under the lock, waited
// for at most SharedFileWait; a lock not had by then is held by a process
// that does not let go, and the file is read without it). A file that exists
// is left untouched; the temporary files that killed runs left are removed.
// Returns false when the file exists but could not be read (it is then left
// untouched), or when a needed create failed or the lock could not be had
// within SharedFileWait.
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
// A file whose bytes are not exactly what the program writes for the table
// read from it (a damaged word, more or fewer lines, other line ends) may
// hold what the table lacks: before such a file is replaced, its bytes are
// kept in a copy of their own under the first free name of "kiroku.dat.bak",
// "kiroku.dat.2.bak", "kiroku.dat.3.bak" … "kiroku.dat.999.bak", created new,
// so that an earlier copy, or anything else under those names, is never
// touched. When they cannot be kept (no copy can be written, or the records
// file is larger than any table: LargestKeptRecords), the records file is not
// replaced and the update fails. Only a file of our own is read or replaced
// (see NameHolds): a link, a FIFO or a file with a second name under
// "kiroku.dat" cannot be read, and is left as it is.
inline constexpr long LargestKeptRecords = 1 << 20; // bytes
bool UpdateBestTime(BestTimeTable& table, int index, int seconds, const FileDirectory& dir = {});
