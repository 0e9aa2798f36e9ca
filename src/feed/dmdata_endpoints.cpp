/*
 * Checks DM-D.S.S WebSocket endpoint strings, rewrites a ticket's WebSocket URL onto a chosen
 * endpoint, and tracks which endpoints keep a socket after connection-limit refusals.
 * IsDmdataEndpoint relies on the local IsHostName and IsPort checks, and EndpointUrl calls it
 * before touching the URL. TDmdataSockets holds endpoints lowercased and without repeats in FKept.
 * Refused moves one from FKept to FGivenUp, and Notice reports what remains.
 */
#include "feed/dmdata_endpoints.h"

#include <algorithm>

#include "common/text_encoding.h"

namespace tobrel {

namespace {

constexpr std::size_t MaxHostBytes = 253;

// At most five digits keeps std::stoi within int, and the range check then refuses "0" and 65536
// to 99999; leading zeros pass, so "08080" is 8080.
bool IsPort(std::string_view port) {
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos)
        return false;
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

// A host name of dot-separated labels of letters, digits and "-", or an IPv4
// address (which is one too).
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > MaxHostBytes)
        return false;
    std::size_t start = 0;
    // After the last label end equals host.size(), so start becomes size + 1 and the loop stops. A
    // trailing dot leaves start equal to size, and the empty label after it is refused, as is the
    // empty label in "a..b" or before a leading dot.
    while (start <= host.size()) {
        // find gives npos for the last label; min clamps it to the end of host.
        const std::size_t end = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-'))
                return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool IsDmdataEndpoint(std::string_view endpoint, std::string& reason) {
    // Only the first 80 bytes are quoted in a reason.
    const std::string shown(endpoint.substr(0, 80));
    std::string_view port;
    bool hostOk = false;
    // Only the characters inside the brackets are checked (hex digits, ':' and '.', with at least
    // one colon, 2 to 45 bytes), not the address's structure. Without a closing bracket inside is
    // empty and fails the size test.
    if (!endpoint.empty() && endpoint.front() == '[') {
        const auto close = endpoint.find(']');
        const std::string_view inside =
            close == endpoint.npos ? std::string_view() : endpoint.substr(1, close - 1);
        hostOk = inside.size() >= 2 && inside.size() <= 45 &&
                 inside.find_first_not_of("0123456789abcdefABCDEF:.") == inside.npos &&
                 inside.find(':') != inside.npos;
        const std::string_view after =
            close == endpoint.npos ? std::string_view() : endpoint.substr(close + 1);
        // Anything after ']' must start with ':'; "[::1]" alone has no port.
        if (hostOk && !after.empty()) {
            hostOk = after.front() == ':';
            port = after.substr(1);
            // An empty port after the colon becomes a non-digit, so IsPort refuses it with the
            // port reason instead of it passing as no port at all.
            if (port.empty())
                port = "x";
        }
    } else {
        // The host ends at the first colon, so an unbracketed IPv6 address like "::1" gives an
        // empty host and is refused, and "a:b:c" gives port "b:c", which IsPort refuses.
        const auto colon = endpoint.find(':');
        hostOk = IsHostName(endpoint.substr(0, colon));
        if (colon != endpoint.npos) {
            port = endpoint.substr(colon + 1);
            if (port.empty())
                port = "x";
        }
    }
    if (!hostOk) {
        reason = "not a host, host:port or [IPv6]:port: " + shown;
        return false;
    }
    // An empty port means none was given; that is accepted.
    if (!port.empty() && !IsPort(port)) {
        reason = "not a port from 1 to 65535 in " + shown;
        return false;
    }
    return true;
}

std::optional<std::string> EndpointUrl(std::string_view ticketUrl, std::string_view endpoint) {
    std::string reason;
    if (!IsDmdataEndpoint(endpoint, reason))
        return std::nullopt;
    const auto separator = ticketUrl.find("://");
    if (separator == ticketUrl.npos)
        return std::nullopt;
    const std::string scheme = AsciiLower(ticketUrl.substr(0, separator));
    if (scheme != "wss" && scheme != "ws")
        return std::nullopt;
    const std::size_t start = separator + 3;
    const std::size_t end = std::min(ticketUrl.find_first_of("/?#", start), ticketUrl.size());
    if (end == start)
        return std::nullopt; // no host to replace
    return scheme + "://" + AsciiLower(endpoint) + std::string(ticketUrl.substr(end));
}

bool IsConnectionLimit(int code) {
    return code == 409 || code == 4409;
}

// A repeat is compared after lowercasing and only its first place is kept: {"A", "a", "B"} gives
// {"a", "b"}.
TDmdataSockets::TDmdataSockets(const std::vector<std::string>& endpoints) {
    for (const std::string& endpoint : endpoints) {
        const std::string key = AsciiLower(endpoint);
        if (std::find(FKept.begin(), FKept.end(), key) == FKept.end())
            FKept.push_back(key);
    }
}

// Nothing changes for a code that is not a connection limit, for an endpoint not in FKept (already
// given up or never listed), or when it is the only one left. So a given-up endpoint's later
// refusals yield no second log line.
TDmdataSockets::TDecision TDmdataSockets::Refused(std::string_view endpoint, int code) {
    TDecision decision;
    const std::string key = AsciiLower(endpoint);
    const auto kept = std::find(FKept.begin(), FKept.end(), key);
    if (!IsConnectionLimit(code) || kept == FKept.end() || FKept.size() <= 1)
        return decision;
    FKept.erase(kept);
    FGivenUp.push_back(key);
    decision.GiveUp = true;
    std::string keeping;
    for (const std::string& other : FKept)
        keeping += (keeping.empty() ? "" : ", ") + other;
    decision.Line = "the contract allows fewer WebSocket connections (" + std::to_string(code) +
                    "): no socket on " + key + " while the feed runs; keeping " + keeping;
    return decision;
}

// The count and the kept endpoints joined with "、"; empty until Refused has given one up.
std::string TDmdataSockets::Notice() const {
    if (FGivenUp.empty())
        return {};
    std::string keeping;
    for (const std::string& endpoint : FKept)
        keeping += (keeping.empty() ? "" : "、") + endpoint;
    return "契約で使える接続数が足りないため、DM-D.S.S は " + std::to_string(FKept.size()) +
           " 本（" + keeping + "）で受信しています（フィードを起動し直すまで増やしません）";
}

} // namespace tobrel
