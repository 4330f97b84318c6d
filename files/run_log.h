// "pi.log": one line appended per finished calculation.
#pragma once

#include "files/file_directory.h"

#include <ctime>

// Appends "   10000桁を 0時間 00分 05秒で計算しました。日時 <date text>" for a
// run of `digits` decimals that started at `date`. Returns false when the open,
// a write or the close fails.
bool AppendRunLog(int digits, int hours, int minutes, int seconds, std::time_t date,
    const FileDirectory& dir = {});
