#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// DM-D.S.S's regional WebSocket endpoints: Tokyo and Osaka.
constexpr const char* DmdataTokyoEndpoint = "ws-tokyo.api.dmdata.jp";
constexpr const char* DmdataOsakaEndpoint = "ws-osaka.api.dmdata.jp";

// Whether endpoint names a WebSocket host: a host name, an IPv4 address or
// an IPv6 address in brackets, with an optional ":port" (1 to 65535). False
// with the reason otherwise.
bool IsDmdataEndpoint(std::string_view endpoint, std::string& reason);

// The ticket's WebSocket URL (from socket start) with its host and port
// replaced by endpoint's (an endpoint without a port takes the scheme's
// own); the scheme, path and query, which holds the ticket, stay. Nothing
// when the URL is not a ws or wss URL or the endpoint is not one.
std::optional<std::string> EndpointUrl(std::string_view ticketUrl, std::string_view endpoint);

// Whether a refusal says the contract allows no more connections: HTTP 409
// from socket start, or 4409 as the WebSocket's close code or the code of
// its error message.
bool IsConnectionLimit(int code);

// Which endpoints keep a DM-D.S.S socket. The feed opens one per endpoint;
// when one is refused because the contract allows fewer connections, that
// endpoint is given up for the rest of the run as long as another remains,
// so the feed never loops on the refusal. The last endpoint is never given
// up: its refusals are tried again with the usual back-off.
class TDmdataSockets {
  public:
    // The endpoints in the settings' order; a repeat is kept once.
    explicit TDmdataSockets(const std::vector<std::string>& endpoints);

    // The endpoints that keep a socket, in the settings' order.
    const std::vector<std::string>& Kept() const { return FKept; }

    struct TDecision {
        bool GiveUp = false; // close the endpoint's socket and open it no more
        std::string Line;    // for the log, once per endpoint given up; else empty
    };
    // A socket or ticket for endpoint was refused with code (IsConnectionLimit:
    // 409 or 4409; any other code changes nothing).
    TDecision Refused(std::string_view endpoint, int code);

    // For the "受信" page: that the contract allows fewer connections and
    // which endpoints keep a socket; empty when none was given up.
    std::string Notice() const;

  private:
    std::vector<std::string> FKept;
    std::vector<std::string> FGivenUp;
};

} // namespace tobrel
