#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tobrel {

// An ISO 8601 time as servers write it ("2026-12-13T09:30:15.123Z", with or
// without fractions, "Z" or an offset such as "+09:00") as milliseconds since
// 1970 (UTC); nothing for anything else.
std::optional<std::int64_t> ReadIsoTimeMs(std::string_view text);

} // namespace tobrel
