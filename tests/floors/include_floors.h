// The floors of the source tree and the check that every #include keeps to
// them. The floor list is the block marked ```floors in
// docs/architecture.md, one floor a line: its folder, a colon, and the floors
// its sources may include besides their own, e.g. "files: bignum system pi".
// A floor's folder may lie inside another's ("widgetsets/qt"); a file belongs
// to the deepest floor that holds it, and naming a folder ("widgetsets")
// allows every floor inside it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct FloorList {
    // Each floor's folder, with the floors it may include.
    std::map<std::string, std::vector<std::string>> uses;
    // What is wrong with the list itself; empty when it can be used.
    std::vector<std::string> errors;
};

// Reads the floor list from `text` (a Markdown page).
FloorList ReadFloorList(const std::string& text);

// Every #include of a C++ source under `root` (.cpp, .h and their .in
// templates; build folders and hidden ones left out) that points to a floor
// its file's floor may not include, as "file:line: #include ... (floor ->
// floor)", and every such source with includes that lies on no floor. An
// include is looked for beside its file, then from `root` and from
// `root`/tests, as the build's include paths find it; one found nowhere
// (a system or generated header) is left alone unless its first folder is a
// floor's.
std::vector<std::string> CheckIncludes(const std::filesystem::path& root, const FloorList& floors);
