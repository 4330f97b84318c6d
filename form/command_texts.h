// The texts the commands show, as Shift-JIS bytes. They are defined in
// command_texts.cpp, the one source of the commands compiled for code page
// 932.
#pragma once

#include "pi/lengths.h"

// Caption of every message box, and the font of its text.
extern const char BoxCaption[];
extern const char MessageFontName[];

// Calculation.
extern const char NoSelectionText[];
extern const char StartLineFormat[];
// Stage lines after the series of 1/18, 1/57 and 1/239: hours, minute text,
// second text.
extern const char* const StageLineFormats[3];
extern const char ResultWrittenLine[];
extern const char FinishedText[];

// Our own texts for what went wrong.
extern const char OutOfMemoryText[];
extern const char ResultNotWrittenLine[];
extern const char LogNotWrittenLine[];
extern const char RecordsNotWrittenLine[];
extern const char RecordsNotReadLine[];
// A long length's run: it has no slot in the records; a run stopped before
// its end.
extern const char NoRecordSlotLine[];
extern const char StoppedLine[];

// Records view.
extern const char* const LengthLabels[LengthCount];
// A length's line: its label, then the best time as hours, minute text and
// second text; or its label and that it was never computed.
extern const char RecordLineFormat[];
extern const char NotComputedLineFormat[];
