/*
 * Posts a status to a Mastodon server as a conversation of HTTPS steps. First starts with a media
 * upload when the picture file can be read, and with the status otherwise. Next routes each
 * outcome by FStage: AfterMedia, then AfterPoll for as long as the server is processing the
 * picture, and finally the status answer, which ends the conversation. Most picture failures fall
 * back to a status without the picture, but an upload or poll with no answer at all ends the try.
 * CheckConnection runs a single verify_credentials request on its own.
 */
#include "services/mastodon/mastodon_destination.h"

#include <random>

#include "services/common/destination_text.h"
#include "services/common/json_answer.h"
#include "services/mastodon/mastodon_answer.h"

namespace tobrel {

namespace {

// Operation names for ReportOk, ReportInfo and ReportError, so the logs tell the upload, the
// status and the account check apart.
const char OpMedia[] = "Media";
const char OpStatus[] = "Status";
const char OpAccount[] = "Account";
// The most characters a media description may have.
constexpr std::size_t MastodonDescriptionLength = 1500;

// The file name sent with the upload part: "maps/quake.png" gives "quake.png", and a path without
// a slash is returned whole.
std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Digits and letters only: the media id goes into a URL path.
bool IsPathSafe(const std::string& id) {
    // Hyphens and underscores pass as well. An empty id fails, so a poll URL never ends in a bare
    // "/api/v1/media/".
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return !id.empty();
}

// Thirty-two hex digits from std::random_device. A post whose request brings no key gets a fresh
// one of these.
std::string RandomKey() {
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string key;
    for (int i = 0; i < 32; ++i)
        key += digits[device() % 16];
    return key;
}

} // namespace

// The key is the request's key or a random one, then "-" and the destination's name, e.g.
// "ab12…-Mastodon.2". Accounts sharing one request key therefore send different keys.
class TMastodonDestination::TPost : public TPostConversation {
public:
    // The post works on its own copy of the account: an edit while it runs
    // never sends the old token to the new server, nor a half-typed one.
    TPost(TMastodonDestination& owner, const TPostRequest& request)
        : FOwner(owner), FAccount(owner.FAccount), FRequest(request),
          FIdempotencyKey((request.IdempotencyKey.empty() ? RandomKey()
                                                          : request.IdempotencyKey) +
                          "-" + owner.Name()) {}

    // The description is fitted to 1500 characters once here. A retried upload reuses it, or drops
    // it after a 422.
    std::optional<THttpsStep> First() override {
        if (!FRequest.ImageFile.empty()) {
            if (ReadFileBytes(FRequest.ImageFile, FPicture)) {
                FDescription = FitDescription(FRequest.Description, MastodonDescriptionLength);
                FStage = TStage::Media;
                return THttpsStep{MediaRequest(), {}};
            }
            FOwner.ReportInfo(OpMedia, "Cannot read the picture \"" + FRequest.ImageFile +
                                            "\"; the status goes without it");
        }
        return StatusStep();
    }

    // Only the status stage falls through to the code below, and it always ends the conversation
    // by returning nothing.
    std::optional<THttpsStep> Next(const THttpsOutcome& outcome) override {
        switch (FStage) {
        case TStage::Media:
            return AfterMedia(outcome);
        case TStage::MediaPoll:
            return AfterPoll(outcome);
        case TStage::Status:
            break;
        }
        // Success needs an Ok outcome and an id in its body. An Ok answer without an id fails with
        // its own message, not the server's error text.
        const auto id = outcome.Ok ? ReadMastodonId(outcome.Response.Body) : std::nullopt;
        if (id) {
            FResult.Ok = true;
            FResult.HttpStatus = outcome.Response.Status;
            FResult.Post.Id = *id;
            FOwner.ReportOk(OpStatus);
        } else {
            const std::string message = outcome.Ok ? "The answer has no status id"
                                                   : FailureMessage(outcome, ReadMastodonError);
            FResult = FailedPostResult(outcome, message);
            FOwner.ReportError(OpStatus, message);
        }
        return std::nullopt;
    }

    // requestUnderWay is passed on only in the status stage. A stop during upload or polling
    // happened before any status request was sent.
    void Stopped(const std::string& why, bool requestUnderWay) override {
        FResult = StoppedResult(why, requestUnderWay && FStage == TStage::Status);
        FOwner.ReportError(FStage == TStage::Status ? OpStatus : OpMedia, why);
    }

    TPostResult Result() const override { return FResult; }

private:
    enum class TStage { Media, MediaPoll, Status };

    // The checks run in order: no answer ends the try; 429 sends the text alone; 422 retries once
    // without the description (cleared, so a second 422 is not retried); an unusable id drops the
    // picture; 202 without a url starts polling.
    std::optional<THttpsStep> AfterMedia(const THttpsOutcome& outcome) {
        if (NoAnswer(outcome))
            return EndWithoutAnswer(outcome);
        // Pictures beyond the server's rate: the text goes now without one.
        if (outcome.Response.Status == 429) {
            FOwner.ReportInfo(OpMedia, PictureRateLimited(outcome, ReadMastodonError) +
                                           "; the status goes without the picture");
            return StatusStep();
        }
        // A description the server refuses does not cost the picture.
        if (!outcome.Ok && outcome.Response.Status == 422 && !FDescription.empty()) {
            FOwner.ReportInfo(OpMedia, FailureMessage(outcome, ReadMastodonError) +
                                           "; the picture goes without its description");
            FDescription.clear();
            return THttpsStep{MediaRequest(), {}};
        }
        const auto id = outcome.Ok ? ReadMastodonId(outcome.Response.Body) : std::nullopt;
        if (!id || !IsPathSafe(*id))
            return WithoutPicture(outcome.Ok ? std::string("The answer has no usable media id")
                                             : FailureMessage(outcome, ReadMastodonError));
        // A deadline is set for polling, counted from this answer: a 30000 ms limit allows polls
        // until 30 s after it.
        if (outcome.Response.Status == 202 && !ReadMastodonMediaReady(outcome.Response.Body)) {
            FStage = TStage::MediaPoll;
            FPendingId = *id;
            FPollDeadline = std::chrono::steady_clock::now() + FOwner.FMediaLimit;
            return PollStep();
        }
        FMediaId = *id;
        FOwner.ReportOk(OpMedia);
        return StatusStep();
    }

    // The server does not answer about the picture: the status would wait
    // for it again, so the try ends here.
    std::optional<THttpsStep> EndWithoutAnswer(const THttpsOutcome& outcome) {
        const std::string message = FailureMessage(outcome, ReadMastodonError);
        FResult = FailedResult(outcome, message);
        FOwner.ReportError(OpMedia, message + "; the try ends");
        return std::nullopt;
    }

    std::optional<THttpsStep> AfterPoll(const THttpsOutcome& outcome) {
        if (NoAnswer(outcome))
            return EndWithoutAnswer(outcome);
        if (outcome.Ok && outcome.Response.Status == 200 &&
            ReadMastodonMediaReady(outcome.Response.Body)) {
            FMediaId = FPendingId;
            FOwner.ReportOk(OpMedia);
            return StatusStep();
        }
        // 206 Partial Content, or 200 without a url: still processing.
        if (outcome.Ok || IsPassingFailure(FailedResult(outcome, {}))) {
            if (std::chrono::steady_clock::now() + FOwner.FMediaPause < FPollDeadline)
                return PollStep();
            // The limit is shown in whole seconds, so 1500 ms reads as "1 s".
            return WithoutPicture("The picture was not processed within " +
                                  std::to_string(FOwner.FMediaLimit.count() / 1000) + " s");
        }
        return WithoutPicture(FailureMessage(outcome, ReadMastodonError));
    }

    std::optional<THttpsStep> WithoutPicture(const std::string& message) {
        FOwner.ReportError(OpMedia, message + "; the status goes without the picture");
        return StatusStep();
    }

    // A multipart upload whose file part is declared image/png. The description part is added only
    // when it is non-empty, so the retry after a 422 sends the picture alone.
    THttpRequest MediaRequest() const {
        THttpRequest request;
        request.Post = true;
        request.Url = HttpsUrl(FAccount.Host, "/api/v2/media");
        request.Headers.push_back(Authorization());
        request.Parts.push_back({"file", FileNameOf(FRequest.ImageFile), "image/png", FPicture});
        if (!FDescription.empty())
            request.Parts.push_back({"description", "", "text/plain; charset=utf-8", FDescription});
        return request;
    }

    // Carries FMediaPause with the request. AfterPoll counts this same pause against the deadline.
    std::optional<THttpsStep> PollStep() const {
        THttpRequest request;
        request.Url = HttpsUrl(FAccount.Host, "/api/v1/media/" + FPendingId);
        request.Headers.push_back(Authorization());
        return THttpsStep{std::move(request), FOwner.FMediaPause};
    }

    // The stage is set first, so Next and Stopped treat every later outcome as the status's. Text
    // is sent with LF breaks, the same form TextFits counts. in_reply_to_id is added only for a
    // reply, and media_ids only once a media id was accepted.
    std::optional<THttpsStep> StatusStep() {
        FStage = TStage::Status;
        nlohmann::json body = {{"status", WithLfBreaks(FRequest.Text)},
                               {"visibility", FAccount.Visibility},
                               {"language", "ja"}};
        if (!FMediaId.empty())
            body["media_ids"] = nlohmann::json::array({FMediaId});
        if (!FRequest.Reply.Empty())
            body["in_reply_to_id"] = FRequest.Reply.Parent.Id;
        THttpRequest request;
        request.Post = true;
        request.Url = HttpsUrl(FAccount.Host, "/api/v1/statuses");
        request.Headers.push_back(Authorization());
        request.Headers.push_back("Idempotency-Key: " + FIdempotencyKey);
        request.ContentType = "application/json";
        request.Body = JsonBody(body);
        return THttpsStep{std::move(request), {}};
    }

    // Built from the post's copy of the account, not the owner's, for the reason given at the
    // constructor.
    std::string Authorization() const { return "Authorization: Bearer " + FAccount.Token; }

    TMastodonDestination& FOwner;
    const TMastodonAccount FAccount;
    TPostRequest FRequest;
    std::string FIdempotencyKey;
    TStage FStage = TStage::Status;
    std::string FPicture;
    std::string FDescription; // of the picture, as the media's description
    // The id of a picture still being processed. It moves to FMediaId only when a poll finds it
    // ready.
    std::string FPendingId;
    std::chrono::steady_clock::time_point FPollDeadline;
    // Empty means the status goes without media_ids.
    std::string FMediaId;
    TPostResult FResult;
};

TMastodonDestination::TMastodonDestination(TMastodonAccount account,
                                         TMessageCallBack messageCallBack, TDestinationLink link,
                                         std::string name)
    : TConversingDestination(std::move(name), std::move(messageCallBack), std::move(link)),
      FAccount(std::move(account)) {}

// limit bounds the whole polling of one picture; pause is the wait before each poll.
void TMastodonDestination::SetMediaWait(std::chrono::milliseconds limit,
                                        std::chrono::milliseconds pause) {
    FMediaLimit = limit;
    FMediaPause = pause;
}

std::string TMastodonDestination::AuthorizationHeader() const {
    return "Authorization: Bearer " + FAccount.Token;
}

// Counts graphemes in the text after the same LF conversion StatusStep applies, at most 500.
bool TMastodonDestination::TextFits(const std::string& text) const {
    return GraphemeCount(WithLfBreaks(text)) <= 500;
}

std::unique_ptr<TPostConversation> TMastodonDestination::NewPost(const TPostRequest& request) {
    return std::make_unique<TPost>(*this, request);
}

// One GET of verify_credentials, run alone. The result's text is "@acct" on success, and otherwise
// the failure message, which is also logged as an error.
TConnectionCheck TMastodonDestination::CheckConnection() {
    THttpRequest request;
    request.Url = HttpsUrl(FAccount.Host, "/api/v1/accounts/verify_credentials");
    request.Headers.push_back(AuthorizationHeader());
    TSingleRequest check(std::move(request));
    RunAlone(check);
    TConnectionCheck result;
    const auto name = check.Outcome.Ok ? ReadMastodonAccount(check.Outcome.Response.Body)
                                       : std::nullopt;
    if (name) {
        result.Ok = true;
        result.Text = *name;
        ReportOk(OpAccount);
    } else {
        result.Text = check.Outcome.Ok ? "The answer has no account name"
                                       : FailureMessage(check.Outcome, ReadMastodonError);
        ReportError(OpAccount, result.Text);
    }
    return result;
}

} // namespace tobrel
