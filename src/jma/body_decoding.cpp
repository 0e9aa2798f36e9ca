/*
 * Two helpers for DM-D.S.S bodies. One is a bounded gzip inflate through zlib. The other is the
 * lowercase hex SHA-384 through OpenSSL's EVP interface, which serves as the telegram's id.
 */
#include "jma/body_decoding.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace tobrel {

std::optional<std::string> InflateGzip(std::string_view bytes, std::size_t maxSize) {
    // Input longer than maxSize is refused before inflating starts.
    if (bytes.size() > maxSize)
        return std::nullopt;
    z_stream stream{};
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk, sizeof chunk - stream.avail_out);
        // The limit is checked after each 16 KiB chunk, so at most one chunk beyond maxSize is
        // ever held.
        if (out.size() > maxSize) {
            status = Z_MEM_ERROR;
            break;
        }
        // All the input is used up and there is output room to spare, yet the stream has not
        // ended. The input is therefore cut short, and the loop stops here.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_BUF_ERROR; // the stream ends before its end
            break;
        }
    }
    // Z_STREAM_END with input still left means other bytes follow the stream, so the result is
    // refused.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        return std::nullopt;
    return out;
}

std::string DataId(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Returns an empty string when the digest fails. An empty string never equals a valid
    // 96-character id.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha384(), nullptr) != 1)
        return {};
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += Hex[digest[i] >> 4];
        out += Hex[digest[i] & 0x0F];
    }
    return out;
}

} // namespace tobrel
