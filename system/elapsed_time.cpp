#include "system/elapsed_time.h"

#include <charconv>

void FormatTimeText(int value, char (&text)[TimeTextSize])
{
    char* first = text;
    if (value < 10)
        *first++ = '0';
    // An int has at most eleven characters, far inside the buffer.
    char* last = std::to_chars(first, text + TimeTextSize - 1, value).ptr;
    *last = '\0';
}

TimeTexts FormatTimeTexts(const ElapsedSplit& split)
{
    TimeTexts texts;
    FormatTimeText(split.minutes, texts.minutes);
    FormatTimeText(split.seconds, texts.seconds);
    return texts;
}
