/*
 * Checks a JSON record against Bluesky's post rules by hand and returns the first problem found as
 * a sentence. PostRecordProblem walks the record's type, text, time, langs and the optional
 * facets, embed and reply. It hands facets to FacetsProblem and FeatureProblem, and the image
 * embed to EmbedProblem. Length limits count grapheme clusters through utf8proc, and byte offsets
 * are checked against UTF-8 character starts, so well-formed JSON can still fail on its text.
 */
#include "bluesky_post_rules.h"

#include <optional>
#include <regex>
#include <utility>
#include <vector>

#include <utf8proc.h>

namespace tobrel::test {

namespace {

// Graphemes of a UTF-8 text; nothing for text that is not valid UTF-8.
std::optional<std::size_t> Graphemes(const std::string& text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t offset = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    // The first code point always opens a cluster. After that, utf8proc decides each break with
    // state carried across calls, so a cluster of more than two code points counts once.
    std::size_t count = 0;
    while (offset < static_cast<utf8proc_ssize_t>(text.size())) {
        utf8proc_int32_t codePoint = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(
            bytes + offset, static_cast<utf8proc_ssize_t>(text.size()) - offset, &codePoint);
        // A length of zero or less is a bad sequence, so the whole text is rejected rather than
        // counted in part.
        if (length <= 0)
            return std::nullopt;
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codePoint, &state))
            ++count;
        previous = codePoint;
        offset += length;
    }
    // Empty text gives 0.
    return count;
}

// A byte offset where a character starts (or the end of the text).
bool OnBoundary(const std::string& text, std::size_t at) {
    // A continuation byte has 10 as its top bits, and any other byte starts a character. For a
    // two-byte character at offsets 0 and 1, offset 1 is not a boundary.
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

bool IsWholeNumberOfAtLeastOne(const nlohmann::json& value) {
    // Rejects 0, negatives, fractions and non-numbers.
    return value.is_number_integer() && value.get<long long>() >= 1;
}

std::string FeatureProblem(const nlohmann::json& feature, const std::string& covered) {
    const std::string type = feature.is_object() ? feature.value("$type", "") : "";
    if (type == "app.bsky.richtext.facet#link") {
        if (!feature.contains("uri") || !feature["uri"].is_string() || feature["uri"] != covered)
            return "link facet does not hold its URL";
        // The pattern must match the whole covered text: http or https in any case, then no
        // whitespace.
        static const std::regex uri(R"(https?://[^\s]+)", std::regex::icase);
        if (!std::regex_match(covered, uri))
            return "link facet's uri is not an http or https URL";
        return {};
    }
    if (type == "app.bsky.richtext.facet#tag") {
        if (!feature.contains("tag") || !feature["tag"].is_string())
            return "tag facet without a tag";
        const std::string tag = feature["tag"];
        const auto graphemes = Graphemes(tag);
        // Both limits apply, and text that is not UTF-8 fails as well.
        if (tag.empty() || tag.size() > 640 || !graphemes || *graphemes > 64)
            return "tag is empty, longer than 640 bytes or longer than 64 graphemes";
        // The covered text is the tag with an ASCII or a full-width number sign in front.
        if (covered != "#" + tag && covered != "＃" + tag)
            return "tag facet does not cover its tag";
        return {};
    }
    // Any other feature type fails, including a feature that is not an object.
    return "facet feature is neither a link nor a tag";
}

std::string FacetsProblem(const nlohmann::json& facets, const std::string& text) {
    if (!facets.is_array())
        return "facets is not an array";
    // Ranges seen so far; each new facet is checked against them for overlap.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const auto& facet : facets) {
        const auto& index = facet.is_object() ? facet.value("index", nlohmann::json()) : nlohmann::json();
        if (!index.is_object() || !index.value("byteStart", nlohmann::json()).is_number_unsigned() ||
            !index.value("byteEnd", nlohmann::json()).is_number_unsigned())
            return "facet without a byte range";
        const std::size_t start = index["byteStart"];
        const std::size_t end = index["byteEnd"];
        // Ranges are half-open [start, end), so an empty range or one reaching past the text is
        // refused.
        if (start >= end || end > text.size())
            return "facet byte range outside the text";
        if (!OnBoundary(text, start) || !OnBoundary(text, end))
            return "facet byte range cuts a UTF-8 character";
        // Ranges that touch end to start, like [0,5) and [5,9), do not overlap, since 5 < 5 is
        // false.
        for (const auto& [otherStart, otherEnd] : ranges)
            if (start < otherEnd && otherStart < end)
                return "facets overlap";
        ranges.push_back({start, end});
        const auto& features = facet.value("features", nlohmann::json());
        if (!features.is_array() || features.empty())
            return "facet without features";
        // Every feature of the facet is checked against the same covered text, and the first
        // problem wins.
        for (const auto& feature : features)
            if (std::string problem = FeatureProblem(feature, text.substr(start, end - start));
                !problem.empty())
                return problem;
    }
    return {};
}

std::string EmbedProblem(const nlohmann::json& embed) {
    // Only the images embed is taken, with 1 to 4 entries; any other embed type is refused.
    if (!embed.is_object() || embed.value("$type", "") != "app.bsky.embed.images" ||
        !embed.contains("images") || !embed["images"].is_array() || embed["images"].empty() ||
        embed["images"].size() > 4)
        return "embed is not app.bsky.embed.images with 1 to 4 images";
    for (const auto& image : embed["images"]) {
        // alt must be a string but may be empty.
        if (!image.is_object() || !image.contains("alt") || !image["alt"].is_string())
            return "image without alt";
        const auto& blob = image.value("image", nlohmann::json());
        if (!blob.is_object() || blob.value("$type", "") != "blob" || !blob.contains("ref") ||
            !blob["ref"].is_object() || !blob["ref"].contains("$link"))
            return "image without a blob";
        // aspectRatio is optional. When present, both sides must be whole numbers of at least 1.
        if (image.contains("aspectRatio")) {
            const auto& ratio = image["aspectRatio"];
            if (!ratio.is_object() || !IsWholeNumberOfAtLeastOne(ratio.value("width", nlohmann::json())) ||
                !IsWholeNumberOfAtLeastOne(ratio.value("height", nlohmann::json())))
                return "aspectRatio is not a width and a height of at least 1";
        }
    }
    return {};
}

} // namespace

std::string PostRecordProblem(const nlohmann::json& record) {
    // Checks run in this order and stop at the first problem, so a record with several faults
    // reports only the earliest.
    if (!record.is_object() || record.value("$type", "") != "app.bsky.feed.post")
        return "record $type is not app.bsky.feed.post";
    if (!record.contains("text") || !record["text"].is_string())
        return "no text";
    const std::string text = record["text"];
    const auto graphemes = Graphemes(text);
    if (!graphemes)
        return "text is not UTF-8";
    // A 301-character ASCII text fails on the grapheme limit even though it is only 301 bytes.
    if (*graphemes > 300 || text.size() > 3000)
        return "text is longer than 300 graphemes or 3000 bytes";
    // Only a four-digit year, two-digit fields, exactly three fractional digits and a literal Z
    // are taken; an offset or other precision fails.
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    if (!record.contains("createdAt") || !record["createdAt"].is_string() ||
        !std::regex_match(record["createdAt"].get<std::string>(), time))
        return "createdAt is not UTC with milliseconds and Z";
    // langs is optional, and its items are not checked here.
    if (record.contains("langs") && (!record["langs"].is_array() || record["langs"].size() > 3))
        return "langs is not an array of at most 3";
    if (record.contains("facets"))
        if (std::string problem = FacetsProblem(record["facets"], text); !problem.empty())
            return problem;
    if (record.contains("embed"))
        if (std::string problem = EmbedProblem(record["embed"]); !problem.empty())
            return problem;
    if (record.contains("reply")) {
        const auto& reply = record["reply"];
        // Both root and parent must be strong references, each an object with a string uri and
        // cid.
        for (const char* end : {"root", "parent"}) {
            const auto& ref = reply.is_object() ? reply.value(end, nlohmann::json()) : nlohmann::json();
            if (!ref.is_object() || !ref.value("uri", nlohmann::json()).is_string() ||
                !ref.value("cid", nlohmann::json()).is_string())
                return std::string("reply ") + end + " is not a strong reference";
        }
    }
    return {};
}

} // namespace tobrel::test
