#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "net/https_conversation.h"
#include "net/https_transport.h"
#include "services/common/destination.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

// How a further destination is reached: the trust store ([Service] CAFile;
// empty: the system's) and the time-outs (20 s each in the program; tests
// shorten them).
struct TDestinationLink {
    std::string CAFile;
    std::chrono::milliseconds ConnectTimeout{20000};
    std::chrono::milliseconds ReadTimeout{20000};
};

// One post to one destination as a conversation: the runner drives it, and
// once it is over Result tells how it ended.
class TPostConversation : public THttpsConversation {
public:
    virtual TPostResult Result() const = 0;
};

// The account check of the "接続テスト" button: the account's name, or the
// failure's message.
struct TConnectionCheck {
    bool Ok = false;
    std::string Text;
};

// A destination whose post is a conversation of HTTPS exchanges, so that
// several destinations can post at once on one runner (see PostAtOnce) or
// pool. Post runs the conversation alone and waits for it. Transfers use TLS 1.2 or
// later, certificates checked against the link's trust store, on kept
// connections (HTTP/2 where the server offers it).
class TConversingDestination : public TDestination {
public:
    TConversingDestination(std::string name, TMessageCallBack messageCallBack,
                           TDestinationLink link);

    std::string Name() const override { return FName; }
    TPostResult Post(const TPostRequest& request) override;

    // The post as a conversation, for a runner that posts to several
    // destinations at once. It reports through the message callback as it
    // goes and refers to this destination, which must outlive it.
    virtual std::unique_ptr<TPostConversation> NewPost(const TPostRequest& request) = 0;
    void StartPost(const TPostRequest& request, THttpsPool& pool, TPostDone done) override;
    // Checks the account; blocking, reports like a post.
    virtual TConnectionCheck CheckConnection() = 0;
    // The server of the account ("host" or "host:port"); empty when its
    // address cannot be used.
    virtual std::string ServerHost() const = 0;
    // Its server, while enabled and known.
    std::optional<TWarmTarget> WarmTarget() const override;

    void SetPump(TPumpCallBack pump);
    // A new trust store or new time-outs, for the requests from now on.
    void SetLink(const TDestinationLink& link);
    const THttpsTransport& Transport() const { return FTransport; }

    // Sends "Info: <Name>/<operation>" with "OK".
    void ReportOk(const std::string& operation) const;
    // Sends "Info: <Name>/<operation>" with a note (what went differently).
    void ReportInfo(const std::string& operation, const std::string& note) const;
    // Sends "Error: <Name>/<operation>" with the message.
    void ReportError(const std::string& operation, const std::string& message) const;

protected:
    // Runs one conversation alone, waiting for its end.
    void RunAlone(THttpsConversation& conversation);

private:
    std::string FName;
    TMessageCallBack FMessageCallBack;
    THttpsTransport FTransport;
    TPumpCallBack FPump;
};

// A conversation of one request, whose outcome is read once it has run.
class TSingleRequest : public THttpsConversation {
public:
    explicit TSingleRequest(THttpRequest request) : FRequest(std::move(request)) {}
    std::optional<THttpsStep> First() override { return THttpsStep{FRequest, {}}; }
    std::optional<THttpsStep> Next(const THttpsOutcome& outcome) override {
        Outcome = outcome;
        return std::nullopt;
    }
    THttpsOutcome Outcome;

private:
    THttpRequest FRequest;
};

// "https://" + host + path.
std::string HttpsUrl(const std::string& host, const std::string& path);

// The failure message of an exchange: the transport's message (the status
// line for an HTTP error status), followed by ": " and the server's own
// message when reader finds one in the body.
std::string FailureMessage(const THttpsOutcome& outcome,
                           std::string (*reader)(const std::string& body));

// A failed result from an exchange's outcome: its status, the message and,
// for a 429, when the rate limit resets.
TPostResult FailedResult(const THttpsOutcome& outcome, std::string message);
// The same for the post's own request: after a 5xx, or no answer to a request
// that reached the server, the post may have been made all the same; one
// that never reached it (no name, no connection, no TLS) made none.
TPostResult FailedPostResult(const THttpsOutcome& outcome, std::string message);
// The result of a try the runner stopped (it ran out of time): a failure
// that may pass, that may have posted when the post's own request had gone
// out and was waiting for its answer.
TPostResult StoppedResult(const std::string& why, bool postUnderWay);

// When a rate limit resets, in Unix seconds: "ratelimit-reset" (Unix
// seconds, as Bluesky sends it) or "x-ratelimit-reset" (an ISO 8601 time, as
// Mastodon sends it, or Unix seconds); nothing without either.
std::optional<std::int64_t> ReadRateLimitReset(const THttpResponse& response);

// The end of a look alone (TPostRequest::LookOnly) that found no post of an
// earlier try: NotFound, and an Info line of operation that says so
// ("The note of an earlier try is not there; …").
TPostResult EarlierPostNotThere(const TConversingDestination& owner, const char* operation,
                                const std::string& post);

// A picture step refused for its rate (429): the failure and when the limit
// resets ("…; the limit resets at 21:05:00"), for the Info line that says the
// post goes out without its picture. A text never waits for its map.
std::string PictureRateLimited(const THttpsOutcome& outcome,
                               std::string (*reader)(const std::string& body));

// An answer that the picture step got no answer at all: the try ends there
// rather than go on to a text step that would wait again.
inline bool NoAnswer(const THttpsOutcome& outcome) {
    return !outcome.Ok && outcome.Response.Status == 0;
}

} // namespace tobrel
