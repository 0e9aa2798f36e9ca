#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tobrel {

// Percent-encoding of every UTF-16 code unit of a UTF-8 text: the unreserved
// characters (A-Z a-z 0-9 - . _ ~) stay, every other code unit becomes "%" and
// its value in upper-case hexadecimal, at least two digits (é -> %E9,
// あ -> %3042). For ASCII text this is plain RFC 3986 encoding.
std::string PercentEncode(std::string_view text);

// Percent-encoding of the UTF-8 bytes of a text, two digits per byte
// (space -> %20, あ -> %E3%81%82).
std::string PercentEncodeUTF8(std::string_view text);

// 32 characters from 0-9 a-z A-Z, drawn from a generator seeded from the
// system's entropy source; nonces do not repeat.
std::string MakeNonce();

// Whole seconds since 1970-01-01 00:00:00 UTC, as decimal text.
std::string MakeTimeStamp();

// Appends Name=Value to a signature parameter string, joined with "&"; an
// empty value is left out. Nothing is encoded here.
void AddParam(std::string& list, std::string_view name, std::string_view value);

// Appends Name="Value" to an Authorization header list, joined with ", "; an
// empty value is kept as "".
void AddHeaderParam(std::string& list, std::string_view name, std::string_view value);

// Base64 of HMAC-SHA1 over text under key (28 characters ending in "=").
// Throws std::runtime_error when the digest cannot be computed.
std::string HMACSHA1Base64(std::string_view text, std::string_view key);

// Index into the method table of the signer.
enum THttpMethod : std::uint8_t { hmGet = 0, hmPost = 1 };
const char* HttpMethodText(THttpMethod method);

// The OAuth 1.0a (HMAC-SHA1) signing state of one client: the keys, the token,
// and the per-request inputs. The parameter names enter the signature in one
// fixed order, and only oauth_* parameters, in_reply_to_status_id and the
// status ever take part.
class TOAuthSigner {
public:
    using TTextSource = std::function<std::string()>;
    using TErrorReport = std::function<void(const std::string& message)>;

    TOAuthSigner(std::string consumerKey, std::string consumerSecret);

    void SetToken(std::string token, std::string tokenSecret);
    void SetCallBack(std::string callBack) { FCallBack = std::move(callBack); }
    void SetVerifier(std::string verifier) { FVerifier = std::move(verifier); }
    void SetStatus(std::string status) { FStatus = std::move(status); }
    // in_reply_to_status_id of a form-encoded v1.1 post; empty: none.
    void SetInReplyTo(std::string id) { FInReplyTo = std::move(id); }

    const std::string& ConsumerKey() const { return FConsumerKey; }
    const std::string& OAuthToken() const { return FOAuthToken; }
    bool HasTokenSecret() const { return !FOAuthTokenSecret.empty(); }
    // After CreateSignature: the UTF-8 percent-encoded status.
    const std::string& Status() const { return FStatus; }
    const std::string& Nonce() const { return FNonce; }
    const std::string& TimeStamp() const { return FTimeStamp; }
    // The parameter string and base string of the last signature (no secrets).
    const std::string& ParameterString() const { return FParameterString; }
    const std::string& BaseString() const { return FBaseString; }

    // Signs one request: makes a fresh nonce and time stamp, encodes the
    // status in place, and returns the signature percent-encoded for the
    // header. A failure goes to the error report and gives an empty signature.
    std::string CreateSignature(THttpMethod method, const std::string& url);

    // "OAuth " + the request-token header list (with oauth_callback).
    std::string RequestTokenHeader(const std::string& signature) const;
    // "OAuth " + the token header list (with oauth_token).
    std::string TokenHeader(const std::string& signature) const;

    // Where nonces and time stamps come from (tests fix them) and where a
    // signing failure is reported.
    void SetNonceSource(TTextSource source) { FNonceSource = std::move(source); }
    void SetTimeSource(TTextSource source) { FTimeSource = std::move(source); }
    void SetErrorReport(TErrorReport report) { FErrorReport = std::move(report); }

private:
    std::string FConsumerKey;
    std::string FConsumerSecret;
    std::string FOAuthToken;
    std::string FOAuthTokenSecret;
    std::string FCallBack;
    std::string FVerifier;
    std::string FStatus;
    std::string FInReplyTo;
    std::string FNonce;
    std::string FTimeStamp;
    std::string FParameterString;
    std::string FBaseString;
    TTextSource FNonceSource;
    TTextSource FTimeSource;
    TErrorReport FErrorReport;
};

} // namespace tobrel
