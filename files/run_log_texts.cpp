// The texts of a "pi.log" line. This file alone of the files is compiled for
// code page 932, so each literal here is the Shift-JIS bytes the log holds.
#include "files/run_log_texts.h"

const char RunLogDigitsFormat[] = "%8d桁を";
const char RunLogHoursFormat[] = "%2d時間";
const char RunLogTailFormat[] = " %s分 %s秒で計算しました。日時 %s\r\n";
