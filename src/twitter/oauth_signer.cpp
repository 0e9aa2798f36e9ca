/*
 * Produces OAuth 1.0 HMAC-SHA1 signatures and the matching Authorization header values.
 * CreateSignature builds a sorted parameter string from the non-empty parameters, and from it a
 * base string with the method and URL. It signs that with the encoded consumer and token secrets.
 * It also draws the nonce and timestamp and keeps them, so RequestTokenHeader or TokenHeader must
 * follow it, given its result, to repeat those values.
 */
#include "twitter/oauth_signer.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "common/text_encoding.h"

namespace tobrel {

namespace {

const char HexDigits[] = "0123456789ABCDEF";
const char NonceAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// 4 × 62 = 248 is the largest multiple of the alphabet's length that fits in a byte.
constexpr unsigned NonceAlphabetSize = 62;
constexpr std::size_t NonceLength = 32;

// Letters, digits and - . _ ~ pass through. Since the test takes unsigned values, any UTF-16 unit
// above 127 is escaped.
bool IsUnreserved(unsigned c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// "%" and the value in upper-case hexadecimal, at least two digits.
void AppendEscaped(std::string& out, unsigned value) {
    char digits[8];
    int n = 0;
    // Example: 0x20 gives "%20", 0x7 gives "7" padded to "%07", and 0x3042 gives "%3042".
    do {
        digits[n++] = HexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (n < 2)
        digits[n++] = '0';
    out += '%';
    while (n > 0)
        out += digits[--n];
}

} // namespace

std::string PercentEncode(std::string_view text) {
    std::string result;
    result.reserve(text.size() * 3);
    // Escapes UTF-16 code units, not UTF-8 bytes: "a b" gives "a%20b", and U+3042 gives the single
    // escape "%3042". PercentEncodeUTF8 below escapes each UTF-8 byte instead.
    for (char16_t unit : Utf8ToUtf16(text)) {
        if (IsUnreserved(unit))
            result += static_cast<char>(unit);
        else
            AppendEscaped(result, unit);
    }
    return result;
}

std::string PercentEncodeUTF8(std::string_view text) {
    std::string result;
    result.reserve(text.size() * 3);
    for (unsigned char byte : text) {
        if (IsUnreserved(byte)) {
            result += static_cast<char>(byte);
        } else {
            result += '%';
            result += HexDigits[byte >> 4];
            result += HexDigits[byte & 0xF];
        }
    }
    return result;
}

std::string MakeNonce() {
    // Bytes from the system's cryptographic generator; values of 248 and
    // above are thrown away so that every character is equally likely.
    std::string nonce;
    nonce.reserve(NonceLength);
    unsigned char buffer[64];
    while (nonce.size() < NonceLength) {
        if (RAND_bytes(buffer, sizeof buffer) != 1)
            throw std::runtime_error("the random generator failed");
        // Each byte from 0 to 247 maps to NonceAlphabet[byte % 62], so byte 70 gives '8'. When a
        // buffer runs out before 32 characters, another 64 bytes are drawn.
        for (unsigned char byte : buffer) {
            if (byte >= NonceAlphabetSize * 4)
                continue;
            nonce += NonceAlphabet[byte % NonceAlphabetSize];
            if (nonce.size() == NonceLength)
                break;
        }
    }
    return nonce;
}

std::string MakeTimeStamp() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void AddParam(std::string& list, std::string_view name, std::string_view value) {
    // An empty value leaves the pair out altogether, which is how unused parameters drop from the
    // signature.
    if (value.empty())
        return;
    if (!list.empty())
        list += '&';
    list.append(name).append("=").append(value);
}

void AddHeaderParam(std::string& list, std::string_view name, std::string_view value) {
    if (!list.empty())
        list += ", ";
    list.append(name).append("=\"").append(value).append("\"");
}

std::string HMACSHA1Base64(std::string_view text, std::string_view key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest,
             &digestLength) == nullptr)
        throw std::runtime_error("HMAC-SHA1 could not be computed");
    // For SHA-1's 20-byte digest this is 4 × 7 + 1 = 29 bytes: room for 28 Base64 characters and
    // the NUL that EVP_EncodeBlock writes. The resize then drops the NUL.
    std::string base64(4 * ((digestLength + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                                        static_cast<int>(digestLength));
    base64.resize(static_cast<std::size_t>(written));
    return base64;
}

const char* HttpMethodText(THttpMethod method) {
    return method == hmGet ? "GET" : "POST";
}

TOAuthSigner::TOAuthSigner(std::string consumerKey, std::string consumerSecret)
    : FConsumerKey(std::move(consumerKey)), FConsumerSecret(std::move(consumerSecret)),
      FNonceSource(MakeNonce), FTimeSource(MakeTimeStamp) {}

void TOAuthSigner::SetToken(std::string token, std::string tokenSecret) {
    FOAuthToken = std::move(token);
    FOAuthTokenSecret = std::move(tokenSecret);
}

std::string TOAuthSigner::CreateSignature(THttpMethod method, const std::string& url) {
    std::string result;
    try {
        FParameterString.clear();
        FBaseString.clear();
        // The status is encoded first: it goes into the request body as it
        // stands after this call, also when the signing fails further on.
        FStatus = PercentEncodeUTF8(FStatus);
        FNonce = FNonceSource();
        FTimeStamp = FTimeSource();

        // The names in byte-wise ascending order; empty values drop out.
        std::string params;
        // The reply id, consumer key and token are encoded here. The nonce, timestamp, encoded
        // status, FCallBack and FVerifier go in as they are.
        AddParam(params, "in_reply_to_status_id", PercentEncode(FInReplyTo));
        AddParam(params, "oauth_callback", FCallBack);
        AddParam(params, "oauth_consumer_key", PercentEncode(FConsumerKey));
        AddParam(params, "oauth_nonce", FNonce);
        AddParam(params, "oauth_signature_method", "HMAC-SHA1");
        AddParam(params, "oauth_timestamp", FTimeStamp);
        AddParam(params, "oauth_token", PercentEncode(FOAuthToken));
        AddParam(params, "oauth_verifier", FVerifier);
        AddParam(params, "oauth_version", "1.0");
        AddParam(params, "status", FStatus);
        FParameterString = params;

        // The parameter string is encoded a second time here, so "oauth_version=1.0" appears in
        // the base string as "oauth_version%3D1.0".
        FBaseString = std::string(HttpMethodText(method)) + "&" + PercentEncode(url) + "&" +
                      PercentEncode(params);
        const std::string key =
            PercentEncode(FConsumerSecret) + "&" + PercentEncode(FOAuthTokenSecret);
        // The Base64 signature is percent-encoded because it may contain "+", "/" and "=". The
        // header builders insert it as given.
        result = PercentEncode(HMACSHA1Base64(FBaseString, key));
    } catch (const std::exception& e) {
        // Any std::exception, such as a failed random or HMAC call, yields an empty signature and
        // is passed to FErrorReport when one is set.
        result.clear();
        if (FErrorReport)
            FErrorReport(e.what());
    }
    return result;
}

std::string TOAuthSigner::RequestTokenHeader(const std::string& signature) const {
    std::string list;
    AddHeaderParam(list, "oauth_callback", FCallBack);
    AddHeaderParam(list, "oauth_consumer_key", FConsumerKey);
    AddHeaderParam(list, "oauth_nonce", FNonce);
    AddHeaderParam(list, "oauth_signature", signature);
    AddHeaderParam(list, "oauth_signature_method", "HMAC-SHA1");
    AddHeaderParam(list, "oauth_timestamp", FTimeStamp);
    AddHeaderParam(list, "oauth_version", "1.0");
    return "OAuth " + list;
}

std::string TOAuthSigner::TokenHeader(const std::string& signature) const {
    std::string list;
    AddHeaderParam(list, "oauth_consumer_key", FConsumerKey);
    AddHeaderParam(list, "oauth_nonce", FNonce);
    AddHeaderParam(list, "oauth_signature", signature);
    AddHeaderParam(list, "oauth_signature_method", "HMAC-SHA1");
    AddHeaderParam(list, "oauth_timestamp", FTimeStamp);
    // The token is percent-encoded here as it was for the signature. This header carries no
    // callback or verifier.
    AddHeaderParam(list, "oauth_token", PercentEncode(FOAuthToken));
    AddHeaderParam(list, "oauth_version", "1.0");
    return "OAuth " + list;
}

} // namespace tobrel
