// A strict reader of one JSON object (RFC 8259), for the tests of what the
// programs print for scripts: the object's top-level members with the text
// of their values as written. Nothing here depends on GoogleTest.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct JsonObject {
    // Every top-level member: its name (escapes undone for plain ASCII names
    // only) and its value's text, as written.
    std::map<std::string, std::string> members;
};

// `text` as one JSON object and nothing else but white space around it;
// nothing, with `error` saying where and why, when it is not one.
std::optional<JsonObject> ReadJsonObject(std::string_view text, std::string* error = nullptr);
