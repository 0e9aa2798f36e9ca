/*
 * Gives HTTPS destinations their shared base and failure helpers. Each destination owns one
 * transport built from its link, and a post is a conversation from the subclass's NewPost. Post
 * runs that conversation alone on a private runner, while StartPost hands it to a shared pool. The
 * free functions turn exchange outcomes into TPostResult values: whether a post may have gone out,
 * and when a rate limit resets. They also build the message texts that the Report methods send as
 * "Info:" or "Error:" lines.
 */
#include "services/common/conversing_destination.h"

#include <charconv>
#include <ctime>

#include "common/jst_time.h"
#include "net/https_runner.h"
#include "services/common/destination_text.h"
#include "services/common/guarded_post.h"

namespace tobrel {

namespace {

// Rebuilt whole from the link each time, so the construction path and SetLink always produce the
// same fixed user agent, TLS floor and connection reuse.
THttpsSettings LinkSettings(const TDestinationLink& link) {
    THttpsSettings settings;
    settings.CAFile = link.CAFile;
    settings.ConnectTimeout = link.ConnectTimeout;
    settings.ReadTimeout = link.ReadTimeout;
    settings.UserAgent = "Tobrel/1.0";
    settings.Tls = TTlsVersions::Tls12OrLater;
    settings.Connections = TConnectionUse::Kept;
    // A request that carries a token or a password goes to the host the
    // user named and nowhere else.
    settings.FollowRedirects = false;
    return settings;
}

} // namespace

TConversingDestination::TConversingDestination(std::string name,
                                               TMessageCallBack messageCallBack,
                                               TDestinationLink link)
    : FName(std::move(name)), FMessageCallBack(std::move(messageCallBack)),
      FTransport(LinkSettings(link)) {}

void TConversingDestination::SetLink(const TDestinationLink& link) {
    // Replaces the settings of the existing transport in place, so conversations that later run on
    // FTransport use the new trust store and time-outs.
    FTransport.Settings() = LinkSettings(link);
}

void TConversingDestination::SetPump(TPumpCallBack pump) {
    FPump = std::move(pump);
}

void TConversingDestination::StartPost(const TPostRequest& request, THttpsPool& pool,
                                       TPostDone done) {
    AddGuardedPost(pool, FTransport, NewPost(request), std::move(done));
}

std::optional<TWarmTarget> TConversingDestination::WarmTarget() const {
    const std::string host = ServerHost();
    // A disabled destination, or one whose server address is unusable, gives no target, so no
    // connection is kept open for it.
    if (!Enabled() || host.empty())
        return std::nullopt;
    return TWarmTarget{HttpsUrl(host, "/"), &FTransport};
}

TPostResult TConversingDestination::Post(const TPostRequest& request) {
    // The same conversation StartPost would give a pool, run here to its end on a runner of its
    // own; Result is read only after Run returns.
    const auto conversation = NewPost(request);
    RunAlone(*conversation);
    return conversation->Result();
}

void TConversingDestination::RunAlone(THttpsConversation& conversation) {
    THttpsRunner runner;
    // Without a pump the runner is given an empty callback, whatever that means to THttpsRunner.
    runner.SetPump(FPump);
    runner.Add(conversation, FTransport);
    runner.Run();
}

void TConversingDestination::ReportOk(const std::string& operation) const {
    if (FMessageCallBack)
        FMessageCallBack("Info: " + FName + "/" + operation, "OK");
}

void TConversingDestination::ReportInfo(const std::string& operation,
                                        const std::string& note) const {
    if (FMessageCallBack)
        FMessageCallBack("Info: " + FName + "/" + operation, note);
}

void TConversingDestination::ReportError(const std::string& operation,
                                         const std::string& message) const {
    if (FMessageCallBack)
        FMessageCallBack("Error: " + FName + "/" + operation, message);
}

std::string HttpsUrl(const std::string& host, const std::string& path) {
    return "https://" + host + path;
}

std::string FailureMessage(const THttpsOutcome& outcome,
                           std::string (*reader)(const std::string& body)) {
    // The server's own message is added only when an HTTP status came back; a connection or TLS
    // failure has no body worth reading.
    std::string message = outcome.Error.empty() ? "No usable answer" : outcome.Error;
    if (outcome.Response.Status != 0 && reader) {
        const std::string own = LogSafe(reader(outcome.Response.Body));
        if (!own.empty())
            message += ": " + own;
    }
    return message;
}

TPostResult FailedResult(const THttpsOutcome& outcome, std::string message) {
    TPostResult result;
    result.Ok = false;
    result.HttpStatus = outcome.Response.Status;
    result.Message = std::move(message);
    // Only a 429 gets a reset time; for other statuses RateLimitReset keeps its default.
    if (result.HttpStatus == 429)
        result.RateLimitReset = ReadRateLimitReset(outcome.Response);
    return result;
}

TPostResult FailedPostResult(const THttpsOutcome& outcome, std::string message) {
    TPostResult result = FailedResult(outcome, std::move(message));
    // Examples: a 503 or a sent request with no answer may have posted; a 400, a 429, or a request
    // that never left made none.
    result.MayHavePosted = (result.HttpStatus == 0 && outcome.RequestSent) ||
                           (result.HttpStatus >= 500 && result.HttpStatus <= 599);
    return result;
}

TPostResult StoppedResult(const std::string& why, bool postUnderWay) {
    TPostResult result;
    // Only Message and MayHavePosted are set; the other fields keep TPostResult's defaults.
    result.Message = why;
    result.MayHavePosted = postUnderWay;
    return result;
}

TPostResult EarlierPostNotThere(const TConversingDestination& owner, const char* operation,
                                const std::string& post) {
    TPostResult result;
    // NotFound tells the caller that the earlier try left no post, so this is not an ordinary
    // failure.
    result.NotFound = true;
    result.Message = "No " + post + " of an earlier try";
    owner.ReportInfo(operation, "The " + post + " of an earlier try is not there; a newer report "
                                                "takes its place");
    return result;
}

std::string PictureRateLimited(const THttpsOutcome& outcome,
                               std::string (*reader)(const std::string& body)) {
    std::string note = FailureMessage(outcome, reader);
    // Without a readable reset header the note is the failure message alone.
    if (const auto reset = ReadRateLimitReset(outcome.Response)) {
        const std::time_t time = static_cast<std::time_t>(*reset);
        std::tm local{};
        // Sixteen bytes hold "HH:MM:SS" and its terminator; if localtime_r or strftime fails, the
        // reset time is left out rather than shown wrong.
        char text[16];
        if (localtime_r(&time, &local) != nullptr &&
            std::strftime(text, sizeof text, "%H:%M:%S", &local) > 0)
            note += std::string("; the limit resets at ") + text;
    }
    return note;
}

std::optional<std::int64_t> ReadRateLimitReset(const THttpResponse& response) {
    // Accepts only a plain non-negative integer of at most 12 characters after the spaces at both
    // ends are trimmed, so " 1700000000 " passes and "17e9", "-5" or "1700000000s" do not.
    auto seconds = [](std::string text) -> std::optional<std::int64_t> {
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        while (!text.empty() && text.front() == ' ')
            text.erase(0, 1);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || text.size() > 12 || error != std::errc() ||
            end != text.data() + text.size() || value < 0)
            return std::nullopt;
        return value;
    };
    // "ratelimit-reset" wins when both headers are present.
    if (const auto reset = seconds(response.Header("ratelimit-reset")))
        return reset;
    const std::string mastodon = response.Header("x-ratelimit-reset");
    if (const auto reset = seconds(mastodon))
        return reset;
    // A value that is not whole seconds is tried as an ISO 8601 time; the division by 1000 turns
    // its milliseconds into Unix seconds.
    if (const auto ms = ParseIsoTime(mastodon))
        return *ms / 1000;
    return std::nullopt;
}

} // namespace tobrel
