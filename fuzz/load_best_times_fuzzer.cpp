// Any bytes as "kiroku.dat", loaded with LoadBestTimes.
//
// Fails when a slot comes back outside -1..35,999,999, when the table differs
// from what the C library's fscanf reads from the same bytes (each read as
// "%lld", a number out of range or a read that converts none giving -1, the
// reading ending at the first read that reaches the end of the file), when the
// file is left in any state but unchanged or rewritten in the ten-line form of
// that table, when a temporary file stays behind, or when loading again gives
// anything else.
#include "files/best_times.h"
#include "fuzz_directory.h"
#include "support/records_text.h"

#include <cstdio>
#include <string>

namespace {

constexpr char Name[] = "kiroku.dat";

struct Expected {
    BestTimeTable table;
    bool rewritten = false; // the numbers ran out within the first nine reads
};

Expected ReadWithFscanf()
{
    Expected expected;
    expected.table.fill(NotComputed);
    const std::string path = (FuzzDirectory() / Name).string();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        FuzzFailure("cannot open the input again");
    int j = 0;
    for (; j < BestTimeSlots; ++j) {
        long long value = 0;
        if (std::fscanf(file, "%lld", &value) == 1 && value >= NotComputed
            && value <= LargestBestTime)
            expected.table[j] = static_cast<int>(value);
        if (std::feof(file))
            break;
    }
    std::fclose(file);
    expected.rewritten = j < BestTimeSlots - 1;
    return expected;
}

std::string Show(const BestTimeTable& table)
{
    std::string text = "{";
    for (const int slot : table)
        text += " " + std::to_string(slot);
    return text + " }";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ClearFuzzDirectory();
    WriteFuzzFile(Name, data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Expected expected = ReadWithFscanf();

    BestTimeTable table;
    if (!LoadBestTimes(table, FuzzDirectory()))
        FuzzFailure("LoadBestTimes failed on a readable file in a writable directory");
    for (const int slot : table) {
        if (slot < NotComputed || slot > LargestBestTime)
            FuzzFailure("slot outside -1..35999999: " + Show(table));
    }
    if (table != expected.table)
        FuzzFailure("table " + Show(table) + ", fscanf reads " + Show(expected.table));

    const std::optional<std::string> after = ReadFuzzFile(Name);
    if (!after)
        FuzzFailure("kiroku.dat cannot be read after the load");
    if (expected.rewritten ? *after != RecordsText(table) : *after != input)
        FuzzFailure(expected.rewritten ? "kiroku.dat not rewritten in the ten-line form"
                                       : "kiroku.dat changed although its numbers did not run out");
    if (FuzzDirectoryNames() != std::vector<std::string> { Name })
        FuzzFailure("files other than kiroku.dat left in the directory");

    BestTimeTable again;
    if (!LoadBestTimes(again, FuzzDirectory()) || again != table)
        FuzzFailure("a second load gives " + Show(again) + " after " + Show(table));
    if (ReadFuzzFile(Name) != after)
        FuzzFailure("a second load changed kiroku.dat");
    return 0;
}
