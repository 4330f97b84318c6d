// The texts the commands show. This file alone (with the form's description)
// is compiled for code page 932, so each literal here is the Shift-JIS bytes
// the program shows.
#include "form/command_texts.h"

// Caption of every message box, and the font of its text: the desktop's
// Japanese message font.
const char BoxCaption[] = "円周率";
const char MessageFontName[] = "ＭＳ Ｐゴシック";

// Calculation.
const char NoSelectionText[] = "桁数を設定してください。";
const char StartLineFormat[] = "計算開始日時：%s";
// Stage lines after the series of 1/18, 1/57 and 1/239: hours, minute text,
// second text.
const char* const StageLineFormats[3] = {
    "%4d時間 %s分 %s秒     １８の除算を終了。",
    "%4d時間 %s分 %s秒     ５７の除算を終了。",
    "%4d時間 %s分 %s秒   ２３９の除算を終了。",
};
const char ResultWrittenLine[] = "計算結果をpi.datに出力しました。";
const char FinishedText[] = "計算が終了しました。";

// Our own texts for what went wrong.
const char OutOfMemoryText[] = "メモリが足りないため、計算できませんでした。";
const char ResultNotWrittenLine[] = "計算結果をpi.datに出力できませんでした。";
const char LogNotWrittenLine[] = "計算の記録をpi.logに書き込めませんでした。";
const char RecordsNotWrittenLine[] = "記録をkiroku.datに保存できませんでした。";
const char RecordsNotReadLine[] = "記録をkiroku.datから読めませんでした。";
const char NoRecordSlotLine[] = "この桁数には記録の欄がないため、kiroku.datは変えていません。";
const char StoppedLine[] = "計算を中断しました。ファイルは書いていません。";

// Records view.
const char* const LengthLabels[LengthCount] = {
    "    1万桁",
    "    2万桁",
    "    3万桁",
    "    4万桁",
    "    5万桁",
    "    6万桁",
    "    7万桁",
    "    8万桁",
    "    9万桁",
    "   10万桁",
};
// A length's line: its label, then the best time as hours, minute text and
// second text; or its label and that it was never computed.
const char RecordLineFormat[] = "%s%4d時間 %s分 %s秒";
const char NotComputedLineFormat[] = "%s  -- まだ未計算です。";
