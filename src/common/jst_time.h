#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrel {

// Milliseconds since 1970-01-01T00:00:00Z.
using TUnixMs = long long;

// ISO 8601 with a zone, as JMA's telegrams and the servers write it
// ("2011-03-11T14:46:18+09:00", "2021-04-01T00:00:00.000Z", "t" and "z" in
// lower case too); nothing without a zone, for a day that does not exist or
// with anything after it.
std::optional<TUnixMs> ParseIsoTime(std::string_view text);
// "yyyy/MM/dd HH:mm:ss" read as Japan Standard Time.
std::optional<TUnixMs> ParseJstSlashTime(std::string_view text);
// "yyyymmddhhnnss" read as Japan Standard Time.
std::optional<TUnixMs> ParseJst14(std::string_view text);
// The moment as JST in 14 digits, "yyyymmddhhnnss".
std::string FormatJst14(TUnixMs time);
// The moment as JST the way people read it, "yyyy/mm/dd hh:nn:ss"; "—" for a
// moment too far off to be written so.
std::string FormatJstSlashTime(TUnixMs time);
// The system clock now.
TUnixMs UnixNowMs();

} // namespace tobrel
