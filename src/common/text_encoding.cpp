/*
 * Converts text between UTF-8, UTF-16 and CP932, and offers small ASCII-only helpers for comparing
 * names, parsing integers and trimming log lines. The UTF-8 and UTF-16 routines are built on
 * NextUtf8, which decodes one character at a time, turns any invalid sequence into U+FFFD and then
 * moves on by a single byte, and on AppendUtf8, which writes a code point back. The CP932
 * conversions go through TIconv, which owns one iconv descriptor for the length of a call. It
 * keeps converting past bad input by inserting a replacement and skipping as many bytes as the
 * caller's function says.
 */
#include "common/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

#include <iconv.h>

namespace tobrel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text[pos]; advances pos. Broken or overlong
// sequences and surrogates give U+FFFD and consume one byte.
char32_t NextUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte's high bits give the length and its low bits the start of the code point;
    // minimum is the smallest value that needs this length and is used below to reject overlong
    // forms. For example, C3 A9 gives length 2 and cp 3, then (3<<6)|0x29 = 0xE9.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        // Continuation bytes (10xxxxxx) and bytes F8..FF cannot start a character.
        ++pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the text is replaced; pos moves by one byte, so the bytes
    // that follow are tried on their own.
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // For example, C0 80 decodes to 0, which is below the minimum 0x80, so this overlong NUL is
    // replaced; ED A0 80 decodes to 0xD800, a surrogate, and is replaced too.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

// The branch is chosen by how many bits the value needs; callers here pass values of at most
// 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class TIconv {
public:
    // iconv_open signals failure with (iconv_t)-1. The constructor throws then, so an existing
    // TIconv holds an open descriptor that the destructor may close.
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~TIconv() { iconv_close(FHandle); }
    // Copying is deleted so that two objects never close the same descriptor.
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts text; an input sequence that cannot be converted is replaced by
    // `replacement` and skipped by `skip(rest)` bytes, and conversion goes on.
    template <typename Skip>
    std::string Convert(std::string_view text, std::string_view replacement, Skip skip) {
        std::string out;
        out.reserve(text.size() * 3 / 2 + 16);
        // iconv takes its input as a non-const char** but only reads through it.
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char buffer[4096];
        // Output passes through a fixed 4096-byte buffer, and each pass appends what iconv wrote,
        // whether it stopped on a full buffer or on bad input.
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(FHandle, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc != static_cast<std::size_t>(-1))
                continue;
            // E2BIG only means the buffer filled; the next pass empties it and continues where
            // iconv stopped.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut off at the end): replace and go on.
            out += replacement;
            // The skip is capped at the bytes left. The reset afterwards returns the descriptor to
            // its initial shift state before conversion resumes.
            const std::size_t n = std::min(inLeft, skip(std::string_view(in, inLeft)));
            in += n;
            inLeft -= n;
            iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        }
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // A final call with no input writes any bytes that end a pending shift sequence.
        iconv(FHandle, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return out;
    }

private:
    iconv_t FHandle;
};

} // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // This is an upper bound, since each UTF-8 byte yields at most one UTF-16 unit.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = NextUtf8(utf8, pos);
        // Code points from 0x10000 up become a surrogate pair. For example, U+1F600 minus 0x10000
        // is 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // At most three UTF-8 bytes per UTF-16 unit: a pair of two units gives four bytes.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // Only a high surrogate followed directly by a low one forms a pair; either half on its
        // own becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t count = 0;
    std::size_t pos = 0;
    // Counts what Utf8ToUtf16 would produce, since both decode with NextUtf8 and give two units
    // from 0x10000 up.
    while (pos < utf8.size())
        count += NextUtf8(utf8, pos) >= 0x10000 ? 2 : 1;
    return count;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    // The replacement bytes EF BF BD are U+FFFD written in UTF-8.
    TIconv conv("UTF-8", "CP932");
    // A lead byte whose trail is unusable: drop only the lead byte, so an ASCII
    // trail byte (a comma, say) survives.
    return conv.Convert(cp932, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t{1}; });
}

std::string Utf8ToCp932(std::string_view utf8) {
    TIconv conv("CP932", "UTF-8");
    // The skip is the length NextUtf8 reads at the failing position, so one whole unconvertible
    // character becomes a single "?" rather than one per byte.
    return conv.Convert(utf8, "?", [](std::string_view rest) {
        std::size_t pos = 0;
        NextUtf8(rest, pos);
        return pos;
    });
}

// Only A-Z are folded, so multibyte UTF-8 and CP932 bytes compare exactly; texts of different byte
// length are never equal.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool TryStrToInt(std::string_view text, long long& value) {
    if (text.empty())
        return false;
    std::size_t start = 0;
    bool negative = false;
    // The sign is taken off here because std::from_chars into an unsigned type accepts no '+' and
    // no '-'.
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        start = 1;
    }
    // A sign alone is no number.
    if (start == text.size())
        return false;
    unsigned long long magnitude = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, magnitude);
    // ptr != last rejects trailing characters such as spaces; ec covers a text without digits and
    // a value beyond unsigned long long.
    if (ec != std::errc() || ptr != last)
        return false;
    constexpr unsigned long long limit = 9223372036854775807ULL;
    // The negative range reaches one further: "-9223372036854775808" is accepted,
    // "9223372036854775808" is not.
    if (magnitude > limit + (negative ? 1 : 0))
        return false;
    // Negating in unsigned arithmetic avoids negating a long long, which would overflow for the
    // minimum value.
    value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    return true;
}

std::string LogLineText(std::string_view text, std::size_t most) {
    std::string out(text);
    // Tabs and line breaks count as control characters too, so one text cannot split a log line.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    if (out.size() > most) {
        std::size_t end = most;
        // Steps back over continuation bytes so the cut lands at the start of a character. For
        // example, with most 4 and out "abcé..." (é is C3 A9 at positions 3 and 4), out[4] is A9,
        // so end becomes 3 and the result is "abc…".
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
            --end;
        out.resize(end);
        out += "…";
    }
    return out;
}

} // namespace tobrel
