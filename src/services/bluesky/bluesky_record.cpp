/*
 * Builds the app.bsky.feed.post record that createRecord sends. The composed text gets LF breaks,
 * has its bad UTF-8 replaced and is cut to a grapheme limit. Links and Tags then scan that final
 * text for spans in UTF-8 byte offsets, and RichTextFacets turns those spans into facets in text
 * order, leaving out any the cut may have shortened. PostRecord adds createdAt from RecordTime,
 * the language, an optional image embed and the reply refs. BlueskyText gives the same cut text
 * without facets.
 */
#include "services/bluesky/bluesky_record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include "common/text_encoding.h"
#include "services/common/destination_text.h"

namespace tobrel {

namespace {

// The part of text a facet covers, in UTF-8 bytes.
struct TSpan {
    // Start is inclusive and End exclusive, as in a facet's byteStart and byteEnd.
    std::size_t Start = 0;
    std::size_t End = 0;
};

bool EndsUrl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Spaces, control bytes and every non-ASCII byte end a link, so a URL stops at the first
    // Japanese character after it.
    return byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>';
}

// The length of "http://" or "https://" (ASCII letters in any case) at from; 0 for none.
std::size_t SchemeAt(const std::string& text, std::size_t from) {
    for (const std::string_view scheme : {std::string_view("https://"), std::string_view("http://")}) {
        if (text.size() - from < scheme.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[from + i])) == scheme[i];
        if (same)
            return scheme.size();
    }
    return 0;
}

// A link's end without the punctuation that closes the sentence around it.
std::size_t TrimUrlEnd(const std::string& text, std::size_t start, std::size_t end) {
    while (end > start) {
        const char last = text[end - 1];
        if (std::string_view(".,;:!?'").find(last) != std::string_view::npos) {
            --end;
            continue;
        }
        if (last == ')') {
            const auto url = std::string_view(text).substr(start, end - start);
            if (std::count(url.begin(), url.end(), '(') < std::count(url.begin(), url.end(), ')')) {
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

// Scans byte by byte for a scheme. A scheme with nothing left after trimming gives no link, and
// the scan resumes at the link's end. Each span includes the scheme itself.
std::vector<TSpan> Links(const std::string& text) {
    std::vector<TSpan> links;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t scheme = SchemeAt(text, from);
        if (scheme == 0) {
            ++from;
            continue;
        }
        std::size_t end = from + scheme;
        while (end < text.size() && !EndsUrl(text[end]))
            ++end;
        end = TrimUrlEnd(text, from + scheme, end);
        if (end > from + scheme)
            links.push_back({from, end});
        from = std::max(end, from + scheme);
    }
    return links;
}

// One code point of the text and where it lies; -1 for a byte that is not
// UTF-8.
struct TCodePoint {
    std::size_t Start = 0;
    std::size_t End = 0;
    utf8proc_int32_t Value = -1;
};

// Decodes with utf8proc_iterate. A byte it rejects becomes a one-byte point with value -1, so
// offsets stay exact and the scan always moves forward.
std::vector<TCodePoint> CodePoints(const std::string& text) {
    std::vector<TCodePoint> points;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t offset = 0;
    while (offset < size) {
        utf8proc_int32_t value = -1;
        utf8proc_ssize_t length = utf8proc_iterate(bytes + offset, size - offset, &value);
        if (length <= 0) {
            length = 1;
            value = -1;
        }
        points.push_back({static_cast<std::size_t>(offset),
                          static_cast<std::size_t>(offset + length), value});
        offset += length;
    }
    return points;
}

bool IsLetterOrNumber(utf8proc_int32_t value) {
    // A negative value, the mark of a byte that is not UTF-8, is never a letter or number and is
    // never passed to utf8proc_category.
    if (value < 0)
        return false;
    switch (utf8proc_category(value)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: // "_" and its kin
        return true;
    default:
        return false;
    }
}

bool IsNumber(utf8proc_int32_t value) {
    const auto category = utf8proc_category(value);
    return category == UTF8PROC_CATEGORY_ND || category == UTF8PROC_CATEGORY_NL ||
           category == UTF8PROC_CATEGORY_NO;
}

// A character a hashtag goes on with: a letter, digit, mark, "_", or the
// middle dots that join Japanese words.
bool IsTagCharacter(utf8proc_int32_t value) {
    // Non-spacing, spacing and enclosing marks count too, so a tag whose letters carry combining
    // marks is not cut short in the middle.
    if (IsLetterOrNumber(value) || value == 0x30FB || value == 0x00B7)
        return true;
    if (value < 0)
        return false;
    const auto category = utf8proc_category(value);
    return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC ||
           category == UTF8PROC_CATEGORY_ME;
}

bool OverlapsAny(const std::vector<TSpan>& spans, const TSpan& span) {
    for (const TSpan& other : spans)
        if (span.Start < other.End && other.Start < span.End)
            return true;
    return false;
}

std::vector<std::pair<TSpan, std::string>> Tags(const std::string& text,
                                                const std::vector<TSpan>& links) {
    std::vector<std::pair<TSpan, std::string>> tags;
    const std::vector<TCodePoint> points = CodePoints(text);
    // Stopping at k + 1 < size means a mark at the very end, with nothing after it, starts no tag.
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const utf8proc_int32_t mark = points[k].Value;
        if (mark != '#' && mark != 0xFF03)
            continue;
        // A mark right after a tag character, as in "a#b", starts no tag, and the character after
        // the mark must be a letter or number.
        if ((k > 0 && IsTagCharacter(points[k - 1].Value)) ||
            !IsLetterOrNumber(points[k + 1].Value))
            continue;
        std::size_t after = k + 1;
        bool allDigits = true;
        while (after < points.size() && IsTagCharacter(points[after].Value)) {
            allDigits = allDigits && IsNumber(points[after].Value);
            ++after;
        }
        // E.g. in "#地震 です" the span runs from the mark through the two letters, and the tag holds
        // just the letters, without the mark.
        const TSpan span{points[k].Start, points[after - 1].End};
        const std::string tag = text.substr(points[k + 1].Start, span.End - points[k + 1].Start);
        // A tag is dropped when it is all digits (e.g. "#123"), when it goes over the byte or
        // grapheme limits, or when it lies inside a link's span.
        if (!allDigits && tag.size() <= BlueskyTagMaxBytes &&
            GraphemeCount(tag) <= BlueskyTagMaxGraphemes && !OverlapsAny(links, span))
            tags.push_back({span, tag});
        // The scan resumes after the tag's last character, since the loop adds one.
        k = after - 1;
    }
    return tags;
}

nlohmann::json Facet(const TSpan& span, nlohmann::json feature) {
    return {{"index", {{"byteStart", span.Start}, {"byteEnd", span.End}}},
            {"features", nlohmann::json::array({std::move(feature)})}};
}

nlohmann::json StrongRef(const TPostRef& ref) {
    return {{"uri", ref.Id}, {"cid", ref.Cid}};
}

} // namespace

std::string BlueskyText(const std::string& composed) {
    return CutToGraphemes(WithLfBreaks(composed), BlueskyMaxGraphemes);
}

nlohmann::json RichTextFacets(const std::string& text, std::size_t intactEnd) {
    const std::vector<TSpan> links = Links(text);
    std::vector<std::pair<std::size_t, nlohmann::json>> found;
    // A facet is kept only when it ends before intactEnd, because the text just before "…" may be
    // a shortened link or tag. Without a cut, intactEnd is npos and every facet is kept.
    for (const TSpan& link : links)
        if (link.End < intactEnd)
            found.push_back({link.Start, Facet(link, {{"$type", "app.bsky.richtext.facet#link"},
                                                      {"uri", text.substr(link.Start,
                                                                          link.End - link.Start)}})});
    for (const auto& [span, tag] : Tags(text, links))
        if (span.End < intactEnd)
            found.push_back(
                {span.Start, Facet(span, {{"$type", "app.bsky.richtext.facet#tag"}, {"tag", tag}})});
    // Links and tags are gathered separately, so they are sorted by start to put the facets in
    // text order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    nlohmann::json facets = nlohmann::json::array();
    for (auto& [start, facet] : found)
        facets.push_back(std::move(facet));
    return facets;
}

std::string RecordTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // E.g. 1500 ms gives second 1 and 500 ms. -1500 gives -1 and -500, which the fix-up turns into
    // second -2 and 500 ms, so the fraction always counts forward.
    const auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    long rest = static_cast<long>(millis % 1000);
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Formatted in UTC with milliseconds and a "Z", so the same time point always gives the same
    // string; AfterListRecords relies on this when it compares createdAt.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, rest);
    return text;
}

nlohmann::json PostRecord(const std::string& composed, const std::string& createdAt,
                          const TBlueskyImage* image, const TReplyTarget& reply) {
    // Bytes that are not UTF-8 become U+FFFD here, as the JSON body would
    // have them, so that the facets' byte offsets count what is sent.
    const std::string whole = Utf16ToUtf8(Utf8ToUtf16(WithLfBreaks(composed)));
    const std::string text = CutToGraphemes(whole, BlueskyMaxGraphemes);
    // A cut text ends in "…"; what stands before it may be cut short.
    const std::size_t intactEnd =
        text == whole ? std::string::npos : text.size() - std::string_view("…").size();
    // langs is always ["ja"], whatever the text holds.
    nlohmann::json record = {{"$type", "app.bsky.feed.post"},
                             {"text", text},
                             {"createdAt", createdAt},
                             {"langs", nlohmann::json::array({"ja"})}};
    nlohmann::json facets = RichTextFacets(text, intactEnd);
    if (!facets.empty())
        record["facets"] = std::move(facets);
    if (image) {
        nlohmann::json picture = {{"alt", image->Alt}, {"image", image->Blob}};
        if (image->Size)
            picture["aspectRatio"] = {{"width", image->Size->Width},
                                      {"height", image->Size->Height}};
        record["embed"] = {{"$type", "app.bsky.embed.images"},
                           {"images", nlohmann::json::array({std::move(picture)})}};
    }
    if (!reply.Empty()) {
        // A reply to a chain's first post has no root, so its parent serves as the root too.
        const TPostRef& root = reply.Root.Empty() ? reply.Parent : reply.Root;
        record["reply"] = {{"root", StrongRef(root)}, {"parent", StrongRef(reply.Parent)}};
    }
    return record;
}

} // namespace tobrel
