#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrel::test {

// The service side of OAuth 1.0a (RFC 5849), written independently of the
// client's signer: it parses what arrived and recomputes the signature from
// the normalised request parameters.

using TParamList = std::vector<std::pair<std::string, std::string>>;

// RFC 3986 encoding of UTF-8 bytes (unreserved characters stay).
std::string Rfc3986Encode(std::string_view bytes);
// %XX to bytes; with plusIsSpace, "+" becomes a space (form encoding).
std::string UrlDecode(std::string_view text, bool plusIsSpace);
// "a=1&b=2" to decoded pairs, in order.
TParamList ParseForm(std::string_view text);

// The parameters of an "OAuth ..." Authorization value, decoded; false when
// the value is not of that shape.
bool ParseAuthorization(std::string_view value, std::map<std::string, std::string>& params);

// Base64 (standard alphabet, padded) of HMAC-SHA1.
std::string HmacSha1Base64(std::string_view key, std::string_view text);

struct TSignatureInput {
    std::string Method;  // GET or POST
    std::string Host;    // the Host header
    std::string Path;
    std::map<std::string, std::string> OAuth; // from the Authorization header
    TParamList Query;
    TParamList Form;     // only for a form-encoded body
};

// The base string of RFC 5849 section 3.4.1 for the request.
std::string SignatureBaseString(const TSignatureInput& input);
// The expected oauth_signature (not percent-encoded).
std::string ExpectedSignature(const TSignatureInput& input, std::string_view consumerSecret,
                              std::string_view tokenSecret);

} // namespace tobrel::test
