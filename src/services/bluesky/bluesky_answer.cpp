/*
 * Turns the raw bodies of Bluesky's XRPC answers into the program's own values. Each reader first
 * parses the body as a JSON object. When that fails, or a needed member is missing, it gives back
 * nothing, an empty list or empty fields. Callers therefore test the result instead of catching
 * errors.
 */
#include "services/bluesky/bluesky_answer.h"

#include "services/common/json_answer.h"

namespace tobrel {

std::optional<TBlueskySession> ReadBlueskySession(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const auto access = IdMember(*answer, "accessJwt");
    const auto refresh = IdMember(*answer, "refreshJwt");
    const auto did = IdMember(*answer, "did");
    // A did that does not start with "did:" counts as no session at all, while a missing handle
    // alone comes back as "".
    if (!access || !refresh || !did || !did->starts_with("did:"))
        return std::nullopt;
    return TBlueskySession{*access, *refresh, *did, IdMember(*answer, "handle").value_or("")};
}

std::optional<nlohmann::json> ReadBlueskyBlob(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const nlohmann::json* blob = ObjectMember(*answer, "blob");
    // Only a blob that carries a "ref" object is returned, and it is returned whole, ready to go
    // into a post's embed.
    if (!blob || !ObjectMember(*blob, "ref"))
        return std::nullopt;
    return *blob;
}

std::optional<TPostRef> ReadBlueskyPostRef(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const auto uri = IdMember(*answer, "uri");
    const auto cid = IdMember(*answer, "cid");
    if (!uri || !cid || !uri->starts_with("at://"))
        return std::nullopt;
    return TPostRef{*uri, *cid};
}

std::vector<TBlueskyListedPost> ReadBlueskyRecords(const std::string& body) {
    std::vector<TBlueskyListedPost> posts;
    const auto answer = ParseObject(body);
    if (!answer)
        return posts;
    const auto records = answer->find("records");
    if (records == answer->end() || !records->is_array())
        return posts;
    for (const nlohmann::json& record : *records) {
        if (!record.is_object())
            continue;
        const auto uri = IdMember(record, "uri");
        const auto cid = IdMember(record, "cid");
        const nlohmann::json* value = ObjectMember(record, "value");
        // A bad entry is skipped rather than failing the whole list. Text and createdAt fall back
        // to "", so such a post simply never matches an earlier try's post.
        if (!uri || !cid || !uri->starts_with("at://") || !value)
            continue;
        posts.push_back({{*uri, *cid},
                         TextMember(*value, "text").value_or(""),
                         TextMember(*value, "createdAt").value_or("")});
    }
    return posts;
}

TBlueskyError ReadBlueskyError(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return {};
    return {TextMember(*answer, "error").value_or(""), TextMember(*answer, "message").value_or("")};
}

std::string ReadBlueskyErrorText(const std::string& body) {
    TBlueskyError error = ReadBlueskyError(body);
    // E.g. {"error":"ExpiredToken","message":""} gives "ExpiredToken"; a body that does not parse
    // gives "".
    return error.Message.empty() ? error.Error : error.Message;
}

} // namespace tobrel
