// The pieces the reports of --bench and --stress are written with: UTF-8 made
// safe, JSON strings, CSV fields, numbers with a point whatever the locale,
// clock times and the aligned lines of a text header. Every text is UTF-8.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that is not part of well-formed UTF-8 replaced by
// "?", so that a system text in another encoding cannot break the JSON or
// CSV.
std::string WellFormedUtf8(std::string_view text);

// `value` with `decimals` decimals, a point whatever the locale.
std::string FixedPoint(double value, int decimals);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// `text` as one CSV field: quoted when it holds a comma, a quote or a line
// end.
std::string CsvField(std::string_view text);

// Whole seconds as H:MM:SS.
std::string ClockTime(long long seconds);

// One line of facts in a text header or summary: two spaces, `label`, and
// `value` in the column after the widest label, counted as a terminal shows
// it (a Japanese character two columns wide), and a line end.
std::string FactLine(std::string_view label, std::string_view value);
