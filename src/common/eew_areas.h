#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// One area of JMA's early warnings: its 3-digit code and its name.
struct TEewArea {
    int Code = 0;
    std::string Name;

    // "宮城県北部 (220)", as the area list shows it.
    std::string Label() const;
};

// Reads the area table: a "code,name" heading, then one area per line
// (LF or CR LF). A line that is not a 3-digit code and a name, or repeats a
// code, is skipped and adds one line to problems.
std::vector<TEewArea> ParseEewAreas(std::string_view csv, std::vector<std::string>& problems);

// The areas that match what the user typed: every word of query (split at
// spaces, also ideographic ones) found in the name, or the start of the code.
// An empty query matches every area. Table order is kept.
std::vector<TEewArea> FilterEewAreas(const std::vector<TEewArea>& areas, std::string_view query);

} // namespace tobrel
