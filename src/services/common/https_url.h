#pragma once

#include <optional>
#include <string>

namespace tobrel {

// An https:// address as a destination takes it from the settings: the host
// (a name or an IPv4 address, letters, digits, "." and "-") with ":port"
// when one is given (1 to 65535), the path ("/" when there is none) and the
// query (empty when there is none). No user name or password, no fragment.
struct THttpsUrl {
    std::string Host;
    std::string Path;
    std::string Query;
};

// The parts of url, or nothing with the reason in reason (Japanese, for the
// page and the log; it never repeats the address, which may hold a secret).
std::optional<THttpsUrl> ReadHttpsUrl(const std::string& url, std::string& reason);

} // namespace tobrel
