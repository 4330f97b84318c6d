// "pi.log": one line appended per finished calculation.
#pragma once

#include "files/file_directory.h"

#include <ctime>

// Appends "   10000桁を 0時間 00分 05秒で計算しました。日時 <date text>" for a
// run of `digits` decimals that started at `date`, on a line of its own: a
// log whose last line has no line end gets CR LF first. Returns false when
// the open, a write or the close fails, or when "pi.log" is no file of ours
// (a link, a FIFO, a file with another name: see NameHolds).
bool AppendRunLog(int digits, int hours, int minutes, int seconds, std::time_t date,
    const FileDirectory& dir = {});
