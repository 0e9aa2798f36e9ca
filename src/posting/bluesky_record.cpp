#include "posting/bluesky_record.h"

#include <cstdio>
#include <ctime>

#include "posting/destination_text.h"

namespace tobrel {

namespace {

bool EndsUrl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>';
}

nlohmann::json StrongRef(const TPostRef& ref) {
    return {{"uri", ref.Id}, {"cid", ref.Cid}};
}

} // namespace

std::string BlueskyText(const std::string& composed) {
    return CutToGraphemes(WithLfBreaks(composed), BlueskyMaxGraphemes);
}

nlohmann::json LinkFacets(const std::string& text) {
    static const std::string scheme = "https://";
    nlohmann::json facets = nlohmann::json::array();
    std::size_t from = 0;
    while ((from = text.find(scheme, from)) != std::string::npos) {
        std::size_t end = from + scheme.size();
        while (end < text.size() && !EndsUrl(text[end]))
            ++end;
        if (end > from + scheme.size()) {
            facets.push_back(
                {{"index", {{"byteStart", from}, {"byteEnd", end}}},
                 {"features",
                  nlohmann::json::array({{{"$type", "app.bsky.richtext.facet#link"},
                                          {"uri", text.substr(from, end - from)}}})}});
        }
        from = end;
    }
    return facets;
}

std::string RecordTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    long rest = static_cast<long>(millis % 1000);
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, rest);
    return text;
}

nlohmann::json PostRecord(const std::string& text, const std::string& createdAt,
                          const nlohmann::json* blob, const TReplyTarget& reply) {
    nlohmann::json record = {{"$type", "app.bsky.feed.post"},
                             {"text", text},
                             {"createdAt", createdAt},
                             {"langs", nlohmann::json::array({"ja"})}};
    nlohmann::json facets = LinkFacets(text);
    if (!facets.empty())
        record["facets"] = std::move(facets);
    if (blob)
        record["embed"] = {{"$type", "app.bsky.embed.images"},
                           {"images", nlohmann::json::array({{{"alt", ""}, {"image", *blob}}})}};
    if (!reply.Empty()) {
        const TPostRef& root = reply.Root.Empty() ? reply.Parent : reply.Root;
        record["reply"] = {{"root", StrongRef(root)}, {"parent", StrongRef(reply.Parent)}};
    }
    return record;
}

} // namespace tobrel
