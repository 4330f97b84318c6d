// The records file ("kiroku.dat") as the program writes it: one line of
// decimal digits and CR LF per slot.
#pragma once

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
