#include "test_service_v2.h"

#include <nlohmann/json.hpp>

namespace tobrel::test {

namespace {

using nlohmann::json;

const char PathTweets[] = "/2/tweets";
const char PathMediaUpload[] = "/2/media/upload";
const char PathMediaMetadata[] = "/2/media/metadata";
const char PathUsersMe[] = "/2/users/me";

const char* Title(int status) {
    switch (status) {
    case 400: return "Invalid Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found Error";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

TServiceAnswer Refusal(int status, const std::string& problem) {
    TServiceAnswer answer;
    answer.Status = status;
    answer.Body = V2ErrorBody(status, problem);
    answer.Problem = problem;
    return answer;
}

TServiceAnswer Data(int status, json data) {
    TServiceAnswer answer;
    answer.Status = status;
    answer.Body = json{{"data", std::move(data)}}.dump();
    return answer;
}

TServiceAnswer Tweet(const TReceivedRequest& request, TServiceStore& store) {
    if (!request.Header("Content-Type").starts_with("application/json"))
        return Refusal(400, "the body is not application/json");
    const json body = json::parse(request.Body, nullptr, false);
    if (!body.is_object())
        return Refusal(400, "the body is not a JSON object");
    for (const auto& [key, value] : body.items())
        if (key != "text" && key != "media" && key != "reply")
            return Refusal(400, "unexpected member " + key);
    const auto text = body.find("text");
    if (text == body.end() || !text->is_string() || text->get<std::string>().empty())
        return Refusal(400, "no text");
    if (const auto media = body.find("media"); media != body.end()) {
        const auto ids = media->is_object() ? media->find("media_ids") : media->end();
        if (ids == media->end() || !ids->is_array() || ids->empty() || ids->size() > 4)
            return Refusal(400, "media.media_ids is not a list of 1 to 4 ids");
        for (const json& id : *ids)
            if (!id.is_string() || !store.MediaIds.count(id.get<std::string>()))
                return Refusal(400, "media.media_ids names an unknown picture");
    }
    if (const auto reply = body.find("reply"); reply != body.end()) {
        const auto id = reply->is_object() ? reply->find("in_reply_to_tweet_id") : reply->end();
        if (id == reply->end() || !id->is_string() || !store.PostIds.count(id->get<std::string>()))
            return Refusal(400, "reply.in_reply_to_tweet_id names no earlier post");
    }
    if (store.RefuseDuplicates && store.Texts.count(text->get<std::string>()))
        return Refusal(403, "You are not allowed to create a Tweet with duplicate content.");
    store.Texts.insert(text->get<std::string>());
    const std::string id = store.FreshId();
    store.PostIds.insert(id);
    return Data(201, {{"id", id}, {"text", *text}, {"edit_history_tweet_ids", json::array({id})}});
}

TServiceAnswer Upload(const TReceivedRequest& request, TServiceStore& store) {
    if (!request.Header("Content-Type").starts_with("multipart/form-data"))
        return Refusal(400, "the body is not multipart/form-data");
    if (!request.Problem.empty())
        return Refusal(400, request.Problem);
    const TReceivedPart* media = nullptr;
    const TReceivedPart* category = nullptr;
    for (const TReceivedPart& part : request.Parts) {
        if (part.Name == "media" && !media)
            media = &part;
        else if (part.Name == "media_category" && !category)
            category = &part;
        else
            return Refusal(400, "unexpected part " + part.Name);
    }
    if (!media || media->Content.empty() || media->FileName.empty())
        return Refusal(400, "no media part with a file name");
    if (media->ContentType != "image/png")
        return Refusal(400, "the media part is not image/png");
    if (!category || category->Content != "tweet_image")
        return Refusal(400, "media_category is not tweet_image");
    const std::string id = store.FreshId();
    store.MediaIds.insert(id);
    return Data(200, {{"id", id}, {"media_key", "3_" + id}, {"expires_after_secs", 86400}});
}

// The description of an uploaded picture: {"id", "metadata": {"alt_text":
// {"text"}}}, the text at most 1000 characters.
TServiceAnswer Metadata(const TReceivedRequest& request, TServiceStore& store) {
    if (!request.Header("Content-Type").starts_with("application/json"))
        return Refusal(400, "the body is not application/json");
    const json body = json::parse(request.Body, nullptr, false);
    if (!body.is_object() || !body.contains("id") || !body["id"].is_string() ||
        !store.MediaIds.count(body["id"].get<std::string>()))
        return Refusal(400, "id names no uploaded picture");
    const json metadata = body.value("metadata", json());
    const json altText = metadata.is_object() ? metadata.value("alt_text", json()) : json();
    if (!altText.is_object() || !altText.value("text", json()).is_string())
        return Refusal(400, "metadata.alt_text.text is not a text");
    const std::string text = altText["text"];
    std::size_t characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (text.empty() || characters > 1000)
        return Refusal(400, "metadata.alt_text.text is empty or longer than 1000 characters");
    store.AltTexts[body["id"]] = text;
    return Data(200, {{"id", body["id"]}, {"associated_metadata", {{"alt_text", {{"text", text}}}}}});
}

} // namespace

std::string TServiceStore::FreshId() {
    return std::to_string(NextId++);
}

std::string V2ErrorBody(int status, const std::string& detail) {
    return json{{"title", Title(status)},
                {"detail", detail},
                {"type", "about:blank"},
                {"status", status}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<TServiceAnswer> AnswerV2(const TReceivedRequest& request, const std::string& path,
                                       TServiceStore& store) {
    if (path == PathTweets && request.Method == "POST")
        return Tweet(request, store);
    if (path == PathMediaUpload && request.Method == "POST")
        return Upload(request, store);
    if (path == PathMediaMetadata && request.Method == "POST")
        return Metadata(request, store);
    if (path == PathUsersMe && request.Method == "GET")
        return Data(200, {{"id", "42"}, {"name", "Tobrel Test"}, {"username", "tobrel_test"}});
    if (path.starts_with("/2/"))
        return Refusal(404, "no such resource");
    return std::nullopt;
}

} // namespace tobrel::test
