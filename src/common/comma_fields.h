#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// The fields of a comma-separated record line, as they stand: "a,,b" gives
// "a", "" and "b"; an empty line gives one empty field.
std::vector<std::string> SplitCommaFields(std::string_view line);

// The lines of a text, each without its LF or CR LF; a last line without a
// line break counts, an empty text has none.
std::vector<std::string_view> SplitTextLines(std::string_view text);

} // namespace tobrel
