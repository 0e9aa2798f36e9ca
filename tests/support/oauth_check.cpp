#include "oauth_check.h"

#include <algorithm>
#include <cctype>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tobrel::test {

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

void SkipSpaces(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
}

} // namespace

std::string Rfc3986Encode(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

TParamList ParseForm(std::string_view text) {
    TParamList result;
    while (!text.empty()) {
        const auto amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty())
            continue;
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            result.emplace_back(UrlDecode(pair, true), "");
        else
            result.emplace_back(UrlDecode(pair.substr(0, eq), true),
                                UrlDecode(pair.substr(eq + 1), true));
    }
    return result;
}

bool ParseAuthorization(std::string_view value, std::map<std::string, std::string>& params) {
    params.clear();
    SkipSpaces(value);
    if (value.size() < 6 || Lower(value.substr(0, 6)) != "oauth ")
        return false;
    value.remove_prefix(6);
    while (true) {
        SkipSpaces(value);
        if (value.empty())
            return true;
        const auto eq = value.find('=');
        if (eq == std::string_view::npos || eq + 1 >= value.size() || value[eq + 1] != '"')
            return false;
        const std::string name(value.substr(0, eq));
        value.remove_prefix(eq + 2);
        const auto quote = value.find('"');
        if (quote == std::string_view::npos)
            return false;
        params[UrlDecode(name, false)] = UrlDecode(value.substr(0, quote), false);
        value.remove_prefix(quote + 1);
        SkipSpaces(value);
        if (value.empty())
            return true;
        if (value.front() != ',')
            return false;
        value.remove_prefix(1);
    }
}

std::string HmacSha1Base64(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (unsigned i = 0; i < length; i += 3) {
        const unsigned n = (digest[i] << 16) | ((i + 1 < length ? digest[i + 1] : 0) << 8) |
                           (i + 2 < length ? digest[i + 2] : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < length ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < length ? alphabet[n & 63] : '=';
    }
    return out;
}

std::string SignatureBaseString(const TSignatureInput& input) {
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [name, value] : input.OAuth)
        if (name != "oauth_signature" && name != "realm")
            encoded.emplace_back(Rfc3986Encode(name), Rfc3986Encode(value));
    for (const auto& [name, value] : input.Query)
        encoded.emplace_back(Rfc3986Encode(name), Rfc3986Encode(value));
    for (const auto& [name, value] : input.Form)
        encoded.emplace_back(Rfc3986Encode(name), Rfc3986Encode(value));
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (const auto& [name, value] : encoded) {
        if (!normalized.empty())
            normalized += '&';
        normalized += name + "=" + value;
    }
    std::string host = Lower(input.Host);
    if (host.ends_with(":443"))
        host.resize(host.size() - 4);
    const std::string baseUri = "https://" + host + input.Path;
    return input.Method + "&" + Rfc3986Encode(baseUri) + "&" + Rfc3986Encode(normalized);
}

std::string ExpectedSignature(const TSignatureInput& input, std::string_view consumerSecret,
                              std::string_view tokenSecret) {
    const std::string key = Rfc3986Encode(consumerSecret) + "&" + Rfc3986Encode(tokenSecret);
    return HmacSha1Base64(key, SignatureBaseString(input));
}

} // namespace tobrel::test
