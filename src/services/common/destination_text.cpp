/*
 * Measures, trims and cuts UTF-8 text the way destinations count it. Grapheme boundaries come from
 * utf8proc, and GraphemeStarts feeds both counting and cutting so that a cut never splits a
 * grapheme. Every function steps over a malformed byte as a unit of its own instead of failing.
 * X's weighted length, JavaScript-style trimming, line-break normalisation, secret masking and
 * bounded log text are provided alongside.
 */
#include "services/common/destination_text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include <utf8proc.h>

#include "common/text_encoding.h"

namespace tobrel {

namespace {

constexpr std::size_t LogSafeLength = 200;

// Byte offsets where each grapheme of text starts, plus text.size() at the end.
std::vector<std::size_t> GraphemeStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t offset = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    while (offset < size) {
        utf8proc_int32_t codePoint = 0;
        utf8proc_ssize_t length = utf8proc_iterate(bytes + offset, size - offset, &codePoint);
        if (length <= 0) {
            // A stray byte stands alone.
            length = 1;
            codePoint = -1;
            state = 0;
        }
        // A new grapheme starts at the first code point, at a stray byte and right after one;
        // otherwise utf8proc decides from the state it carries. Example: "a\xffb" gives starts 0,
        // 1, 2 and the end 3.
        if (previous < 0 || codePoint < 0 ||
            utf8proc_grapheme_break_stateful(previous, codePoint, &state))
            starts.push_back(static_cast<std::size_t>(offset));
        previous = codePoint;
        offset += length;
    }
    starts.push_back(text.size());
    return starts;
}

bool LightCharacter(utf8proc_int32_t c) {
    // Code points in these ranges weigh 1 in XWeightedLength; everything else, such as CJK text or
    // emoji, weighs 2.
    return (c >= 0 && c <= 0x10FF) || (c >= 0x2000 && c <= 0x200D) ||
           (c >= 0x2010 && c <= 0x201F) || (c >= 0x2032 && c <= 0x2037);
}

bool StartsWith(const std::string& text, std::size_t at, std::string_view start) {
    return text.compare(at, start.size(), start) == 0;
}

// White space and line terminators to JavaScript.
bool JavaScriptSpace(utf8proc_int32_t c) {
    static constexpr utf8proc_int32_t Spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,
                                                  0x20,   0xA0,   0x1680, 0x2028, 0x2029,
                                                  0x202F, 0x205F, 0x3000, 0xFEFF};
    // Covers U+2000 through U+200A as one range, plus the listed single code points.
    return (c >= 0x2000 && c <= 0x200A) ||
           std::find(std::begin(Spaces), std::end(Spaces), c) != std::end(Spaces);
}

} // namespace

std::string JavaScriptTrim(const std::string& text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t begin = 0;
    std::size_t end = 0; // after the last character that stays
    std::size_t offset = 0;
    bool started = false;
    while (offset < text.size()) {
        utf8proc_int32_t c = -1;
        utf8proc_ssize_t step = utf8proc_iterate(
            bytes + offset, static_cast<utf8proc_ssize_t>(text.size() - offset), &c);
        // A malformed byte counts as content, so it stays inside the trimmed text; a text made
        // only of spaces gives an empty string.
        if (step <= 0)
            step = 1; // a stray byte is no space
        const std::size_t next = offset + static_cast<std::size_t>(step);
        if (!JavaScriptSpace(c)) {
            if (!started)
                begin = offset;
            started = true;
            end = next;
        }
        offset = next;
    }
    return started ? text.substr(begin, end - begin) : std::string();
}

std::size_t XWeightedLength(const std::string& text) {
    std::string normal = text;
    if (utf8proc_uint8_t* nfc =
            utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()))) {
        normal = reinterpret_cast<const char*>(nfc);
        std::free(nfc);
    }
    constexpr std::size_t UrlLength = 23;
    std::size_t length = 0;
    std::size_t offset = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(normal.data());
    while (offset < normal.size()) {
        if (StartsWith(normal, offset, "https://") || StartsWith(normal, offset, "http://")) {
            while (offset < normal.size() && static_cast<unsigned char>(normal[offset]) > ' ')
                ++offset;
            length += UrlLength;
            continue;
        }
        utf8proc_int32_t c = -1;
        utf8proc_ssize_t step = utf8proc_iterate(
            bytes + offset, static_cast<utf8proc_ssize_t>(normal.size() - offset), &c);
        if (step <= 0)
            step = 1;
        length += LightCharacter(c) ? 1 : 2;
        offset += static_cast<std::size_t>(step);
    }
    return length;
}

std::string WithLfBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR LF and a lone CR both become one LF: "a\r\nb\rc" gives "a\nb\nc".
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::size_t GraphemeCount(const std::string& text) {
    return GraphemeStarts(text).size() - 1;
}

std::string CutToGraphemes(const std::string& text, std::size_t limit) {
    const auto starts = GraphemeStarts(text);
    // Cutting keeps limit-1 graphemes plus the ellipsis, so the result is exactly limit graphemes:
    // 301 graphemes with limit 300 give 299 and "…".
    if (starts.size() - 1 <= limit)
        return text;
    if (limit == 0)
        return {};
    return text.substr(0, starts[limit - 1]) + "…";
}

std::string CutToLength(const std::string& text, std::size_t limit,
                        std::size_t (*length)(const std::string& text)) {
    if (length(text) <= limit)
        return text;
    const auto starts = GraphemeStarts(text);
    // The longest run of whole graphemes that leaves room for the ellipsis.
    std::size_t low = 0;
    std::size_t high = starts.size() - 1;
    // Binary search over how many whole graphemes to keep; it relies on a longer prefix never
    // measuring shorter. low ends at the largest count whose prefix with "…" fits.
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (length(text.substr(0, starts[middle]) + "…") <= limit)
            low = middle;
        else
            high = middle - 1;
    }
    const std::string cut = text.substr(0, starts[low]) + "…";
    // When even "…" alone exceeds the limit, the result is an empty string.
    return length(cut) <= limit ? cut : std::string();
}

std::size_t CodePointCount(const std::string& text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t count = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        utf8proc_int32_t c = -1;
        utf8proc_ssize_t step = utf8proc_iterate(
            bytes + offset, static_cast<utf8proc_ssize_t>(text.size() - offset), &c);
        // A malformed byte counts as one code point.
        offset += step <= 0 ? 1 : static_cast<std::size_t>(step);
        ++count;
    }
    return count;
}

std::string WithoutSecret(std::string text, const std::string& secret) {
    if (secret.empty())
        return text;
    static const std::string Hidden = "(hidden)";
    // The next search starts after the inserted "(hidden)", so a secret that occurs inside
    // "(hidden)" cannot be matched again without end.
    for (auto at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + Hidden.size()))
        text.replace(at, secret.size(), Hidden);
    return text;
}

std::string LogSafe(const std::string& text) {
    // Hands the text to LogLineText with a limit of 200.
    return LogLineText(text, LogSafeLength);
}

bool ReadFileBytes(const std::string& fileName, std::string& bytes) {
    std::error_code ec;
    // A missing path, a directory or a filesystem error all give false without throwing, because
    // the error code is taken and not checked.
    if (!std::filesystem::is_regular_file(fileName, ec))
        return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    // bytes is replaced only after the file has opened; a read that goes bad returns false and may
    // leave part of the file in bytes.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace tobrel
