#include "bluesky_stand_in.h"

#include <map>
#include <mutex>
#include <regex>
#include <set>

#include <utf8proc.h>

#include "stand_in_support.h"

namespace tobrel::test {

namespace {

const char PathCreateSession[] = "/xrpc/com.atproto.server.createSession";
const char PathRefreshSession[] = "/xrpc/com.atproto.server.refreshSession";
const char PathUploadBlob[] = "/xrpc/com.atproto.repo.uploadBlob";
const char PathCreateRecord[] = "/xrpc/com.atproto.repo.createRecord";
constexpr std::size_t MaxGraphemes = 300;

// Graphemes of a UTF-8 text; nothing for text that is not valid UTF-8.
std::optional<std::size_t> Graphemes(const std::string& text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t offset = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    std::size_t count = 0;
    while (offset < static_cast<utf8proc_ssize_t>(text.size())) {
        utf8proc_int32_t codePoint = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(
            bytes + offset, static_cast<utf8proc_ssize_t>(text.size()) - offset, &codePoint);
        if (length <= 0)
            return std::nullopt;
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codePoint, &state))
            ++count;
        previous = codePoint;
        offset += length;
    }
    return count;
}

} // namespace

struct TBlueskyStandIn::TState {
    std::mutex Mutex;
    std::string Handle = "tobrel-test.bsky.social";
    std::string AppPassword = "abcd-efgh-ijkl-mnop";
    std::string Did = "did:plc:" + FreshId(24);
    std::set<std::string> AccessTokens;
    std::set<std::string> ExpiredAccess;
    std::set<std::string> RefreshTokens;
    std::set<std::string> ExpiredRefresh;
    std::map<std::string, std::tuple<int, std::string, std::string>> Failures;
    std::set<std::string> Blobs;
    std::vector<nlohmann::json> Posts;
    std::size_t Created = 0;
    std::size_t Refreshed = 0;

    TRouteAnswer Refuse(TReceivedRequest& request, int status, const std::string& error,
                        const std::string& message) {
        request.Problem = error + ": " + message;
        return JsonAnswer(status, {{"error", error}, {"message", message}});
    }

    nlohmann::json NewSession() {
        const std::string access = "access." + FreshId(40);
        const std::string refresh = "refresh." + FreshId(40);
        AccessTokens.insert(access);
        RefreshTokens.insert(refresh);
        return {{"accessJwt", access}, {"refreshJwt", refresh}, {"did", Did},
                {"handle", Handle},    {"active", true}};
    }

    // A problem with the access token, as the answer; nothing when it is good.
    std::optional<TRouteAnswer> CheckAccess(TReceivedRequest& request) {
        const std::string token = BearerToken(request);
        if (token.empty())
            return Refuse(request, 401, "AuthMissing", "Authentication Required");
        if (ExpiredAccess.count(token))
            return Refuse(request, 400, "ExpiredToken", "Token has expired");
        if (!AccessTokens.count(token))
            return Refuse(request, 401, "InvalidToken", "Token could not be verified");
        return std::nullopt;
    }

    bool KnownPost(const nlohmann::json& ref) const {
        if (!ref.is_object() || !ref.contains("uri") || !ref.contains("cid"))
            return false;
        for (const auto& post : Posts)
            if (post["uri"] == ref["uri"] && post["cid"] == ref["cid"])
                return true;
        return false;
    }

    // Why the record breaks the post rules; empty when it keeps them.
    std::string RecordProblem(const nlohmann::json& record) const {
        if (!record.is_object() || record.value("$type", "") != "app.bsky.feed.post")
            return "record $type is not app.bsky.feed.post";
        if (!record.contains("text") || !record["text"].is_string())
            return "no text";
        const std::string text = record["text"];
        const auto graphemes = Graphemes(text);
        if (!graphemes)
            return "text is not UTF-8";
        if (*graphemes > MaxGraphemes)
            return "text is longer than 300 graphemes";
        static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
        if (!record.contains("createdAt") || !record["createdAt"].is_string() ||
            !std::regex_match(record["createdAt"].get<std::string>(), time))
            return "createdAt is not UTC with milliseconds and Z";
        if (record.value("langs", nlohmann::json()) != nlohmann::json::array({"ja"}))
            return "langs is not [\"ja\"]";
        if (record.contains("facets")) {
            for (const auto& facet : record["facets"]) {
                const auto& index = facet.value("index", nlohmann::json());
                if (!index.is_object() || !index.value("byteStart", nlohmann::json()).is_number_unsigned() ||
                    !index.value("byteEnd", nlohmann::json()).is_number_unsigned())
                    return "facet without a byte range";
                const std::size_t start = index["byteStart"];
                const std::size_t end = index["byteEnd"];
                if (start >= end || end > text.size())
                    return "facet byte range outside the text";
                const auto& features = facet.value("features", nlohmann::json());
                if (!features.is_array() || features.size() != 1 ||
                    features[0].value("$type", "") != "app.bsky.richtext.facet#link" ||
                    features[0].value("uri", "") != text.substr(start, end - start))
                    return "link facet does not hold its URL";
            }
        }
        if (record.contains("embed")) {
            const auto& embed = record["embed"];
            if (embed.value("$type", "") != "app.bsky.embed.images" || !embed.contains("images") ||
                !embed["images"].is_array() || embed["images"].empty() || embed["images"].size() > 4)
                return "embed is not app.bsky.embed.images with 1 to 4 images";
            for (const auto& image : embed["images"]) {
                if (!image.is_object() || !image.contains("alt") || !image["alt"].is_string())
                    return "image without alt";
                const auto& blob = image.value("image", nlohmann::json());
                if (!blob.is_object() || blob.value("$type", "") != "blob" ||
                    !blob.contains("ref") || !blob["ref"].is_object() ||
                    !Blobs.count(blob["ref"].value("$link", "")))
                    return "image blob was not uploaded";
            }
        }
        if (record.contains("reply")) {
            const auto& reply = record["reply"];
            if (!reply.is_object() || !KnownPost(reply.value("root", nlohmann::json())) ||
                !KnownPost(reply.value("parent", nlohmann::json())))
                return "reply root or parent is not a known post";
        }
        return {};
    }

    std::optional<TRouteAnswer> Route(TReceivedRequest& request) {
        const std::string& path = request.Path;
        if (path != PathCreateSession && path != PathRefreshSession && path != PathUploadBlob &&
            path != PathCreateRecord)
            return std::nullopt;
        std::lock_guard lock(Mutex);
        if (const auto failure = Failures.find(path); failure != Failures.end()) {
            const auto& [status, error, message] = failure->second;
            return Refuse(request, status, error, message);
        }
        if (request.Method != "POST")
            return Refuse(request, 405, "MethodNotImplemented", "POST only");

        if (path == PathCreateSession) {
            const auto body = JsonObjectBody(request);
            if (!body)
                return Refuse(request, 400, "InvalidRequest", "Input must be a JSON object");
            if (body->value("identifier", "") != Handle || body->value("password", "") != AppPassword)
                return Refuse(request, 401, "AuthenticationRequired", "Invalid identifier or password");
            ++Created;
            return JsonAnswer(200, NewSession());
        }
        if (path == PathRefreshSession) {
            const std::string token = BearerToken(request);
            if (ExpiredRefresh.count(token))
                return Refuse(request, 400, "ExpiredToken", "Token has expired");
            if (!RefreshTokens.count(token))
                return Refuse(request, 401, "InvalidToken", "Token could not be verified");
            RefreshTokens.erase(token); // good for one refresh
            ++Refreshed;
            return JsonAnswer(200, NewSession());
        }
        if (auto problem = CheckAccess(request))
            return problem;
        if (path == PathUploadBlob) {
            if (request.Header("Content-Type") != "image/png" || request.Body.empty())
                return Refuse(request, 400, "InvalidRequest", "a PNG picture as the raw body is needed");
            const std::string cid = "bafkrei" + FreshId(52);
            Blobs.insert(cid);
            return JsonAnswer(200, {{"blob",
                                     {{"$type", "blob"},
                                      {"ref", {{"$link", cid}}},
                                      {"mimeType", "image/png"},
                                      {"size", request.Body.size()}}}});
        }
        const auto body = JsonObjectBody(request);
        if (!body)
            return Refuse(request, 400, "InvalidRequest", "Input must be a JSON object");
        if (body->value("repo", "") != Did)
            return Refuse(request, 400, "InvalidRequest", "repo is not the session's did");
        if (body->value("collection", "") != "app.bsky.feed.post")
            return Refuse(request, 400, "InvalidRequest", "collection is not app.bsky.feed.post");
        const std::string problem = RecordProblem(body->value("record", nlohmann::json()));
        if (!problem.empty())
            return Refuse(request, 400, "InvalidRecord", problem);
        const std::string uri = "at://" + Did + "/app.bsky.feed.post/" + FreshId(13);
        const std::string cid = "bafyrei" + FreshId(52);
        Posts.push_back({{"uri", uri}, {"cid", cid}, {"record", (*body)["record"]}});
        return JsonAnswer(200, {{"uri", uri}, {"cid", cid}, {"validationStatus", "valid"}});
    }
};

TBlueskyStandIn::TBlueskyStandIn(TTestService& service) : FState(std::make_shared<TState>()) {
    service.AddRoutes([state = FState](TReceivedRequest& request) { return state->Route(request); });
}

std::string TBlueskyStandIn::Handle() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Handle;
}

std::string TBlueskyStandIn::AppPassword() const {
    std::lock_guard lock(FState->Mutex);
    return FState->AppPassword;
}

std::string TBlueskyStandIn::Did() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Did;
}

void TBlueskyStandIn::ExpireAccessTokens() {
    std::lock_guard lock(FState->Mutex);
    FState->ExpiredAccess.insert(FState->AccessTokens.begin(), FState->AccessTokens.end());
}

void TBlueskyStandIn::ForgetTokens() {
    std::lock_guard lock(FState->Mutex);
    FState->AccessTokens.clear();
    FState->RefreshTokens.clear();
}

void TBlueskyStandIn::ExpireRefreshTokens() {
    std::lock_guard lock(FState->Mutex);
    FState->ExpiredRefresh.insert(FState->RefreshTokens.begin(), FState->RefreshTokens.end());
}

void TBlueskyStandIn::Fail(const std::string& path, int status, const std::string& error,
                           const std::string& message) {
    std::lock_guard lock(FState->Mutex);
    if (status == 0)
        FState->Failures.erase(path);
    else
        FState->Failures[path] = {status, error, message};
}

std::vector<nlohmann::json> TBlueskyStandIn::Posts() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Posts;
}

std::size_t TBlueskyStandIn::SessionsCreated() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Created;
}

std::size_t TBlueskyStandIn::SessionsRefreshed() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Refreshed;
}

} // namespace tobrel::test
