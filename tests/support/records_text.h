// The records file ("kiroku.dat") as the program writes it: one line of
// decimal digits and CR LF per slot; and a reading of its own of any bytes as
// the program reads them, for the tests that compare the two.
#pragma once

#include "files/best_times.h"

#include <algorithm>
#include <initializer_list>
#include <string>

template <class Slots> std::string RecordsText(const Slots& slots)
{
    std::string text;
    for (const int slot : slots)
        text += std::to_string(slot) + "\r\n";
    return text;
}

inline std::string RecordsText(std::initializer_list<int> slots)
{
    return RecordsText<std::initializer_list<int>>(slots);
}

// The table the reading rules give for `content`, read here without the
// program's reader: slot j takes the j-th word between white space; a word
// that is an optional sign and digits whose value (without its leading zeros)
// lies in -1..LargestBestTime is that number, any other word -1.
inline BestTimeTable RecordsReadFrom(const std::string& content)
{
    BestTimeTable table;
    table.fill(NotComputed);
    const std::string space = " \t\n\v\f\r";
    std::size_t at = 0;
    for (int& slot : table) {
        at = content.find_first_not_of(space, at);
        if (at == std::string::npos)
            break;
        std::size_t end = content.find_first_of(space, at);
        if (end == std::string::npos)
            end = content.size();
        std::string word = content.substr(at, end - at);
        at = end;
        const bool negative = word[0] == '-';
        if (word[0] == '-' || word[0] == '+')
            word.erase(0, 1);
        if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
            continue;
        word.erase(0, std::min(word.find_first_not_of('0'), word.size() - 1));
        if (word.size() > 9)
            continue;
        const long long value = (negative ? -1 : 1) * std::stoll(word);
        if (value >= NotComputed && value <= LargestBestTime)
            slot = static_cast<int>(value);
    }
    return table;
}
