// The texts the commands show, as Shift-JIS bytes (this header is only
// included by sources compiled for code page 932).
#pragma once

// Caption of every message box.
inline constexpr char BoxCaption[] = "円周率";

// Calculation.
inline constexpr char NoSelectionText[] = "桁数を設定してください。";
inline constexpr char StartLineFormat[] = "計算開始日時：%s";
// Stage lines after the series of 1/18, 1/57 and 1/239: hours, minute text,
// second text.
inline constexpr const char* StageLineFormats[3] = {
    "%4d時間 %s分 %s秒     １８の除算を終了。",
    "%4d時間 %s分 %s秒     ５７の除算を終了。",
    "%4d時間 %s分 %s秒   ２３９の除算を終了。",
};
inline constexpr char ResultWrittenLine[] = "計算結果をpi.datに出力しました。";
inline constexpr char FinishedText[] = "計算が終了しました。";

// Our own texts for what went wrong.
inline constexpr char OutOfMemoryText[] = "メモリが足りないため、計算できませんでした。";
inline constexpr char ResultNotWrittenLine[] = "計算結果をpi.datに出力できませんでした。";
inline constexpr char LogNotWrittenLine[] = "計算の記録をpi.logに書き込めませんでした。";
inline constexpr char RecordsNotWrittenLine[] = "記録をkiroku.datに保存できませんでした。";

// Records view.
inline constexpr const char* LengthLabels[10] = {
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
inline constexpr char RecordLineFormat[] = "%s%4d時間 %s分 %s秒";
inline constexpr char NotComputedLineFormat[] = "%s  -- まだ未計算です。";
