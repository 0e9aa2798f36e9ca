#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// The start of a DM-D.S.S WebSocket (API v2): a POST to the socket API with
// the API key as Basic authorisation, whose answer names the WebSocket URL.
constexpr const char* DmdataProtocol = "dmdata.v2";

// The JSON body: classifications, types (VXSE45; with telegram.earthquake
// also VXSE51, VXSE52, VXSE53, VTSE41, VTSE51, VTSE52, VXSE62, VYSE50,
// VYSE51 and VYSE52), test "no" or "including",
// appName "Tobrel", formatMode "json".
std::string MakeTicketRequestBody(const std::vector<std::string>& classifications, bool test);
// "Basic " + Base64(key + ":").
std::string BasicAuthorization(const std::string& apiKey);

struct TTicketAnswer {
    bool Ok = false;
    std::string Url;     // websocket.url (holds the ticket: never logged)
    int Code = 0;        // the HTTP status or error.code
    // The classifications the socket carries (the answer's list; empty when
    // it names none).
    std::vector<std::string> Classifications;
    std::string Message; // a readable line for the log when not Ok
    // Seconds to wait before the next try when not Ok (0: the usual back-off).
    int RetryAfterSeconds = 0;
};

// Reads the answer; status is the HTTP status (0 when no answer came).
TTicketAnswer ReadTicketAnswer(int status, std::string_view body);

// Where the feed may send its key or open its socket: https and wss
// anywhere, plain http and ws only to this machine (127.0.0.1, ::1,
// localhost), and never with a user or key before "@". False with the
// reason otherwise; the reason never holds what stood before "@".
bool IsAllowedFeedUrl(std::string_view url, std::string& reason);
// The URL without a user or key before "@" in its authority, for a log line
// or a message about a URL that was refused.
std::string UrlWithoutCredentials(std::string_view url);
// The scheme, host and port of a URL, without its path and query (which may
// hold a ticket), for log lines.
std::string UrlForLog(std::string_view url);

} // namespace tobrel
