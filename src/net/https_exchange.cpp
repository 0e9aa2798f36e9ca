#include "net/https_exchange.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <sys/socket.h>
#include <unistd.h>

#include "common/text_encoding.h"

namespace tobrel {

namespace {

using TClockPoint = std::chrono::steady_clock::time_point;
constexpr long MaxRedirects = 10;

std::atomic<int> GOpenSockets{0};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct TMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// State shared with the callbacks of one exchange.
struct TExchange {
    THttpResponse* Response = nullptr;
    const THttpsTransport::TWireLog* WireLog = nullptr;
    std::size_t MaxBodySize = 0;
    bool TooLarge = false;
    TClockPoint LastActivity;
    curl_off_t LastUpload = 0;
    curl_off_t LastDownload = 0;
};

std::string TrimLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<TExchange*>(user);
    const size_t bytes = size * count;
    exchange->LastActivity = std::chrono::steady_clock::now();
    if (exchange->Response->Body.size() + bytes > exchange->MaxBodySize) {
        exchange->TooLarge = true;
        return 0; // ends the transfer with a write error
    }
    exchange->Response->Body.append(data, bytes);
    return bytes;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<TExchange*>(user);
    const size_t bytes = size * count;
    exchange->LastActivity = std::chrono::steady_clock::now();
    const std::string_view line(data, bytes);
    // Each answer of a redirect chain (and an interim 100) starts anew; the
    // last status line seen is the final one.
    if (line.starts_with("HTTP/")) {
        exchange->Response->StatusLine = TrimLineEnd(line);
        exchange->Response->Headers.clear();
        exchange->Response->Body.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        exchange->Response->Headers.emplace_back(std::string(line.substr(0, colon)),
                                                 TrimLineEnd(value));
    }
    return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* exchange = static_cast<TExchange*>(user);
    if (dlnow != exchange->LastDownload || ulnow != exchange->LastUpload) {
        exchange->LastDownload = dlnow;
        exchange->LastUpload = ulnow;
        exchange->LastActivity = std::chrono::steady_clock::now();
    }
    return 0;
}

curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t s =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s != CURL_SOCKET_BAD)
        ++GOpenSockets;
    return s;
}

int CloseSocket(void*, curl_socket_t s) {
    --GOpenSockets;
    return ::close(s);
}

void LogLines(const THttpsTransport::TWireLog& log, const char* prefix, std::string_view block) {
    while (!block.empty()) {
        const auto end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        const std::string text = TrimLineEnd(line);
        if (text.empty())
            continue;
        if (AsciiLower(text.substr(0, 14)) == "authorization:")
            log(std::string(prefix) + "Authorization: (hidden)");
        else
            log(prefix + text);
    }
}

int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* exchange = static_cast<TExchange*>(user);
    const auto& log = *exchange->WireLog;
    const std::string_view block(data, size);
    switch (type) {
    case CURLINFO_TEXT:
        LogLines(log, "* ", block);
        break;
    case CURLINFO_HEADER_IN:
        LogLines(log, "< ", block);
        break;
    case CURLINFO_HEADER_OUT:
        LogLines(log, "> ", block);
        break;
    case CURLINFO_DATA_IN:
        log("<< " + std::to_string(size) + " bytes");
        break;
    case CURLINFO_DATA_OUT:
        log(">> " + std::to_string(size) + " bytes");
        break;
    default:
        break;
    }
    return 0;
}

bool IsConnected(CURL* easy) {
    curl_off_t connected = 0;
    return curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &connected) == CURLE_OK &&
           connected > 0;
}

} // namespace


struct THttpsExchange::TState {
    THttpsSettings Settings;
    const THttpsTransport::TWireLog* WireLog = nullptr;
    TExchange Exchange;
    THttpResponse Response;
    std::unique_ptr<CURL, TEasyDeleter> Easy;
    std::unique_ptr<curl_slist, TListDeleter> Headers;
    std::unique_ptr<curl_mime, TMimeDeleter> Mime;
    std::string Body; // a plain body must outlive the transfer
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    bool Connected = false;
};

THttpsExchange::THttpsExchange(const THttpsSettings& settings,
                               const THttpsTransport::TWireLog& wireLog)
    : FState(std::make_unique<TState>()) {
    InitCurlOnce();
    FState->Settings = settings;
    FState->WireLog = &wireLog;
}

THttpsExchange::~THttpsExchange() = default;

int THttpsExchange::OpenSocketCount() {
    return GOpenSockets.load();
}

CURL* THttpsExchange::Easy() const {
    return FState->Easy.get();
}

bool THttpsExchange::Prepare(const THttpRequest& request, std::string& error) {
    TState& s = *FState;
    s.Easy.reset(curl_easy_init());
    if (!s.Easy) {
        error = "The HTTP client could not be created";
        return false;
    }
    CURL* easy = s.Easy.get();
    const THttpsSettings& settings = s.Settings;

    TExchange& exchange = s.Exchange;
    exchange.Response = &s.Response;
    exchange.WireLog = s.WireLog;
    exchange.MaxBodySize = settings.MaxBodySize;

    curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, s.ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, settings.FollowRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    const long maxVersion = settings.Tls == TTlsVersions::Tls12Only
                                ? static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2)
                                : static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | maxVersion);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.CAFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.CAFile.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.ConnectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.UserAgent.c_str());
    if (request.AcceptGzip)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    if (*s.WireLog) {
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, Debug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &exchange);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }

    curl_slist* rawHeaders = nullptr;
    auto addHeader = [&rawHeaders](const std::string& header) {
        if (curl_slist* next = curl_slist_append(rawHeaders, header.c_str()))
            rawHeaders = next;
    };
    addHeader("Accept: */*");
    addHeader("Expect:");
    for (const auto& header : request.Headers)
        addHeader(header);

    if (!request.Parts.empty()) {
        s.Mime.reset(curl_mime_init(easy));
        for (const auto& part : request.Parts) {
            curl_mimepart* p = curl_mime_addpart(s.Mime.get());
            curl_mime_name(p, part.Name.c_str());
            curl_mime_data(p, part.Content.data(), part.Content.size());
            if (!part.FileName.empty())
                curl_mime_filename(p, part.FileName.c_str());
            curl_mime_type(p, part.ContentType.c_str());
            curl_mime_encoder(p, "binary");
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, s.Mime.get());
    } else if (request.Post) {
        if (!request.ContentType.empty())
            addHeader("Content-Type: " + request.ContentType);
        s.Body = request.Body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(s.Body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, s.Body.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    s.Headers.reset(rawHeaders);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s.Headers.get());
    exchange.LastActivity = std::chrono::steady_clock::now();
    return true;
}

bool THttpsExchange::ReadTimedOut(std::chrono::steady_clock::time_point now) {
    TState& s = *FState;
    if (!s.Connected && IsConnected(s.Easy.get())) {
        s.Connected = true;
        s.Exchange.LastActivity = std::max(s.Exchange.LastActivity, now);
    }
    return s.Connected && now - s.Exchange.LastActivity >= s.Settings.ReadTimeout;
}

THttpsOutcome THttpsExchange::TimedOut() {
    FState->Easy.reset(); // closes the connection now
    THttpsOutcome outcome;
    outcome.Error = "Read timed out: no data for " +
                    std::to_string(FState->Settings.ReadTimeout.count()) + " ms";
    return outcome;
}

THttpsOutcome THttpsExchange::Finish(CURLcode result) {
    TState& s = *FState;
    THttpsOutcome outcome;
    const std::string curlError =
        s.ErrorBuffer[0] != '\0' ? std::string(s.ErrorBuffer) : curl_easy_strerror(result);
    s.Easy.reset(); // closes the connection now rather than when the exchange goes
    if (s.Exchange.TooLarge) {
        outcome.Error =
            "The answer is larger than " + std::to_string(s.Settings.MaxBodySize) + " bytes";
        return outcome;
    }
    if (result != CURLE_OK) {
        outcome.Error = curlError;
        return outcome;
    }
    // The status of the final answer.
    THttpResponse& response = s.Response;
    const auto space = response.StatusLine.find(' ');
    long status = 0;
    if (space != std::string::npos)
        status = std::strtol(response.StatusLine.c_str() + space + 1, nullptr, 10);
    response.Status = status;
    outcome.Response = std::move(response);
    if (status < 200 || status > 299) {
        outcome.Error = outcome.Response.StatusLine.empty() ? "No status line in the answer"
                                                            : outcome.Response.StatusLine;
        if (status >= 300 && status <= 399 && !s.Settings.FollowRedirects)
            outcome.Error += " (not followed)";
        return outcome;
    }
    outcome.Ok = true;
    return outcome;
}

} // namespace tobrel
