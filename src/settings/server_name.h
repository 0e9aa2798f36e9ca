#pragma once

#include <string>

namespace tobrel {

// A host name or address with an optional ":port", as the settings accept it.
bool IsHostWithPort(const std::string& host);

// What the server box holds: Ok with Host as it is stored (host[:port]; empty
// for an empty box), or the reason it is refused, for the page.
struct TServerName {
    bool Ok = false;
    std::string Host;
    std::string Reason;
};
// Takes "host", "host:port" and "https://host[:port]" with or without one
// trailing "/", blanks around it ignored; anything else is refused.
TServerName ReadServerName(const std::string& typed);

} // namespace tobrel
