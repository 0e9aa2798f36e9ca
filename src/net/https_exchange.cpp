#include "net/https_exchange.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "common/text_encoding.h"
#include "net/kept_connections.h"

namespace tobrel {

namespace {

using TClockPoint = std::chrono::steady_clock::time_point;
constexpr long MaxRedirects = 10;

std::atomic<int> GOpenSockets{0};
std::atomic<int> GConnectionsOpened{0};
// How long a kept connection may stay idle before libcurl stops reusing it:
// a server that keeps it is welcome to; a dead one is found by the liveness
// check before reuse, by TCP keep-alive and by the watch on its socket.
constexpr long KeptMaxIdleSeconds = 24L * 3600;
// TCP keep-alive of a kept connection: the kernel's probes, which never wake
// the program, keep routers' state and find a peer that vanished.
constexpr long KeepAliveIdleSeconds = 60;
constexpr long KeepAliveIntervalSeconds = 20;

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
    // The kept road: the server's origin, for the registry of its sockets.
    bool Kept = false;
    std::string Origin;
    bool WarmOnly = false;
    // The connection stands (made or reused) and the request is about to go.
    bool Ready = false;
    // Bytes of the request's body were handed to libcurl to send.
    bool BodyRead = false;
    // libcurl wanted to send the body again on a new connection after some of
    // it had gone out on one that died; it was refused.
    bool RewindRefused = false;
};

// A request body (or one part of a multipart body) read by libcurl through
// the exchange, so that it is never sent twice without the exchange knowing.
struct TBodySource {
    TExchange* Exchange = nullptr;
    const std::string* Content = nullptr;
    std::size_t Position = 0;
};

size_t ReadBodyBytes(char* buffer, size_t size, size_t count, void* user) {
    auto* source = static_cast<TBodySource*>(user);
    const std::size_t left = source->Content->size() - source->Position;
    const std::size_t bytes = std::min(left, size * count);
    if (bytes == 0)
        return 0;
    std::copy_n(source->Content->data() + source->Position, bytes, buffer);
    source->Position += bytes;
    source->Exchange->BodyRead = true;
    return bytes;
}

// libcurl rewinds a body to send the request again on a new connection when
// the kept one died before any answer came. Before any of the body went out
// that is safe; after, the server may have acted on it, so the exchange ends
// instead and its caller's rules for a lost answer hold.
int SeekBodyBytes(void* user, curl_off_t offset, int origin) {
    auto* source = static_cast<TBodySource*>(user);
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    if (source->Exchange->BodyRead) {
        source->Exchange->RewindRefused = true;
        return CURL_SEEKFUNC_CANTSEEK;
    }
    source->Position = 0;
    return CURL_SEEKFUNC_OK;
}

// Called once the connection stands, made or reused, just before the request
// goes out; a warm-up ends here.
int BeforeRequest(void* user, char*, char*, int, int) {
    auto* exchange = static_cast<TExchange*>(user);
    exchange->Ready = true;
    exchange->LastActivity = std::chrono::steady_clock::now();
    return exchange->WarmOnly ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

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

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t s =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s == CURL_SOCKET_BAD)
        return s;
    ++GOpenSockets;
    ++GConnectionsOpened;
    const auto* exchange = static_cast<const TExchange*>(user);
    if (exchange && exchange->Kept)
        kept::SocketOpened(s, exchange->Origin);
    return s;
}

// A kept connection outlives the exchange that opened it, so this callback
// takes no exchange.
int CloseSocket(void*, curl_socket_t s) {
    kept::SocketClosed(s);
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

} // namespace


// An exchange on the kept road counts as under way with its server from its
// preparation until libcurl let go of it.
class TKeptUse {
public:
    ~TKeptUse() { End(); }
    void Begin(const std::string& origin) {
        End();
        FOrigin = origin;
        FActive = true;
        kept::ExchangeBegins(FOrigin);
    }
    void End() {
        if (FActive)
            kept::ExchangeEnds(FOrigin);
        FActive = false;
    }

private:
    std::string FOrigin;
    bool FActive = false;
};

struct THttpsExchange::TState {
    TKeptUse KeptUse; // ends after the easy handle is gone
    THttpsSettings Settings;
    const THttpsTransport::TWireLog* WireLog = nullptr;
    TExchange Exchange;
    THttpResponse Response;
    std::unique_ptr<CURL, TEasyDeleter> Easy;
    std::unique_ptr<curl_slist, TListDeleter> Headers;
    std::unique_ptr<curl_mime, TMimeDeleter> Mime;
    THttpRequest Request; // its bodies must outlive the transfer
    std::vector<TBodySource> Sources; // fixed before the transfer starts
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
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

int THttpsExchange::ConnectionsOpened() {
    return GConnectionsOpened.load();
}

CURL* THttpsExchange::Easy() const {
    return FState->Easy.get();
}

bool THttpsExchange::Prepare(THttpRequest request, std::string& error) {
    TState& s = *FState;
    s.Easy.reset(curl_easy_init());
    if (!s.Easy) {
        error = "The HTTP client could not be created";
        return false;
    }
    CURL* easy = s.Easy.get();
    const THttpsSettings& settings = s.Settings;
    const bool kept = settings.Connections == TConnectionUse::Kept;
    s.Request = std::move(request);
    const THttpRequest& r = s.Request;

    TExchange& exchange = s.Exchange;
    exchange.Response = &s.Response;
    exchange.WireLog = s.WireLog;
    exchange.MaxBodySize = settings.MaxBodySize;
    exchange.Kept = kept;
    exchange.Origin = kept ? kept::OriginOf(r.Url) : std::string();
    exchange.WarmOnly = r.WarmOnly;
    if (kept)
        s.KeptUse.Begin(exchange.Origin);

    curl_easy_setopt(easy, CURLOPT_URL, r.Url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, s.ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, settings.FollowRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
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
    if (kept) {
        // The thread's connection cache, TLS sessions and DNS answers; HTTP/2
        // where the server offers it, and a request that finds the server's
        // connection still being made waits for it rather than open another.
        curl_easy_setopt(easy, CURLOPT_SHARE, kept::ThreadShare());
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, KeptMaxIdleSeconds);
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, KeepAliveIdleSeconds);
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, KeepAliveIntervalSeconds);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.ConnectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.UserAgent.c_str());
    if (r.AcceptGzip)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, BeforeRequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, nullptr);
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
    for (const auto& header : r.Headers)
        addHeader(header);

    // On the kept road the bodies are read through the exchange (see
    // SeekBodyBytes); the sources are fixed before any is handed out.
    s.Sources.clear();
    if (kept) {
        s.Sources.reserve(r.Parts.empty() ? 1 : r.Parts.size());
        if (r.Parts.empty())
            s.Sources.push_back({&exchange, &r.Body, 0});
        else
            for (const auto& part : r.Parts)
                s.Sources.push_back({&exchange, &part.Content, 0});
    }
    if (!r.Parts.empty()) {
        s.Mime.reset(curl_mime_init(easy));
        for (std::size_t i = 0; i < r.Parts.size(); ++i) {
            const TFormPart& part = r.Parts[i];
            curl_mimepart* p = curl_mime_addpart(s.Mime.get());
            curl_mime_name(p, part.Name.c_str());
            if (kept)
                curl_mime_data_cb(p, static_cast<curl_off_t>(part.Content.size()), ReadBodyBytes,
                                  SeekBodyBytes, nullptr, &s.Sources[i]);
            else
                curl_mime_data(p, part.Content.data(), part.Content.size());
            if (!part.FileName.empty())
                curl_mime_filename(p, part.FileName.c_str());
            curl_mime_type(p, part.ContentType.c_str());
            curl_mime_encoder(p, "binary");
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, s.Mime.get());
    } else if (r.Post) {
        if (!r.ContentType.empty())
            addHeader("Content-Type: " + r.ContentType);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.Body.size()));
        if (kept) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadBodyBytes);
            curl_easy_setopt(easy, CURLOPT_READDATA, &s.Sources[0]);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekBodyBytes);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, &s.Sources[0]);
        } else {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.Body.c_str());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    s.Headers.reset(rawHeaders);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s.Headers.get());
    exchange.LastActivity = std::chrono::steady_clock::now();
    return true;
}

bool THttpsExchange::ReadTimedOut(std::chrono::steady_clock::time_point now) {
    // Counted from the moment the connection stood (made or reused): the
    // connect time-out covers what comes before.
    const TState& s = *FState;
    return s.Exchange.Ready && now - s.Exchange.LastActivity >= s.Settings.ReadTimeout;
}

bool THttpsExchange::RequestSent() const {
    const TState& s = *FState;
    // Before the connection stood (name, TCP, TLS) nothing of the request
    // can have gone out; a warm-up never sends one.
    if (!s.Easy || !s.Exchange.Ready || s.Exchange.WarmOnly)
        return false;
    // The body handed over to be sent counts as gone: libcurl may have
    // written it with the header.
    if (s.Exchange.BodyRead)
        return true;
    long headerBytes = 0;
    curl_off_t bodyBytes = 0;
    CURL* easy = s.Easy.get();
    return (curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &headerBytes) == CURLE_OK &&
            headerBytes > 0) ||
           (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &bodyBytes) == CURLE_OK &&
            bodyBytes > 0);
}

void THttpsExchange::Abandon() {
    if (FState->Easy)
        curl_easy_setopt(FState->Easy.get(), CURLOPT_FORBID_REUSE, 1L);
}

THttpsOutcome THttpsExchange::TimedOut() {
    THttpsOutcome outcome;
    outcome.RequestSent = RequestSent();
    FState->Easy.reset(); // closes the connection now
    FState->KeptUse.End();
    outcome.Error = "Read timed out: no data for " +
                    std::to_string(FState->Settings.ReadTimeout.count()) + " ms";
    return outcome;
}

THttpsOutcome THttpsExchange::Finish(CURLcode result) {
    TState& s = *FState;
    THttpsOutcome outcome;
    const std::string curlError =
        s.ErrorBuffer[0] != '\0' ? std::string(s.ErrorBuffer) : curl_easy_strerror(result);
    outcome.RequestSent = RequestSent() || s.Exchange.RewindRefused;
    // Closes a connection that is not kept now rather than when the exchange goes.
    s.Easy.reset();
    s.KeptUse.End();
    if (s.Exchange.WarmOnly) {
        if (s.Exchange.Ready)
            outcome.Ok = true;
        else
            outcome.Error = result == CURLE_OK ? std::string("No connection was made") : curlError;
        return outcome;
    }
    if (s.Exchange.RewindRefused) {
        outcome.Error = "The connection was lost after the request went out, before any answer; "
                        "it was not sent again";
        return outcome;
    }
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
