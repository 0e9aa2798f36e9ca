/*
 * Turns short secrets into text and back. Encrypt XORs each byte with the high byte of a 16-bit
 * running key that starts at ScrambleStartKey, then Base64-encodes the result. Decrypt decodes the
 * text and undoes the XOR with the same key sequence. Encode and Decode size a std::string, let
 * EncodeBlock and DecodeBlock fill it, then shrink it to the count they return. Each routine
 * catches std::exception, passes it with a prefix to the handler set by SetScrambleFailureHandler,
 * and returns its result as it stands at that moment.
 */
#include "common/scrambling.h"

#include <cstdint>
#include <exception>

namespace tobrel {

namespace {

constexpr unsigned short kKeyMultiplier = 40611;
constexpr unsigned short kKeyIncrement = 33228;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPad = 64;     // "="
constexpr int kForeign = 65; // a character outside the alphabet

// A function-local static is built on first use, so its construction does not depend on the order
// in which other statics are initialized; it stays empty until SetScrambleFailureHandler assigns
// one.
TScrambleFailureHandler& FailureHandler() {
    static TScrambleFailureHandler handler;
    return handler;
}

void ReportFailure(const char* prefix, const std::exception& e) {
    // An empty std::function is skipped, so failures go unreported until a handler is set.
    if (FailureHandler())
        FailureHandler()(std::string(prefix) + e.what());
}

// Maps a Base64 character to its 6-bit value 0..63, '=' to kPad and anything else to kForeign, so
// callers can tell padding and foreign characters apart from data.
int SixBits(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return kPad;
    return kForeign;
}

// Worked in unsigned 32 bits: (key + byte) * multiplier exceeds the range of int.
unsigned short NextKey(unsigned short key, unsigned char scrambled) {
    // Only the low 16 bits of the result survive the cast, so wrapping modulo 2^32 in the product
    // does not change the key; for example, key 0xFFFF plus byte 0xFF gives sum 0x100FE before the
    // multiply.
    const std::uint32_t sum = static_cast<std::uint32_t>(key) + scrambled;
    return static_cast<unsigned short>(sum * kKeyMultiplier + kKeyIncrement);
}

} // namespace

void SetScrambleFailureHandler(TScrambleFailureHandler handler) {
    FailureHandler() = std::move(handler);
}

std::size_t EncodeBlock(const unsigned char* source, char* destination, std::size_t sourceLength) {
    std::size_t out = 0;
    try {
        std::size_t i = 0;
        // Each full group of three bytes becomes four characters; for example, 'M','a','n'
        // (0x4D,0x61,0x6E) give v = 0x4D616E, whose 6-bit indices 19, 22, 5, 46 spell "TWFu".
        for (; i + 3 <= sourceLength; i += 3) {
            const unsigned v = (source[i] << 16) | (source[i + 1] << 8) | source[i + 2];
            destination[out++] = kAlphabet[(v >> 18) & 63];
            destination[out++] = kAlphabet[(v >> 12) & 63];
            destination[out++] = kAlphabet[(v >> 6) & 63];
            destination[out++] = kAlphabet[v & 63];
        }
        const std::size_t rest = sourceLength - i;
        if (rest > 0) {
            // One or two leftover bytes still give four characters: one byte gives two characters
            // and "==", two bytes give three characters and "="; for example, 'M' alone gives
            // "TQ==".
            const unsigned v = (source[i] << 16) | (rest == 2 ? source[i + 1] << 8 : 0);
            destination[out++] = kAlphabet[(v >> 18) & 63];
            destination[out++] = kAlphabet[(v >> 12) & 63];
            destination[out++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
            destination[out++] = '=';
        }
    } catch (const std::exception& e) {
        ReportFailure("***Encode: ", e);
    }
    // Four characters per started group of three input bytes, which is exactly the room Encode
    // makes.
    return out;
}

std::size_t DecodeBlock(const char* source, unsigned char* destination, std::size_t sourceLength) {
    std::size_t out = 0;
    try {
        // Only whole groups of four are read; one to three trailing characters are ignored.
        for (std::size_t i = 0; i + 4 <= sourceLength; i += 4) {
            // A character outside the alphabet counts as 0; it never stops decoding.
            int v[4];
            for (int k = 0; k < 4; ++k) {
                v[k] = SixBits(source[i + k]);
                if (v[k] == kForeign)
                    v[k] = 0;
            }
            // Padding in the first two positions reads as 0, so the group still yields one byte;
            // padding in the third position stops after one byte, padding in the fourth after two.
            // For example, "TQ==" gives w=19 and x=16, so (19<<2)|(16>>4) = 0x4D.
            const int w = v[0] == kPad ? 0 : v[0];
            const int x = v[1] == kPad ? 0 : v[1];
            destination[out++] = static_cast<unsigned char>((w << 2) | (x >> 4));
            if (v[2] != kPad) {
                // The cast keeps the low eight bits, dropping the bits of x and v[2] that already
                // went into the previous byte.
                destination[out++] = static_cast<unsigned char>((x << 4) | (v[2] >> 2));
                if (v[3] != kPad)
                    destination[out++] = static_cast<unsigned char>((v[2] << 6) | v[3]);
            }
        }
    } catch (const std::exception& e) {
        ReportFailure("***Decode: ", e);
    }
    return out;
}

std::string Encode(const std::string& bytes) {
    std::string result;
    try {
        if (bytes.empty())
            return result;
        // (n + 2) / 3 * 4 is the exact encoded length, e.g. 4 bytes give 8 characters; the second
        // resize trims the string to EncodeBlock's count.
        result.resize((bytes.size() + 2) / 3 * 4);
        result.resize(EncodeBlock(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  result.data(), bytes.size()));
    } catch (const std::exception& e) {
        ReportFailure("******Encode: ", e);
    }
    return result;
}

std::string Decode(const std::string& text) {
    std::string result;
    try {
        if (text.empty())
            return result;
        // text.size() / 4 * 3 is only an upper bound, because padding makes DecodeBlock write
        // fewer bytes; "TQ==" makes room for 3 but gets 1, and the second resize trims to that.
        result.resize(text.size() / 4 * 3);
        result.resize(DecodeBlock(text.data(), reinterpret_cast<unsigned char*>(result.data()),
                                  text.size()));
    } catch (const std::exception& e) {
        ReportFailure("******Decode: ", e);
    }
    return result;
}

std::string Encrypt(const std::string& s) {
    std::string result = s;
    try {
        if (s.empty())
            return result;
        // The key is advanced from the scrambled byte z, not the plain one, so Decrypt, which sees
        // only scrambled bytes, rebuilds the same key sequence.
        unsigned short key = ScrambleStartKey;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto z = static_cast<unsigned char>(static_cast<unsigned char>(s[i]) ^ (key >> 8));
            result[i] = static_cast<char>(z);
            key = NextKey(key, z);
        }
        // Base64 turns the scrambled bytes, which may be any value, into printable text.
        result = Encode(result);
    } catch (const std::exception& e) {
        ReportFailure("Encrypt: ", e);
    }
    return result;
}

std::string Decrypt(const std::string& s) {
    std::string result = s;
    try {
        if (s.empty())
            return result;
        const std::string t = Decode(s);
        // Text that decodes to nothing, such as fewer than four characters, is returned unchanged
        // rather than as an empty string.
        if (t.empty())
            return result;
        result.resize(t.size());
        unsigned short key = ScrambleStartKey;
        for (std::size_t i = 0; i < t.size(); ++i) {
            // b is the scrambled byte, the same value Encrypt passed to NextKey at this position,
            // which keeps both key sequences in step.
            const auto b = static_cast<unsigned char>(t[i]);
            result[i] = static_cast<char>(b ^ (key >> 8));
            key = NextKey(key, b);
        }
    } catch (const std::exception& e) {
        ReportFailure("Decrypt: ", e);
    }
    return result;
}

} // namespace tobrel
