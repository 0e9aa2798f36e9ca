/*
 * Builds the DM-D.S.S socket-start request (JSON body and Basic header) and reads its answer into
 * a TTicketAnswer with a log line and a retry delay. It also vets URLs before the key or socket
 * goes to them. SplitUrl parses for both IsAllowedFeedUrl and UrlForLog. UrlWithoutCredentials
 * strips userinfo on its own, so a URL that SplitUrl refuses can still be shown.
 */
#include "feed/dmdata_ticket.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "jma/body_decoding.h"
#include "jma/json_reading.h"

namespace tobrel {

using nlohmann::json;

std::string MakeTicketRequestBody(const std::vector<std::string>& classifications, bool test) {
    // VXSE45 is always asked for; the other types are added only when the classifications hold
    // exactly "telegram.earthquake" (case counts).
    json types = json::array({"VXSE45"});
    if (std::find(classifications.begin(), classifications.end(), "telegram.earthquake") !=
        classifications.end())
        for (const char* type : {"VXSE51", "VXSE52", "VXSE53", "VTSE41", "VTSE51", "VTSE52",
                                 "VXSE62", "VYSE50", "VYSE51", "VYSE52"})
            types.push_back(type);
    const json body{{"classifications", classifications},
                    {"types", types},
                    {"test", test ? "including" : "no"},
                    {"appName", "Tobrel"},
                    {"formatMode", "json"}};
    // dump() with no indent gives a single-line body.
    return body.dump();
}

std::string BasicAuthorization(const std::string& apiKey) {
    // The key is the user and the password is empty.
    return "Basic " + EncodeBase64(apiKey + ":");
}

TTicketAnswer ReadTicketAnswer(int status, std::string_view body) {
    TTicketAnswer answer;
    answer.Code = status;
    std::string error;
    const auto root = ParseJson(body, error);
    std::string serverMessage;
    if (root) {
        if (const json* failure = Member(*root, "error")) {
            serverMessage = TextMember(*failure, "message").value_or("");
            if (const auto code = IntegerMember(*failure, "code"); code && status == 200)
                answer.Code = *code;
        }
    }
    // A 200 "ok" answer without a usable URL gets its own message rather than the status switch
    // below.
    if (answer.Code == 200 && root && TextMember(*root, "status").value_or("") == "ok") {
        const json* socket = Member(*root, "websocket");
        const std::string url = socket ? TextMember(*socket, "url").value_or("") : "";
        if (url.rfind("wss://", 0) == 0 || url.rfind("ws://", 0) == 0) {
            answer.Ok = true;
            answer.Url = url;
            if (const json* granted = Member(*root, "classifications"); granted && granted->is_array())
                for (const json& item : *granted)
                    if (item.is_string() && answer.Classifications.size() < 16)
                        answer.Classifications.push_back(item.get<std::string>());
            return answer;
        }
        answer.Message = "the answer names no WebSocket URL";
        return answer;
    }
    const std::string detail = serverMessage.empty() ? "" : " (" + serverMessage + ")";
    // 401, 403 and 402 wait 300 seconds, and 409 waits 60. Every other code leaves
    // RetryAfterSeconds at 0, the usual back-off. A 200 that is JSON but not "ok" reads as "HTTP
    // 200" with the server's message, if there is one.
    switch (answer.Code) {
    case 0:
        answer.Message = "no answer from the socket API";
        break;
    case 401:
    case 403:
        answer.Message = "HTTP " + std::to_string(answer.Code) +
                         ": the API key was refused; check [DMData] ApiKey" + detail;
        answer.RetryAfterSeconds = 300;
        break;
    case 402:
        answer.Message = "HTTP 402: no contract for the classifications asked for" + detail +
                         "; trying again later";
        answer.RetryAfterSeconds = 300;
        break;
    case 409:
        answer.Message = "HTTP 409: the account's WebSocket connections are all in use" + detail +
                         "; trying again later";
        answer.RetryAfterSeconds = 60;
        break;
    default:
        answer.Message = "HTTP " + std::to_string(answer.Code) + detail;
        if (!root && answer.Code == 200)
            answer.Message = "the answer is not JSON: " + error;
        break;
    }
    return answer;
}

namespace {

struct TUrlParts {
    std::string Scheme;
    std::string Host; // without brackets
    std::string Authority;
};

bool SplitUrl(std::string_view url, TUrlParts& parts) {
    const auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    parts.Scheme = std::string(url.substr(0, colon));
    for (char& c : parts.Scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = url.substr(colon + 3);
    const auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    parts.Authority = std::string(authority);
    if (authority.find('@') != std::string_view::npos)
        return false; // no credentials in the URL
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        parts.Host = std::string(authority.substr(1, close - 1));
    } else {
        parts.Host = std::string(authority.substr(0, authority.find(':')));
    }
    for (char& c : parts.Host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !parts.Host.empty();
}

} // namespace

bool IsAllowedFeedUrl(std::string_view url, std::string& reason) {
    TUrlParts parts;
    if (!SplitUrl(url, parts)) {
        const std::string shown = UrlWithoutCredentials(url);
        // UrlWithoutCredentials shortens the URL only when its authority has an '@', so a length
        // change tells the two reasons apart without quoting the userinfo.
        reason = (shown.size() != url.size() ? "no user or key before \"@\" in a URL: "
                                             : "not a URL: ") +
                 shown.substr(0, 80);
        return false;
    }
    if (parts.Scheme == "https" || parts.Scheme == "wss")
        return true;
    if (parts.Scheme == "http" || parts.Scheme == "ws") {
        if (parts.Host == "127.0.0.1" || parts.Host == "::1" || parts.Host == "localhost")
            return true;
        reason = parts.Scheme + " without TLS is taken only for this machine: " + UrlForLog(url);
        return false;
    }
    reason = "unknown scheme " + parts.Scheme;
    return false;
}

std::string UrlWithoutCredentials(std::string_view url) {
    const auto colon = url.find("://");
    if (colon == std::string_view::npos)
        return std::string(url);
    const std::size_t start = colon + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const auto at = url.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

// A URL with an '@' in its authority gives "(not a URL)", because SplitUrl refuses it.
std::string UrlForLog(std::string_view url) {
    TUrlParts parts;
    if (!SplitUrl(url, parts))
        return "(not a URL)";
    return parts.Scheme + "://" + parts.Authority;
}

} // namespace tobrel
