#include "settings/server_name.h"

#include <cctype>

namespace tobrel {

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& start) {
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i])
            return false;
    return true;
}

} // namespace

bool IsHostWithPort(const std::string& host) {
    // The last colon splits name from port, so "host:8080" gives the name "host" and the port
    // "8080".
    const auto colon = host.rfind(':');
    const std::string name = colon == std::string::npos ? host : host.substr(0, colon);
    if (name.empty() || name.size() > 253)
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    if (colon == std::string::npos)
        return true;
    const std::string port = host.substr(colon + 1);
    // The five-digit limit keeps std::stoi in range; 0 and 65536 are then refused by the range
    // check.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(port);
    return number >= 1 && number <= 65535;
}

TServerName ReadServerName(const std::string& typed) {
    const auto first = typed.find_first_not_of(" \t");
    std::string host =
        first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(" \t") + 1 - first);
    TServerName server;
    if (StartsWithNoCase(host, "https://")) {
        host.erase(0, 8);
        if (host.empty() || host == "/") {
            server.Reason = "サーバー名がありません";
            return server;
        }
    } else if (host.find("://") != std::string::npos) {
        server.Reason = "https:// のほかの形（http:// など）は使えません";
        return server;
    }
    if (!host.empty() && host.back() == '/')
        host.pop_back();
    if (host.find_first_of("/?#") != std::string::npos) {
        server.Reason = "パスは付けられません（host、host:port、https://host[:port]/ の形）";
        return server;
    }
    // An empty box is accepted, with an empty Host.
    if (!host.empty() && !IsHostWithPort(host)) {
        const auto colon = host.rfind(':');
        // When the part before the last colon is valid, only the port is wrong: "host:0" gets the
        // port reason, and "ho st" gets the character reason.
        server.Reason = colon != std::string::npos && IsHostWithPort(host.substr(0, colon))
                            ? "ポートは 1〜65535 の数字です"
                            : "サーバー名に使えない文字があります";
        return server;
    }
    server.Ok = true;
    server.Host = host;
    return server;
}

} // namespace tobrel
