#include "services/common/https_url.h"

#include <cctype>
#include <memory>

#include <curl/curl.h>

namespace tobrel {

namespace {

struct TUrlDeleter {
    // Lets unique_ptr free the parsed handle with curl_url_cleanup on every return path.
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed address; nothing when it has none.
std::optional<std::string> Part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    // curl hands back a string it allocated, which must go back through curl_free; a part curl
    // reports as absent gives nullopt.
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr)
        return std::nullopt;
    std::string text = value;
    curl_free(value);
    return text;
}

bool IsHostName(const std::string& host) {
    // An empty host or one over 253 bytes is refused before its characters are looked at.
    if (host.empty() || host.size() > 253)
        return false;
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    return true;
}

} // namespace

std::optional<THttpsUrl> ReadHttpsUrl(const std::string& url, std::string& reason) {
    std::unique_ptr<CURLU, TUrlDeleter> parsed(curl_url());
    if (!parsed) {
        reason = "アドレスを読めません";
        return std::nullopt;
    }
    // Only an address with its scheme: "example.com/x" is no https:// address.
    if (url.size() < 8 || url.compare(0, 8, "https://") != 0) {
        // A "://" anywhere means some other scheme was written; without one the address has no
        // scheme at all.
        reason = url.find("://") == std::string::npos ? "https:// で始まるアドレスではありません"
                                                      : "https:// のほかの形（http:// など）は使えません";
        return std::nullopt;
    }
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        reason = "アドレスの形が正しくありません";
        return std::nullopt;
    }
    if (Part(parsed.get(), CURLUPART_USER) || Part(parsed.get(), CURLUPART_PASSWORD)) {
        reason = "アドレスにユーザー名やパスワードは付けられません";
        return std::nullopt;
    }
    if (Part(parsed.get(), CURLUPART_FRAGMENT)) {
        reason = "アドレスに # 以降は付けられません";
        return std::nullopt;
    }
    const std::string host = Part(parsed.get(), CURLUPART_HOST).value_or("");
    // The host as written: a name that only decoding made readable is refused.
    if (!IsHostName(host) || url.compare(8, host.size(), host) != 0) {
        reason = "サーバー名に使えない文字があります";
        return std::nullopt;
    }
    THttpsUrl parts;
    parts.Host = host;
    if (const auto port = Part(parsed.get(), CURLUPART_PORT)) {
        // Five digits at most keeps stoi from overflowing; 65536 to 99999 still fail the range
        // test. Example: port "8443" makes Host "example.com:8443".
        const bool digits = !port->empty() && port->size() <= 5 &&
                            port->find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(*port) < 1 || std::stoi(*port) > 65535) {
            reason = "ポートは 1〜65535 の数字です";
            return std::nullopt;
        }
        parts.Host += ":" + *port;
    }
    parts.Path = Part(parsed.get(), CURLUPART_PATH).value_or("/");
    parts.Query = Part(parsed.get(), CURLUPART_QUERY).value_or("");
    return parts;
}

} // namespace tobrel
