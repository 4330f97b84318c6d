// Any bytes as "pai.dat", copied into "pi.dat" with WriteDigitLayout.
//
// Fails when the copy holds any character that the input did not hold before
// its "e" (apart from the spaces and line ends of the layout), loses one, or
// reads past the input; when the result is not reported complete exactly when
// an "e" came; when "pai.dat" or a temporary file stays behind; and, for an
// input of digits and points like the program's own, when "pi.dat" holds
// anything but digits, points, spaces and CR LF line ends, a block of more
// than ten digits or a line of more than 109 characters.
#include "files/result_files.h"
#include "fuzz_directory.h"

#include <string>

namespace {

constexpr char RawName[] = "pai.dat";
constexpr char LayoutName[] = "pi.dat";
constexpr char EarlierLayout[] = "an earlier pi.dat\r\n";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A text file's characters: CR LF read as one "\n".
std::string Decode(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    return text;
}

// The text without spaces and line ends: what the layout must not change.
std::string WithoutSeparators(const std::string& text)
{
    std::string kept;
    for (const char c : text) {
        if (c != ' ' && c != '\n')
            kept += c;
    }
    return kept;
}

void CheckProgramLayout(const std::string& layout)
{
    std::size_t lineLength = 0;
    std::size_t blockLength = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const char c = layout[i];
        if (c == '\r') {
            if (i + 1 >= layout.size() || layout[i + 1] != '\n')
                FuzzFailure("CR without LF in pi.dat");
            continue;
        }
        if (c == '\n') {
            if (i == 0 || layout[i - 1] != '\r')
                FuzzFailure("LF without CR in pi.dat");
            lineLength = 0;
            blockLength = 0;
            continue;
        }
        if (!IsDigit(c) && c != '.' && c != ' ')
            FuzzFailure("pi.dat holds a byte that is not a digit, '.', space or line end: "
                + std::to_string(static_cast<unsigned char>(c)));
        blockLength = IsDigit(c) ? blockLength + 1 : 0;
        if (blockLength > 10)
            FuzzFailure("a block of more than ten digits in pi.dat");
        if (++lineLength > 109)
            FuzzFailure("a line of more than 109 characters in pi.dat");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ClearFuzzDirectory();
    WriteFuzzFile(RawName, data, size);
    WriteFuzzFile(
        LayoutName, reinterpret_cast<const std::uint8_t*>(EarlierLayout), sizeof EarlierLayout - 1);

    const std::string text = Decode(std::string(reinterpret_cast<const char*>(data), size));
    const std::size_t e = text.find('e');
    const bool complete = e != std::string::npos;
    const std::string copied = text.substr(0, e);

    const bool reported = WriteDigitLayout(FuzzDirectory());
    if (reported != complete)
        FuzzFailure(complete ? "a copy up to the e reported as failed"
                             : "a copy without an e reported as complete");
    if (FuzzDirectoryNames() != std::vector<std::string> { LayoutName })
        FuzzFailure("pai.dat or a temporary file left behind");

    const std::optional<std::string> layout = ReadFuzzFile(LayoutName);
    if (!layout)
        FuzzFailure("pi.dat cannot be read");
    if (WithoutSeparators(Decode(*layout)) != WithoutSeparators(copied))
        FuzzFailure("pi.dat does not hold exactly the characters before the e");

    bool programLike = true;
    for (const char c : copied)
        programLike = programLike && (IsDigit(c) || c == '.');
    if (programLike)
        CheckProgramLayout(*layout);
    return 0;
}
