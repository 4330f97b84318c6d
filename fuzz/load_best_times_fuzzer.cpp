// Any bytes as "kiroku.dat", loaded with LoadBestTimes and then updated.
//
// Fails when a slot comes back outside -1..35,999,999, when the table differs
// from a reading of its own of the same bytes (slot j the j-th word between
// white space: a sign and digits in range give that number, any other word
// -1), when the load changes the file, when a temporary file stays behind,
// when loading again gives anything else, or when the update that follows
// does not keep the input's bytes in "kiroku.dat.bak" (unless they were the
// program's own form of the table, or too large to keep, when the file must
// stay as it was).
#include "files/best_times.h"
#include "fuzz_directory.h"
#include "support/records_text.h"

#include <string>

namespace {

constexpr char Name[] = "kiroku.dat";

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
    const BestTimeTable expected = RecordsReadFrom(input);

    BestTimeTable table;
    if (!LoadBestTimes(table, FuzzDirectory()))
        FuzzFailure("LoadBestTimes failed on a readable file in a writable directory");
    for (const int slot : table) {
        if (slot < NotComputed || slot > LargestBestTime)
            FuzzFailure("slot outside -1..35999999: " + Show(table));
    }
    if (table != expected)
        FuzzFailure("table " + Show(table) + ", the words read " + Show(expected));

    const std::optional<std::string> after = ReadFuzzFile(Name);
    if (!after)
        FuzzFailure("kiroku.dat cannot be read after the load");
    if (*after != input)
        FuzzFailure("the load changed kiroku.dat");
    if (FuzzDirectoryNames() != std::vector<std::string> { Name })
        FuzzFailure("files other than kiroku.dat left in the directory");

    BestTimeTable again;
    if (!LoadBestTimes(again, FuzzDirectory()) || again != table)
        FuzzFailure("a second load gives " + Show(again) + " after " + Show(table));
    if (ReadFuzzFile(Name) != after)
        FuzzFailure("a second load changed kiroku.dat");

    // A time below every slot's is always stored.
    const bool own = input == RecordsText(table);
    const bool keepable = static_cast<long>(size) <= LargestKeptRecords;
    const bool updated = UpdateBestTime(again, 0, -2, FuzzDirectory());
    if (updated != (own || keepable))
        FuzzFailure(updated ? "a file too large to keep was replaced" : "the update failed");
    if (!updated) {
        if (ReadFuzzFile(Name) != input)
            FuzzFailure("a failed update changed kiroku.dat");
        return 0;
    }
    BestTimeTable stored = table;
    stored[0] = -2;
    if (ReadFuzzFile(Name) != RecordsText(stored))
        FuzzFailure("kiroku.dat is not the updated table");
    if (!own && ReadFuzzFile("kiroku.dat.bak") != input)
        FuzzFailure("kiroku.dat.bak is not the damaged input");
    if (FuzzDirectoryNames()
        != (own ? std::vector<std::string> { Name }
                : std::vector<std::string> { Name, "kiroku.dat.bak" }))
        FuzzFailure("other files than kiroku.dat and its copy left in the directory");
    return 0;
}
