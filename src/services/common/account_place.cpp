/*
 * Turns the parts that name a posting place into a short, repeatable identity. The parts are
 * length-prefixed and hashed with SHA-256 through OpenSSL's EVP_Digest, and the first eight digest
 * bytes become 16 lower-case hex digits after the service name.
 */
#include "services/common/account_place.h"

#include <openssl/evp.h>

namespace tobrel {

std::string PlaceIdentity(const std::string& service, const std::vector<std::string>& parts) {
    // Each part with its length before it, so that no two lists of parts
    // give the same bytes.
    std::string bytes;
    for (const std::string& part : parts)
        bytes += std::to_string(part.size()) + ":" + part;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // If the digest fails, length stays 0 and the identity is only the service name and its colon.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        length = 0;
    static const char hex[] = "0123456789abcdef";
    std::string text = service + ":";
    for (unsigned int i = 0; i < length && i < 8; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0f];
    }
    return text;
}

std::string XPlaceIdentity(const std::string& accessToken) {
    const auto dash = accessToken.find('-');
    // "12345-abcd" counts as a user's token and gives "12345"; "-abcd", "12a-b" or a token with no
    // dash is hashed whole.
    const bool user = dash != std::string::npos && dash > 0 &&
                      accessToken.find_first_not_of("0123456789") == dash;
    return PlaceIdentity("X", {user ? accessToken.substr(0, dash) : accessToken});
}

} // namespace tobrel
