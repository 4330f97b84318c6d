// Writes the tables of vcl/shift_jis_table.h, as a C++ source, from what the
// system's iconv makes of every byte and every pair of a lead byte and a
// second byte in code page 932. Run when the program is built.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <vector>

namespace {

constexpr std::uint16_t LeadByte = 0xFFFE;
constexpr std::uint16_t NotMapped = 0xFFFF;

// What iconv makes of `bytes`: the one character they map to, LeadByte when
// they are the start of a longer character, NotMapped otherwise.
std::uint16_t Map(iconv_t cd, const unsigned char* bytes, std::size_t length)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = { static_cast<char>(bytes[0]), length > 1 ? static_cast<char>(bytes[1]) : '\0' };
    unsigned char out[16];
    char* inPointer = in;
    std::size_t inLeft = length;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    const std::size_t done = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
    if (done == static_cast<std::size_t>(-1))
        return errno == EINVAL && length == 1 ? LeadByte : NotMapped;
    // One character of the basic plane for the whole input, as UTF-32LE.
    if (inLeft != 0 || sizeof out - outLeft != 4 || out[2] != 0 || out[3] != 0)
        return NotMapped;
    const auto c = static_cast<std::uint16_t>(out[0] | out[1] << 8);
    return c == LeadByte || c == NotMapped ? NotMapped : c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shift_jis_table_maker OUTPUT.cpp\n");
        return 2;
    }
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open CP932");
        return 1;
    }
    std::uint16_t single[256];
    std::uint8_t leadRow[256] = {};
    std::vector<std::vector<std::uint16_t>> rows;
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        single[b] = Map(cd, &byte, 1);
        if (single[b] != LeadByte)
            continue;
        std::vector<std::uint16_t> row(256);
        for (int t = 0; t < 256; ++t) {
            const unsigned char pair[2] = { byte, static_cast<unsigned char>(t) };
            row[static_cast<std::size_t>(t)] = Map(cd, pair, 2);
        }
        rows.push_back(row);
        leadRow[b] = static_cast<std::uint8_t>(rows.size());
    }
    iconv_close(cd);

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
        "// Made by vcl/shift_jis_table_maker.cpp from the system's iconv.\n"
        "#include \"vcl/shift_jis_table.h\"\n\nnamespace shift_jis_table {\n\n"
        "const std::uint16_t Single[256] = {");
    for (int b = 0; b < 256; ++b)
        std::fprintf(out, "%s0x%04X,", b % 12 == 0 ? "\n    " : " ", single[b]);
    std::fprintf(out, "\n};\n\nconst std::uint8_t LeadRow[256] = {");
    for (int b = 0; b < 256; ++b)
        std::fprintf(out, "%s%d,", b % 16 == 0 ? "\n    " : " ", leadRow[b]);
    std::fprintf(out, "\n};\n\nconst std::uint16_t Double[][256] = {");
    for (const std::vector<std::uint16_t>& row : rows) {
        std::fprintf(out, "\n    {");
        for (int t = 0; t < 256; ++t)
            std::fprintf(out, "%s0x%04X,", t % 12 == 0 ? "\n        " : " ",
                row[static_cast<std::size_t>(t)]);
        std::fprintf(out, "\n    },");
    }
    std::fprintf(out, "\n};\n\n} // namespace shift_jis_table\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
