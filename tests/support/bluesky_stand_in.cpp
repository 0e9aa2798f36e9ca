/*
 * An in-process Bluesky server for tests. The constructor adds one route function to a
 * TTestService, and that function answers five XRPC paths from a shared TState behind one mutex.
 * The public methods let a test change that state (expire or forget tokens, force failures, delete
 * posts, cap alt text) and read what happened (posts made, sessions created or refreshed).
 * Sessions come from createSession with the fixed handle and app password. Access tokens unlock
 * uploadBlob, createRecord and listRecords, and each refresh token is good for one refreshSession.
 */
#include "bluesky_stand_in.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "bluesky_post_rules.h"
#include "stand_in_support.h"

namespace tobrel::test {

namespace {

const char PathCreateSession[] = "/xrpc/com.atproto.server.createSession";
const char PathRefreshSession[] = "/xrpc/com.atproto.server.refreshSession";
const char PathUploadBlob[] = "/xrpc/com.atproto.repo.uploadBlob";
const char PathCreateRecord[] = "/xrpc/com.atproto.repo.createRecord";
const char PathListRecords[] = "/xrpc/com.atproto.repo.listRecords";
// Seconds until ratelimit-reset on a forced 429.
constexpr int RateLimitSeconds = 30;

// The value of name in a query string, percent-decoded; empty if missing.
std::string QueryValue(const std::string& query, const std::string& name) {
    // Splits on '&' and returns the first pair whose name matches exactly. at <= size lets an
    // empty query or a trailing '&' test one empty pair, and end + 1 past the last pair ends the
    // loop.
    std::size_t at = 0;
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        if (pair.starts_with(name + "=")) {
            std::string value;
            const std::string raw = pair.substr(name.size() + 1);
            // Only %XX with two hex digits is decoded, while '+' and a lone '%' stay as they are.
            // For repo=did%3Aplc%3Aab the value is did:plc:ab.
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                    value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    value += raw[i];
                }
            }
            return value;
        }
        at = end + 1;
    }
    return {};
}

} // namespace

// Everything the routes read and change. Each access takes Mutex, and the state is held through
// shared_ptr so the route function added to the service keeps it alive.
struct TBlueskyStandIn::TState {
    std::mutex Mutex;
    std::string Handle = "tobrel-test.bsky.social";
    std::string AppPassword = "abcd-efgh-ijkl-mnop";
    std::string Did = "did:plc:" + FreshId(24);
    std::set<std::string> AccessTokens;
    // Expired tokens stay in AccessTokens. CheckAccess looks at ExpiredAccess first, so they
    // answer ExpiredToken rather than InvalidToken.
    std::set<std::string> ExpiredAccess;
    std::set<std::string> RefreshTokens;
    std::set<std::string> ExpiredRefresh;
    // Forced failures by path, each a status, error and message. An entry answers every request to
    // that path before any other check.
    std::map<std::string, std::tuple<int, std::string, std::string>> Failures;
    std::set<std::string> Blobs;
    std::vector<nlohmann::json> Posts;
    // URIs hidden from listRecords and from reply checks; the posts themselves stay in Posts.
    std::set<std::string> Deleted;
    // npos means no limit on alt text.
    std::size_t AltLimit = std::string::npos;
    std::size_t Created = 0;
    std::size_t Refreshed = 0;

    // Records the reason on the request so a test can see why it was refused, then answers in the
    // XRPC error shape.
    TRouteAnswer Refuse(TReceivedRequest& request, int status, const std::string& error,
                        const std::string& message) {
        request.Problem = error + ": " + message;
        return JsonAnswer(status, {{"error", error}, {"message", message}});
    }

    // Each session gets new tokens while earlier ones stay valid; only a refresh removes the
    // refresh token it used.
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
        // A missing token gives 401, an expired one 400 and an unknown one 401. The order matters
        // because an expired token is still in AccessTokens.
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
        // A reference matches only a post with the same uri and cid that has not been deleted.
        for (const auto& post : Posts)
            if (post["uri"] == ref["uri"] && post["cid"] == ref["cid"] &&
                !Deleted.count(post["uri"]))
                return true;
        return false;
    }

    // Why the record breaks the post lexicon or does not fit this server
    // (pictures not uploaded here, replies to posts it does not hold); empty
    // when it is good.
    std::string RecordProblem(const nlohmann::json& record) const {
        if (std::string problem = PostRecordProblem(record); !problem.empty())
            return problem;
        // Beyond the lexicon, this server wants langs to be exactly ["ja"], so a record without
        // langs fails too.
        if (record.value("langs", nlohmann::json()) != nlohmann::json::array({"ja"}))
            return "langs is not [\"ja\"]";
        if (record.contains("embed"))
            for (const auto& image : record["embed"]["images"]) {
                // Blobs are never used up, so one upload can serve many posts.
                if (!Blobs.count(image["image"]["ref"].value("$link", "")))
                    return "image blob was not uploaded";
                if (CodePoints(image["alt"]) > AltLimit)
                    return "alt is longer than " + std::to_string(AltLimit);
            }
        // Both ends of a reply must be posts this server holds.
        if (record.contains("reply") && (!KnownPost(record["reply"]["root"]) ||
                                         !KnownPost(record["reply"]["parent"])))
            return "reply root or parent is not a known post";
        return {};
    }

    // The account's posts, newest first.
    TRouteAnswer ListRecords(TReceivedRequest& request) {
        // listRecords is a GET and is routed before the POST-only check in Route.
        if (request.Method != "GET")
            return Refuse(request, 405, "MethodNotImplemented", "GET only");
        if (auto problem = CheckAccess(request))
            return *problem;
        if (QueryValue(request.Query, "repo") != Did)
            return Refuse(request, 400, "InvalidRequest", "repo is not the session's did");
        if (QueryValue(request.Query, "collection") != "app.bsky.feed.post")
            return Refuse(request, 400, "InvalidRequest", "collection is not app.bsky.feed.post");
        const std::string limitText = QueryValue(request.Query, "limit");
        // No limit means 50. atoi makes a non-number 0, which is then refused.
        const int limit = limitText.empty() ? 50 : std::atoi(limitText.c_str());
        if (limit < 1 || limit > 100)
            return Refuse(request, 400, "InvalidRequest", "limit must be 1 to 100");
        nlohmann::json records = nlohmann::json::array();
        // Posts are appended in creation order, so walking backwards gives newest first. Deleted
        // posts are skipped without counting toward the limit.
        for (auto post = Posts.rbegin(); post != Posts.rend(); ++post) {
            if (static_cast<int>(records.size()) >= limit)
                break;
            if (Deleted.count((*post)["uri"]))
                continue;
            records.push_back({{"uri", (*post)["uri"]},
                               {"cid", (*post)["cid"]},
                               {"value", (*post)["record"]}});
        }
        return JsonAnswer(200, {{"records", records}});
    }

    std::optional<TRouteAnswer> Route(TReceivedRequest& request) {
        const std::string& path = request.Path;
        // Other paths get nothing back, and the mutex is not taken for them.
        if (path != PathCreateSession && path != PathRefreshSession && path != PathUploadBlob &&
            path != PathCreateRecord && path != PathListRecords)
            return std::nullopt;
        std::lock_guard lock(Mutex);
        // A forced failure wins over the method, token and body checks.
        if (const auto failure = Failures.find(path); failure != Failures.end()) {
            const auto& [status, error, message] = failure->second;
            TRouteAnswer answer = Refuse(request, status, error, message);
            // A 429 carries rate-limit headers with nothing remaining and a reset RateLimitSeconds
            // ahead.
            if (status == 429)
                answer.Headers = {{"ratelimit-limit", "3000"},
                                  {"ratelimit-remaining", "0"},
                                  {"ratelimit-reset", UnixSecondsFromNow(RateLimitSeconds)}};
            return answer;
        }
        if (path == PathListRecords)
            return ListRecords(request);
        if (request.Method != "POST")
            return Refuse(request, 405, "MethodNotImplemented", "POST only");

        if (path == PathCreateSession) {
            const auto body = JsonObjectBody(request);
            if (!body)
                return Refuse(request, 400, "InvalidRequest", "Input must be a JSON object");
            // Only the fixed handle and app password open a session.
            if (body->value("identifier", "") != Handle || body->value("password", "") != AppPassword)
                return Refuse(request, 401, "AuthenticationRequired", "Invalid identifier or password");
            ++Created;
            return JsonAnswer(200, NewSession());
        }
        if (path == PathRefreshSession) {
            // The refresh token comes as the bearer token. An empty or unknown one gives 401, an
            // expired one 400.
            const std::string token = BearerToken(request);
            if (ExpiredRefresh.count(token))
                return Refuse(request, 400, "ExpiredToken", "Token has expired");
            if (!RefreshTokens.count(token))
                return Refuse(request, 401, "InvalidToken", "Token could not be verified");
            RefreshTokens.erase(token); // good for one refresh
            ++Refreshed;
            return JsonAnswer(200, NewSession());
        }
        // Past this point only uploadBlob and createRecord remain, and both need a good access
        // token.
        if (auto problem = CheckAccess(request))
            return problem;
        if (path == PathUploadBlob) {
            // The Content-Type must be exactly image/png and the body non-empty. The returned ref
            // is what a record's embed must name.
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
        // A missing record becomes JSON null, which PostRecordProblem refuses as not a post.
        const std::string problem = RecordProblem(body->value("record", nlohmann::json()));
        if (!problem.empty())
            return Refuse(request, 400, "InvalidRecord", problem);
        // The stored post keeps the record as sent, with a new uri and cid that reply references
        // must repeat.
        const std::string uri = "at://" + Did + "/app.bsky.feed.post/" + FreshId(13);
        const std::string cid = "bafyrei" + FreshId(52);
        Posts.push_back({{"uri", uri}, {"cid", cid}, {"record", (*body)["record"]}});
        return JsonAnswer(200, {{"uri", uri}, {"cid", cid}, {"validationStatus", "valid"}});
    }
};

// The lambda holds its own copy of FState, so the route keeps working on the same state after this
// object is gone.
TBlueskyStandIn::TBlueskyStandIn(TTestService& service) : FState(std::make_shared<TState>()) {
    service.AddRoutes([state = FState](TReceivedRequest& request) { return state->Route(request); });
}

void TBlueskyStandIn::SetAltLimit(std::size_t characters) {
    std::lock_guard lock(FState->Mutex);
    FState->AltLimit = characters;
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

// Marks every access token given so far as expired; tokens given later stay good.
void TBlueskyStandIn::ExpireAccessTokens() {
    std::lock_guard lock(FState->Mutex);
    FState->ExpiredAccess.insert(FState->AccessTokens.begin(), FState->AccessTokens.end());
}

// Forgotten tokens answer InvalidToken, but any already in the expired sets still answer
// ExpiredToken.
void TBlueskyStandIn::ForgetTokens() {
    std::lock_guard lock(FState->Mutex);
    FState->AccessTokens.clear();
    FState->RefreshTokens.clear();
}

// Marks every refresh token given so far as expired.
void TBlueskyStandIn::ExpireRefreshTokens() {
    std::lock_guard lock(FState->Mutex);
    FState->ExpiredRefresh.insert(FState->RefreshTokens.begin(), FState->RefreshTokens.end());
}

// A status of 0 removes the forced failure for path; any other status replaces it.
void TBlueskyStandIn::Fail(const std::string& path, int status, const std::string& error,
                           const std::string& message) {
    std::lock_guard lock(FState->Mutex);
    if (status == 0)
        FState->Failures.erase(path);
    else
        FState->Failures[path] = {status, error, message};
}

// The post stays in Posts() but is gone from listRecords and can no longer be replied to.
void TBlueskyStandIn::DeletePost(const std::string& uri) {
    std::lock_guard lock(FState->Mutex);
    FState->Deleted.insert(uri);
}

// Returns a copy taken under the lock, deleted posts included.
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
