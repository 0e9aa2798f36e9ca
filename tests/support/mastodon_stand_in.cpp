#include "mastodon_stand_in.h"

#include <map>
#include <mutex>
#include <set>

#include "stand_in_support.h"

namespace tobrel::test {

namespace {

const char PathMedia[] = "/api/v2/media";
const char PathMediaOne[] = "/api/v1/media/";
const char PathStatuses[] = "/api/v1/statuses";
const char PathVerify[] = "/api/v1/accounts/verify_credentials";
// The most characters a status may have.
constexpr std::size_t StatusLimit = 500;
// A 429 asked for resets this far ahead.
constexpr int RateLimitSeconds = 30;

} // namespace

struct TMastodonStandIn::TState {
    std::mutex Mutex;
    std::string Token = "mastodon-" + FreshId(32);
    std::string Account = "tobrel_test";
    std::map<std::string, std::pair<int, std::string>> Failures;
    int Processing = 0;              // polls a new picture takes
    std::map<std::string, int> Media; // id -> polls still to go (0: ready)
    std::size_t Polls = 0;
    std::vector<std::string> Descriptions;
    std::size_t DescriptionLimit = 1500;
    std::vector<nlohmann::json> Statuses;
    std::map<std::string, nlohmann::json> ByKey;
    long long NextId = 109000000000000000LL;
    std::set<std::string> Deleted;

    TRouteAnswer Refuse(TReceivedRequest& request, int status, const std::string& message) {
        request.Problem = message;
        return JsonAnswer(status, {{"error", message}});
    }

    nlohmann::json MediaEntity(const std::string& id, bool ready) const {
        return {{"id", id},
                {"type", "image"},
                {"url", ready ? nlohmann::json("https://files.example/" + id + ".png")
                              : nlohmann::json()},
                {"preview_url", "https://files.example/" + id + "_small.png"}};
    }

    std::optional<TRouteAnswer> Route(TReceivedRequest& request) {
        const std::string& path = request.Path;
        const bool mediaOne = path.starts_with(PathMediaOne);
        if (path != PathMedia && !mediaOne && path != PathStatuses && path != PathVerify)
            return std::nullopt;
        std::lock_guard lock(Mutex);
        const std::string failureKey = mediaOne ? std::string(PathMediaOne) : path;
        if (const auto failure = Failures.find(failureKey); failure != Failures.end()) {
            TRouteAnswer answer = Refuse(request, failure->second.first, failure->second.second);
            // Mastodon says when its rate limit resets, as an ISO 8601 time.
            if (answer.Status == 429)
                answer.Headers = {{"X-RateLimit-Limit", "300"},
                                  {"X-RateLimit-Remaining", "0"},
                                  {"X-RateLimit-Reset", IsoTimeNow(RateLimitSeconds)}};
            return answer;
        }
        if (BearerToken(request) != Token)
            return Refuse(request, 401, "The access token is invalid");

        if (path == PathVerify) {
            if (request.Method != "GET")
                return Refuse(request, 405, "GET only");
            return JsonAnswer(200, {{"id", "1"}, {"username", Account}, {"acct", Account}});
        }
        if (mediaOne) {
            if (request.Method != "GET")
                return Refuse(request, 405, "GET only");
            ++Polls;
            const auto found = Media.find(path.substr(sizeof PathMediaOne - 1));
            if (found == Media.end())
                return Refuse(request, 404, "Record not found");
            if (found->second > 0)
                --found->second;
            const bool ready = found->second == 0;
            return JsonAnswer(ready ? 200 : 206, MediaEntity(found->first, ready));
        }
        if (request.Method != "POST")
            return Refuse(request, 405, "POST only");
        if (path == PathMedia) {
            if (!request.Header("Content-Type").starts_with("multipart/form-data"))
                return Refuse(request, 422, "Validation failed: File can't be blank");
            const TReceivedPart* file = FindPart(request, "file");
            if (!file || file->FileName.empty() || file->ContentType != "image/png" ||
                file->Content.empty())
                return Refuse(request, 422, "Validation failed: File can't be blank");
            const TReceivedPart* description = FindPart(request, "description");
            if (description && CodePoints(description->Content) > DescriptionLimit)
                return Refuse(request, 422, "Validation failed: Description is too long (maximum is " +
                                                std::to_string(DescriptionLimit) + " characters)");
            Descriptions.push_back(description ? description->Content : std::string());
            const std::string id = std::to_string(NextId++);
            Media[id] = Processing;
            const bool ready = Processing == 0;
            return JsonAnswer(ready ? 200 : 202, MediaEntity(id, ready));
        }

        // A status.
        const auto body = JsonObjectBody(request);
        if (!body)
            return Refuse(request, 422, "not a JSON object body");
        const std::string key = request.Header("Idempotency-Key");
        if (!key.empty()) {
            if (const auto earlier = ByKey.find(key); earlier != ByKey.end())
                return JsonAnswer(200, earlier->second);
        }
        const auto& text = body->value("status", nlohmann::json());
        if (!text.is_string() || text.get<std::string>().empty())
            return Refuse(request, 422, "Validation failed: Text can't be blank");
        // A server's default limit; the texts here have no clusters of several
        // code points, so code points count as characters.
        if (CodePoints(text.get<std::string>()) > StatusLimit)
            return Refuse(request, 422,
                          "Validation failed: Text character limit of " +
                              std::to_string(StatusLimit) + " exceeded");
        const std::string visibility = body->value("visibility", "");
        if (visibility != "public" && visibility != "unlisted" && visibility != "private" &&
            visibility != "direct")
            return Refuse(request, 422, "bad visibility");
        if (body->contains("language")) {
            const auto& language = (*body)["language"];
            if (!language.is_string() || language.get<std::string>().size() != 2)
                return Refuse(request, 422, "Validation failed: Language is not an ISO 639 code");
        }
        if (body->contains("media_ids")) {
            const auto& ids = (*body)["media_ids"];
            if (!ids.is_array() || ids.empty())
                return Refuse(request, 422, "bad media_ids");
            for (const auto& id : ids) {
                const auto found = id.is_string() ? Media.find(id.get<std::string>()) : Media.end();
                if (found == Media.end())
                    return Refuse(request, 422, "Validation failed: media not found");
                if (found->second != 0)
                    return Refuse(request, 422, "Cannot attach files that have not finished processing");
            }
        }
        if (body->contains("in_reply_to_id")) {
            bool known = false;
            for (const auto& status : Statuses)
                known = known || (status["id"] == (*body)["in_reply_to_id"] &&
                                  !Deleted.count(status["id"]));
            if (!known)
                return Refuse(request, 404, "Record not found");
        }
        nlohmann::json status = *body;
        status["id"] = std::to_string(NextId++);
        status["idempotency_key"] = key;
        Statuses.push_back(status);
        nlohmann::json answer = {{"id", status["id"]},
                                 {"content", "<p>" + text.get<std::string>() + "</p>"},
                                 {"visibility", visibility},
                                 {"in_reply_to_id", body->value("in_reply_to_id", nlohmann::json())}};
        if (!key.empty())
            ByKey[key] = answer;
        return JsonAnswer(200, answer);
    }
};

TMastodonStandIn::TMastodonStandIn(TTestService& service) : FState(std::make_shared<TState>()) {
    service.AddRoutes([state = FState](TReceivedRequest& request) { return state->Route(request); });
}

std::vector<std::string> TMastodonStandIn::Descriptions() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Descriptions;
}

void TMastodonStandIn::SetDescriptionLimit(std::size_t characters) {
    std::lock_guard lock(FState->Mutex);
    FState->DescriptionLimit = characters;
}

std::string TMastodonStandIn::Token() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Token;
}

std::string TMastodonStandIn::Account() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Account;
}

void TMastodonStandIn::SetProcessing(int polls) {
    std::lock_guard lock(FState->Mutex);
    FState->Processing = polls < 0 ? 1 << 30 : polls;
}

void TMastodonStandIn::Fail(const std::string& path, int status, const std::string& message) {
    std::lock_guard lock(FState->Mutex);
    if (status == 0)
        FState->Failures.erase(path);
    else
        FState->Failures[path] = {status, message};
}

std::vector<nlohmann::json> TMastodonStandIn::Statuses() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Statuses;
}

void TMastodonStandIn::DeleteStatus(const std::string& id) {
    std::lock_guard lock(FState->Mutex);
    FState->Deleted.insert(id);
}

std::size_t TMastodonStandIn::MediaPolls() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Polls;
}

} // namespace tobrel::test
