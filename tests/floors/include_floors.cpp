/*
 * Reads a block of floor lines out of a text and tests the includes of a source tree against it.
 * ReadFloorList turns the block into a map from floor to permitted folders and collects faults in
 * the list as messages. CheckIncludes walks the sources, resolves every directive it recognises to
 * a path relative to the root, and compares the floors at both ends. Both ends are matched by
 * whole path components, so one prefix test serves files, floors and uses alike.
 */
#include "include_floors.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Whether `path` is `folder` or lies inside it.
bool Inside(const std::string& path, const std::string& folder)
{
    // The slash test keeps a folder from claiming a neighbour that merely begins with its name:
    // "pi/a.h" is inside "pi", "pictures/a.h" is not.
    return path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
            && path[folder.size()] == '/');
}

// The deepest floor that holds `path` (relative to the root), or "".
std::string FloorOf(const std::string& path, const FloorList& floors)
{
    std::string found;
    // Every floor that holds the path is a prefix of it, so the longest name is the deepest: with
    // "widgetsets" and "widgetsets/qt" listed, "widgetsets/qt/a.h" goes to the latter.
    for (const auto& [floor, uses] : floors.uses)
        if (Inside(path, floor) && floor.size() > found.size())
            found = floor;
    return found;
}

bool MayInclude(const std::string& from, const std::string& to, const FloorList& floors)
{
    // Only the very same floor is free. A floor nested in this one, or around it, has to be named
    // in the uses.
    if (to == from)
        return true;
    // at() throws for an unlisted floor, so `from` must be a non-empty result of FloorOf on the
    // same list.
    const auto& uses = floors.uses.at(from);
    return std::any_of(
        uses.begin(), uses.end(), [&to](const std::string& use) { return Inside(to, use); });
}

std::string Relative(const fs::path& path, const fs::path& root)
{
    // Works on the text of the paths alone, folding "..": "files/../pi/a.h" under the root becomes
    // "pi/a.h", which FloorOf can match.
    return path.lexically_normal().lexically_relative(root.lexically_normal()).generic_string();
}

bool IsSource(const fs::path& path)
{
    std::string name = path.filename().string();
    // A template counts by the name beneath its ".in": "version.h.in" is judged as "version.h".
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".in") == 0)
        name.resize(name.size() - 3);
    const std::string extension = fs::path(name).extension().string();
    return extension == ".cpp" || extension == ".h";
}

// The sources under `root`, in a stable order.
std::vector<fs::path> Sources(const fs::path& root)
{
    std::vector<fs::path> sources;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        // Hidden folders are skipped at any depth, but "build..." and "dist" only directly under
        // the root, so a source folder of that name further down is still checked.
        if (it->is_directory()
            && (name.starts_with(".")
                || (it.depth() == 0 && (name.starts_with("build") || name == "dist")))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && IsSource(it->path()))
            sources.push_back(it->path());
    }
    // Directory iteration has no specified order; sorting keeps the report the same from run to
    // run.
    std::sort(sources.begin(), sources.end());
    return sources;
}

// Where `include` (written in `file`, quoted or not) leads, relative to the
// root; "" for a header outside the tree.
std::string Target(const std::string& include, bool quoted, const fs::path& file,
    const fs::path& root, const FloorList& floors)
{
    std::vector<fs::path> places;
    if (quoted)
        places.push_back(file.parent_path());
    places.push_back(root);
    places.push_back(root / "tests");
    for (const fs::path& place : places) {
        const fs::path candidate = place / include;
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return Relative(candidate, root);
    }
    // Nothing was found on disk. If a floor is this first folder or lies in it, the path is
    // returned as written, so a header that does not exist yet is still held to the rules.
    // IncludeOf never yields an empty name, so begin() is valid here.
    const std::string first = fs::path(include).begin()->string();
    for (const auto& [floor, uses] : floors.uses)
        if (Inside(floor, first))
            return fs::path(include).lexically_normal().generic_string();
    return {};
}

} // namespace

FloorList ReadFloorList(const std::string& text)
{
    FloorList list;
    std::istringstream in(text);
    std::string line;
    bool found = false;
    bool closed = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!found) {
            found = line == "```floors";
            continue;
        }
        if (line.starts_with("```")) {
            closed = true;
            break;
        }
        const size_t colon = line.find(':');
        const std::vector<std::string> floor = Words(line.substr(0, colon));
        // Without a colon, substr took the whole line, so this passes over blank lines only; a
        // line with a colon but no floor name falls through to the error.
        if (floor.empty() && colon == std::string::npos)
            continue;
        if (colon == std::string::npos || floor.size() != 1) {
            list.errors.push_back("not a floor and its uses: \"" + line + "\"");
            continue;
        }
        // emplace leaves the first entry in place when a floor comes twice.
        if (!list.uses.emplace(floor[0], Words(line.substr(colon + 1))).second)
            list.errors.push_back("floor " + floor[0] + " is listed twice");
    }
    if (!found || !closed) {
        list.errors.push_back(found ? "the ```floors block does not end" : "no ```floors block");
        return list;
    }
    // Checked after the whole block is read, so a floor may name one listed further down. A use
    // such as "widgetsets" is satisfied by a listed "widgetsets/qt".
    for (const auto& [floor, uses] : list.uses)
        for (const std::string& use : uses)
            if (std::none_of(list.uses.begin(), list.uses.end(),
                    [&use](const auto& other) { return Inside(other.first, use); }))
                list.errors.push_back(
                    floor + " uses " + use + ", which holds no floor of the list");
    return list;
}

// The opening character ('<' or '"') and the name of an #include directive
// on `line`, or nothing. (Read by hand: GCC 12 warns on std::regex inside its
// own headers in the sanitizer builds.)
std::optional<std::pair<char, std::string>> IncludeOf(const std::string& line)
{
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
    };
    skipSpace();
    if (i >= line.size() || line[i] != '#')
        return std::nullopt;
    ++i;
    skipSpace();
    // `i` is at most the line's length here, which compare accepts; a shorter remainder simply
    // differs.
    if (line.compare(i, 7, "include") != 0)
        return std::nullopt;
    i += 7;
    skipSpace();
    if (i >= line.size() || (line[i] != '<' && line[i] != '"'))
        return std::nullopt;
    const char open = line[i++];
    const std::size_t end = line.find_first_of("<>\"", i);
    if (end == std::string::npos || end == i || line[end] == '<')
        return std::nullopt;
    return std::make_pair(open, line.substr(i, end - i));
}

std::vector<std::string> CheckIncludes(const fs::path& root, const FloorList& floors)
{
    std::vector<std::string> problems;
    for (const fs::path& file : Sources(root)) {
        const std::string name = Relative(file, root);
        const std::string from = FloorOf(name, floors);
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::optional<std::pair<char, std::string>> directive = IncludeOf(line);
            if (!directive)
                continue;
            const std::string& include = directive->second;
            const bool quoted = directive->first == '"';
            const std::string written = quoted ? '"' + include + '"' : '<' + include + '>';
            if (from.empty()) {
                problems.push_back(name + " lies on no floor of the list, and includes " + written);
                // One message is enough for a file without a floor, and going on would hand
                // MayInclude an empty `from`.
                break;
            }
            const std::string target = Target(include, quoted, file, root, floors);
            if (target.empty())
                continue;
            const std::string to = FloorOf(target, floors);
            // A target inside the tree but on no floor is a problem too, and is then shown by its
            // path instead of a floor.
            if (to.empty() || !MayInclude(from, to, floors))
                problems.push_back(name + ":" + std::to_string(number) + ": #include " + written
                    + " (" + from + " -> " + (to.empty() ? target : to) + ")");
        }
    }
    return problems;
}
