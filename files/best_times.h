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

// Reads the table; creates "kiroku.dat" when it is missing and rewrites it in
// the ten-line form when its numbers run out early. Every slot comes back in
// -1..LargestBestTime. Returns false when a needed create or rewrite failed
// (the table is still valid).
bool LoadBestTimes(BestTimeTable& table, const FileDirectory& dir = {});

// Replaces "kiroku.dat" with the ten slots, one "%d" line each, atomically:
// the old table or the new one, never a truncated file. Returns false on failure.
bool WriteBestTimes(const BestTimeTable& table, const FileDirectory& dir = {});

// Stores `seconds` in slot `index` when it holds -1 or a strictly larger time,
// and then writes the table. Returns false only when that write failed.
bool UpdateBestTime(BestTimeTable& table, int index, int seconds, const FileDirectory& dir = {});
