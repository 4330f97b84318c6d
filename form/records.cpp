// The 記録 command: the best time of each of the ten lengths.
#include "files/best_times.h"
#include "form/Unit1.h"
#include "form/command_texts.h"
#include "pi/lengths.h"
#include "system/elapsed_time.h"

#include <cstdio>

// One slot of the records for each length, in the lengths' order.
static_assert(BestTimeSlots == LengthCount);

void TForm1::Button2Click(TObject* /*Sender*/)
{
    // Shown, never written: a missing file stays missing.
    BestTimeTable table {};
    const bool fileReady = ReadBestTimes(table, context_.directory);
    lastRecords_ = { true, fileReady };

    Memo1->Clear();
    for (int slot = 0; slot < BestTimeSlots; ++slot) {
        char line[256];
        int length = -1;
        if (table[slot] == NotComputed) {
            length = std::snprintf(line, sizeof line, NotComputedLineFormat, LengthLabels[slot]);
        } else {
            const ElapsedSplit split = SplitElapsed(table[slot]);
            const TimeTexts texts = FormatTimeTexts(split);
            length = std::snprintf(line, sizeof line, RecordLineFormat, LengthLabels[slot],
                split.hours, texts.minutes, texts.seconds);
        }
        if (length < 0)
            line[0] = '\0';
        Memo1->Lines->Add(line);
    }
    // The list above is all "not computed" then; say why.
    if (!fileReady)
        Memo1->Lines->Add(RecordsNotReadLine);
}
