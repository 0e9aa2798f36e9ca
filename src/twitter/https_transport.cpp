/*
 * Carries out one blocking HTTPS exchange on a fresh libcurl easy handle, driven by its own multi
 * handle. Perform sets the options and gives the callbacks a TExchange that points at the caller's
 * response. It then performs and polls for up to 250 ms at a time, calling the pump after each
 * poll, until the transfer ends or the read timeout trips. The header callback resets the response
 * at each status line, so only the final answer remains. Every callback stamps the activity time
 * the timeout measures from, and the socket callbacks keep a process-wide count of open sockets.
 */
#include "twitter/https_transport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/text_encoding.h"

namespace tobrel {

namespace {

using TClockPoint = std::chrono::steady_clock::time_point;
constexpr long PollSliceMs = 250;
constexpr long MaxRedirects = 10;

// Raised by OpenSocket and lowered by CloseSocket across all transports, and read by
// OpenSocketCount.
std::atomic<int> GOpenSockets{0};

void InitCurlOnce() {
    static std::once_flag once;
    // call_once runs the global init only once, however many transports are made and from
    // whichever thread.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct TListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct TMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// State shared with the callbacks of one exchange.
struct TExchange {
    // Lives on Perform's stack. The pointers stay valid because Perform removes the handle before
    // it returns.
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
    // Example: with MaxBodySize 1000 and 900 bytes held, a 200-byte chunk would reach 1100, so
    // none of it is kept and the transfer fails. With MaxBodySize 0, any body fails.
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
        // A line without a colon, such as the blank line that ends the headers, is ignored. For
        // "Content-Type:  text/plain\r\n" the name is "Content-Type" and the value is
        // "text/plain".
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
    // Only a change in either byte count counts as activity, because this callback also runs while
    // nothing moves. Returning 0 lets the transfer go on.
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
        // For "a\r\n\r\nb" the lines are "a", "" and "b". The empty one is skipped, and each of
        // the others is logged with the prefix.
        std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        const std::string text = TrimLineEnd(line);
        if (text.empty())
            continue;
        // The first 14 characters are compared in lower case, so an Authorization header in any
        // case is logged without its value.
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
    // The handshake time stays 0 until the TLS handshake completes, so a positive value lets the
    // read timeout start counting.
    return curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &connected) == CURLE_OK &&
           connected > 0;
}

} // namespace

std::string THttpResponse::Header(std::string_view name) const {
    // Names compare case-insensitively and the first match wins. A missing header gives the same
    // empty text as an empty one.
    const std::string wanted = AsciiLower(std::string(name));
    for (const auto& [key, value] : Headers)
        if (AsciiLower(key) == wanted)
            return value;
    return {};
}

THttpsTransport::THttpsTransport(THttpsSettings settings) : FSettings(std::move(settings)) {
    InitCurlOnce();
}

int THttpsTransport::OpenSocketCount() {
    return GOpenSockets.load();
}

bool THttpsTransport::Perform(const THttpRequest& request, THttpResponse& response,
                              std::string& error) {
    // Both are reset first, so a failure never leaves parts of an earlier answer behind.
    response = THttpResponse();
    error.clear();

    std::unique_ptr<CURL, TEasyDeleter> easyHandle(curl_easy_init());
    std::unique_ptr<CURLM, TMultiDeleter> multiHandle(curl_multi_init());
    if (!easyHandle || !multiHandle) {
        error = "The HTTP client could not be created";
        return false;
    }
    CURL* easy = easyHandle.get();

    TExchange exchange;
    exchange.Response = &response;
    exchange.WireLog = &FWireLog;
    exchange.MaxBodySize = FSettings.MaxBodySize;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only https is allowed, for the first URL and for every redirect, with at most MaxRedirects
    // hops.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The minimum and the maximum are both TLS 1.2, so no other version is negotiated.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!FSettings.CAFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, FSettings.CAFile.c_str());
    // An empty proxy together with a no-proxy list of "*" keeps any proxy settings from the
    // environment out of use.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    // Each exchange opens its own connection and closes it when done, and no connection is reused.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(FSettings.ConnectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, FSettings.UserAgent.c_str());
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
    if (FWireLog) {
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
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" on larger posts and
    // then waiting for the interim answer.
    addHeader("Expect:");
    for (const auto& header : request.Headers)
        addHeader(header);

    std::unique_ptr<curl_mime, TMimeDeleter> mime;
    // Parts take precedence over a plain body. A Post without parts sends Body with its exact
    // size, so the body may hold NUL bytes, and libcurl reads it from request.Body during the
    // transfer.
    if (!request.Parts.empty()) {
        mime.reset(curl_mime_init(easy));
        for (const auto& part : request.Parts) {
            curl_mimepart* p = curl_mime_addpart(mime.get());
            curl_mime_name(p, part.Name.c_str());
            curl_mime_data(p, part.Content.data(), part.Content.size());
            if (!part.FileName.empty())
                curl_mime_filename(p, part.FileName.c_str());
            curl_mime_type(p, part.ContentType.c_str());
            curl_mime_encoder(p, "binary");
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
    } else if (request.Post) {
        if (!request.ContentType.empty())
            addHeader("Content-Type: " + request.ContentType);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.Body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // The list is taken over here, after the last addHeader call, including the optional
    // Content-Type.
    std::unique_ptr<curl_slist, TListDeleter> headers(rawHeaders);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    CURLM* multi = multiHandle.get();
    curl_multi_add_handle(multi, easy);

    CURLcode result = CURLE_OK;
    bool finished = false;
    bool readTimedOut = false;
    bool connected = false;
    // The activity clock starts now and is moved forward when the handshake is first seen done, so
    // time spent connecting falls under the connect timeout only.
    exchange.LastActivity = std::chrono::steady_clock::now();
    while (true) {
        int running = 0;
        const CURLMcode multiResult = curl_multi_perform(multi, &running);
        if (multiResult != CURLM_OK) {
            error = curl_multi_strerror(multiResult);
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0)
            break;

        const auto now = std::chrono::steady_clock::now();
        if (!connected && IsConnected(easy)) {
            connected = true;
            exchange.LastActivity = std::max(exchange.LastActivity, now);
        }
        // Example: with a ReadTimeout of 30000 ms, the transfer is abandoned 30 s after the last
        // header line, body chunk or byte-count change.
        if (connected && now - exchange.LastActivity >= FSettings.ReadTimeout) {
            readTimedOut = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, PollSliceMs, nullptr);
        if (FPump)
            FPump();
    }
    curl_multi_remove_handle(multi, easy);
    // Closes the connection now rather than when the handles go.
    easyHandle.reset();
    multiHandle.reset();

    // The checks run in this order: read timeout, multi error, missing result, oversize body, then
    // libcurl's code. TooLarge comes before the code because the refused write makes libcurl
    // report a write error instead.
    if (readTimedOut) {
        error = "Read timed out: no data for " + std::to_string(FSettings.ReadTimeout.count()) +
                " ms";
        return false;
    }
    if (!error.empty())
        return false;
    if (!finished) {
        error = "The transfer ended without a result";
        return false;
    }
    if (exchange.TooLarge) {
        error = "The answer is larger than " + std::to_string(FSettings.MaxBodySize) + " bytes";
        return false;
    }
    if (result != CURLE_OK) {
        // The error buffer is preferred because it holds libcurl's detailed text. The generic
        // message is used when the buffer stayed empty.
        error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(result);
        return false;
    }
    // The status of the final answer.
    const auto space = response.StatusLine.find(' ');
    long status = 0;
    // For "HTTP/1.1 204 No Content", the text after the first space parses as 204. A missing space
    // leaves 0, which fails the check below.
    if (space != std::string::npos)
        status = std::strtol(response.StatusLine.c_str() + space + 1, nullptr, 10);
    response.Status = status;
    if (status < 200 || status > 299) {
        error = response.StatusLine.empty() ? "No status line in the answer" : response.StatusLine;
        return false;
    }
    return true;
}

} // namespace tobrel
