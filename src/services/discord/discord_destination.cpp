/*
 * Posts to a Discord webhook and checks its address. Each post is a conversation that sends one
 * execute request, plain JSON or multipart when a picture goes with it, and reads the answer. The
 * destination remembers, from each answer's rate-limit headers, until when the webhook's bucket is
 * empty, so a later post either waits for it or gives up at once. A forum account starts a thread
 * named from the post, or posts into the thread whose id a reply's parent carries. The webhook's
 * token is taken out of every answer text before anything is reported.
 */
#include "services/discord/discord_destination.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "common/text_encoding.h"
#include "services/common/destination_text.h"
#include "services/common/https_url.h"
#include "services/common/json_answer.h"
#include "services/discord/discord_answer.h"
#include "services/discord/report_grade.h"
#include "services/discord/thread_name.h"

namespace tobrel {

namespace {

const char OpExecute[] = "Execute";
const char OpWebhook[] = "Webhook";
// Discord's limits: a message's content, a picture's description, a thread's name.
constexpr std::size_t ContentLength = 2000;
constexpr std::size_t DescriptionLength = 1024;
constexpr std::size_t ThreadNameLength = 100;
// Discord's codes for a thread a webhook cannot post into any more.
constexpr long long UnknownChannel = 10003;
constexpr long long ArchivedThread = 50083;
constexpr long long LockedThread = 160005;

const char WebhookForm[] = "https://HOST[:port]/api/webhooks/ID/TOKEN の形ではありません";

bool IsTokenCharacter(char c) {
    // The characters a webhook token may hold: letters, digits, '-' and '_'.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name Discord shows and the embed can name (attachment://…).
std::string AttachmentName(const std::string& path) {
    // Any other character becomes '_': "/tmp/map 1.png" gives "map_1.png".
    std::string name = FileNameOf(path);
    for (char& c : name)
        if (!IsTokenCharacter(c) && c != '.')
            c = '_';
    // An empty name, as from a path ending in '/', or one over 100 bytes falls back to
    // "picture.png".
    return name.empty() || name.size() > 100 ? "picture.png" : name;
}

std::int64_t UnixNow() {
    // Wall-clock seconds, for RateLimitReset as a Unix time; the bucket wait itself uses
    // steady_clock.
    return static_cast<std::int64_t>(std::time(nullptr));
}

// A number of seconds as Discord writes them ("0.812"); nothing for anything
// else or more than a day.
std::optional<double> Seconds(const std::string& text) {
    // Only digits and dots, 16 characters at most, reach strtod, so signs, exponents and spaces
    // are refused before parsing.
    if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text: "1.2.3" stops after "1.2" and is refused; "0.812" gives
    // 0.812.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 || value > 86400)
        return std::nullopt;
    return value;
}

} // namespace

std::string TDiscordWebhook::Url() const {
    return HttpsUrl(Host, "/api/webhooks/" + Id + "/" + Token);
}

std::optional<TDiscordWebhook> ReadDiscordWebhookUrl(const std::string& url, std::string& reason) {
    const auto parts = ReadHttpsUrl(url, reason);
    if (!parts)
        return std::nullopt;
    const std::string prefix = "/api/webhooks/";
    const std::string& path = parts->Path;
    // The slash between id and token is searched only after the prefix: "/api/webhooks/123/abc"
    // gives Id "123" and Token "abc".
    const auto slash = path.find('/', prefix.size());
    TDiscordWebhook webhook;
    webhook.Host = parts->Host;
    if (path.compare(0, prefix.size(), prefix) == 0 && slash != std::string::npos) {
        webhook.Id = path.substr(prefix.size(), slash - prefix.size());
        webhook.Token = path.substr(slash + 1);
    }
    // A token holding a further '/' fails the character test, so "/123/abc/def" is refused.
    const bool token = !webhook.Token.empty() && webhook.Token.size() <= 200 &&
                       std::all_of(webhook.Token.begin(), webhook.Token.end(), IsTokenCharacter);
    // A query is refused too, since ExecuteRequest appends its own.
    if (!IsSnowflake(webhook.Id) || !token || !parts->Query.empty()) {
        reason = WebhookForm;
        return std::nullopt;
    }
    return webhook;
}

// One post's conversation. First checks the address, reads the picture, and may give up or wait
// for the rate limit; Next reads the answer and resends at most once, without the picture's
// description.
class TDiscordDestination::TPost : public TPostConversation {
public:
    // The post works on its own copy of the account: an edit while it runs
    // never sends half of an address.
    TPost(TDiscordDestination& owner, const TPostRequest& request)
        : FOwner(owner), FAccount(owner.FAccount), FRequest(request) {}

    std::optional<THttpsStep> First() override {
        std::string reason;
        const auto webhook = ReadDiscordWebhookUrl(FAccount.WebhookUrl, reason);
        if (!webhook) {
            // Nothing went out, so the result is refused and not marked as possibly posted.
            FResult.Refused = true;
            FResult.Message = "The webhook address is refused (" + reason + "); nothing is sent";
            FOwner.ReportError(OpExecute, FResult.Message);
            return std::nullopt;
        }
        FWebhook = *webhook;
        if (!FRequest.ImageFile.empty()) {
            // A picture that cannot be read does not stop the post: the request goes as plain JSON
            // without an attachment.
            if (ReadFileBytes(FRequest.ImageFile, FPicture)) {
                FDescription = FitDescription(FRequest.Description, DescriptionLength);
                FPictureName = AttachmentName(FRequest.ImageFile);
            } else {
                // Cleared so that ExecuteRequest sees no picture, whatever the failed read left in
                // the buffer.
                FPicture.clear();
                FOwner.ReportInfo(OpExecute, "Cannot read the picture \"" + FRequest.ImageFile +
                                                 "\"; the message goes without it");
            }
        }
        // A thread of the quake to post into, as long as it is there.
        if (FAccount.Forum && IsSnowflake(FRequest.Reply.Parent.Cid))
            FThreadId = FRequest.Reply.Parent.Cid;
        std::chrono::milliseconds wait{0};
        // The bucket time comes from earlier answers on this destination; SetAccount clears it
        // when the address changes.
        if (FOwner.FBucketEmptyUntil) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *FOwner.FBucketEmptyUntil - std::chrono::steady_clock::now());
            // A longer wait is not taken: the post fails with 429. Example: 7.2 s left rounds up
            // to 7200 ms, then to 8 s, so the reset is now + 8.
            if (left > LongestBucketWait) {
                const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
                FResult.HttpStatus = 429;
                FResult.RateLimitReset = UnixNow() + seconds;
                FResult.Message = "The webhook's rate limit is used up for " +
                                  std::to_string(seconds) + " s more; nothing is sent";
                FOwner.ReportError(OpExecute, FResult.Message);
                return std::nullopt;
            }
            // A bucket that emptied in the past gives zero or less, and the request goes at once.
            if (left.count() > 0)
                wait = left;
        }
        return THttpsStep{ExecuteRequest(), wait};
    }

    std::optional<THttpsStep> Next(const THttpsOutcome& answer) override {
        // Scrubbed first, so no report or result below can hold the token.
        const THttpsOutcome outcome = Scrubbed(answer);
        // Every answer, successful or not, updates the destination's bucket time before the result
        // is read.
        FOwner.NoteRateLimit(outcome.Response);
        if (outcome.Ok) {
            if (const auto message = ReadDiscordMessage(outcome.Response.Body)) {
                FResult.Ok = true;
                FResult.HttpStatus = outcome.Response.Status;
                FResult.Post = {message->Id, message->ChannelId};
                FOwner.ReportOk(OpExecute);
                return std::nullopt;
            }
            // Discord took the message but its answer does not say which.
            FResult = FailedResult(outcome, "The answer has no message id");
            // Discord accepted the request, so the message may exist even though no id came back.
            FResult.MayHavePosted = true;
            FOwner.ReportError(OpExecute, FResult.Message);
            return std::nullopt;
        }
        const TDiscordError error = ReadDiscordError(outcome.Response.Body);
        const std::string message = FailureMessage(outcome, ReadDiscordErrorText);
        // A description the server refuses does not cost the picture.
        if (outcome.Response.Status == 400 && !FDescription.empty() && NamesDescription(error)) {
            FOwner.ReportInfo(OpExecute, message + "; the picture goes without its description");
            FDescription.clear();
            return THttpsStep{ExecuteRequest(), {}};
        }
        FResult = FailedPostResult(outcome, message);
        if (outcome.Response.Status == 429) {
            // The body's retry_after wins over the Retry-After header; 0.8 s rounds up to a reset
            // one second from now.
            const auto seconds =
                error.RetryAfter ? error.RetryAfter : Seconds(outcome.Response.Header("retry-after"));
            if (seconds)
                FResult.RateLimitReset = UnixNow() + static_cast<std::int64_t>(std::ceil(*seconds));
            if (error.Global)
                FResult.Message += " (global)";
        }
        // Only a thread that is gone makes the post stand alone: a deleted
        // webhook is as gone without one.
        FResult.ReplyGone = !FThreadId.empty() &&
                            (error.Code == UnknownChannel || error.Code == ArchivedThread ||
                             error.Code == LockedThread);
        FOwner.ReportError(OpExecute, FResult.Message);
        return std::nullopt;
    }

    void Stopped(const std::string& why, bool requestUnderWay) override {
        FResult = StoppedResult(why, requestUnderWay);
        FOwner.ReportError(OpExecute, why);
    }

    TPostResult Result() const override { return FResult; }

private:
    // Every message the answer may carry, without the webhook's token.
    THttpsOutcome Scrubbed(THttpsOutcome outcome) const {
        outcome.Error = WithoutSecret(outcome.Error, FWebhook.Token);
        outcome.Response.Body = WithoutSecret(outcome.Response.Body, FWebhook.Token);
        outcome.Response.StatusLine = WithoutSecret(outcome.Response.StatusLine, FWebhook.Token);
        return outcome;
    }

    static bool NamesDescription(const TDiscordError& error) {
        // Matches the paths ReadDiscordError collects, such as "attachments.0.description".
        for (const std::string& field : error.Fields)
            if (field.starts_with("attachments.") && field.ends_with(".description"))
                return true;
        return false;
    }

    THttpRequest ExecuteRequest() const {
        const std::string text = WithLfBreaks(FRequest.Text);
        // An empty parse list keeps any mention in the text from notifying anyone.
        nlohmann::json payload = {{"content", text},
                                  {"allowed_mentions", {{"parse", nlohmann::json::array()}}}};
        nlohmann::json embed = nlohmann::json::object();
        // Only a record that ReportGrade grades gives the embed a title and a colour.
        if (const auto grade = FRequest.Record ? ReportGrade(*FRequest.Record) : std::nullopt) {
            embed["title"] = grade->Words;
            embed["color"] = grade->Colour;
        }
        if (!FPicture.empty()) {
            // Attachment id 0 ties this entry to the files[0] part added below.
            nlohmann::json attachment = {{"id", 0}, {"filename", FPictureName}};
            if (!FDescription.empty())
                attachment["description"] = FDescription;
            payload["attachments"] = nlohmann::json::array({attachment});
            embed["image"] = {{"url", "attachment://" + FPictureName}};
        }
        // An embed with neither a grade nor a picture is left out.
        if (!embed.empty())
            payload["embeds"] = nlohmann::json::array({embed});
        // A forum post with no thread to join starts one, named from the request within 100
        // characters.
        if (FAccount.Forum && FThreadId.empty())
            payload["thread_name"] = ForumThreadName(FRequest, ThreadNameLength);

        THttpRequest request;
        request.Post = true;
        // wait=true makes Discord answer with the message, whose id and channel ReadDiscordMessage
        // needs.
        request.Url = FWebhook.Url() + "?wait=true";
        if (!FThreadId.empty())
            request.Url += "&thread_id=" + FThreadId;
        // Without a picture the payload is the whole body; with one it goes as the payload_json
        // part beside the file part.
        if (FPicture.empty()) {
            request.ContentType = "application/json";
            request.Body = JsonBody(payload);
        } else {
            request.Parts.push_back({"payload_json", "", "application/json", JsonBody(payload)});
            request.Parts.push_back({"files[0]", FPictureName, "image/png", FPicture});
        }
        return request;
    }

    TDiscordDestination& FOwner;
    // The copy taken at construction serves the whole post, resends included.
    const TDiscordAccount FAccount;
    TPostRequest FRequest;
    TDiscordWebhook FWebhook;
    std::string FPicture;
    std::string FPictureName;
    std::string FDescription;
    std::string FThreadId;
    TPostResult FResult;
};

TDiscordDestination::TDiscordDestination(TDiscordAccount account, TMessageCallBack messageCallBack,
                                         TDestinationLink link, std::string name)
    : TConversingDestination(std::move(name), std::move(messageCallBack), std::move(link)),
      FAccount(std::move(account)) {}

bool TDiscordDestination::TextFits(const std::string& text) const {
    // Measured in UTF-16 code units after line breaks become LF, as ExecuteRequest sends the text.
    return Utf16Length(WithLfBreaks(text)) <= ContentLength;
}

void TDiscordDestination::SetAccount(TDiscordAccount account) {
    // A different webhook has its own bucket, so the old empty time no longer applies.
    if (account.WebhookUrl != FAccount.WebhookUrl)
        FBucketEmptyUntil.reset();
    FAccount = std::move(account);
}

void TDiscordDestination::NoteRateLimit(const THttpResponse& response) {
    const auto after = Seconds(response.Header("x-ratelimit-reset-after"));
    const auto retry = response.Status == 429 ? ReadDiscordError(response.Body).RetryAfter
                                              : std::nullopt;
    std::optional<double> seconds;
    // A 429's retry_after wins; otherwise x-ratelimit-reset-after counts only when
    // x-ratelimit-remaining is "0". Example: remaining "0" and reset-after "1.5" mark the bucket
    // empty until 1500 ms from now.
    if (retry)
        seconds = retry;
    else if (after && response.Header("x-ratelimit-remaining") == "0")
        seconds = after;
    // A 2xx answer with neither value clears the bucket; any other answer keeps what was known.
    if (seconds)
        FBucketEmptyUntil = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(static_cast<long long>(*seconds * 1000));
    else if (response.Status >= 200 && response.Status <= 299)
        FBucketEmptyUntil.reset();
}

std::string TDiscordDestination::ServerHost() const {
    std::string reason;
    const auto webhook = ReadDiscordWebhookUrl(FAccount.WebhookUrl, reason);
    // An address that fails the check gives an empty host.
    return webhook ? webhook->Host : std::string();
}

std::unique_ptr<TPostConversation> TDiscordDestination::NewPost(const TPostRequest& request) {
    // The post holds this destination by reference, for the rate limit and the reports.
    return std::make_unique<TPost>(*this, request);
}

TConnectionCheck TDiscordDestination::CheckConnection() {
    TConnectionCheck result;
    std::string reason;
    const auto webhook = ReadDiscordWebhookUrl(FAccount.WebhookUrl, reason);
    if (!webhook) {
        result.Text = "The webhook address is refused (" + reason + ")";
        ReportError(OpWebhook, result.Text);
        return result;
    }
    THttpRequest request;
    request.Url = webhook->Url();
    TSingleRequest check(std::move(request));
    // The check runs on its own through RunAlone, apart from any post under way.
    RunAlone(check);
    THttpsOutcome& outcome = check.Outcome;
    // The token is taken out before the answer can reach a report or the result text.
    outcome.Error = WithoutSecret(outcome.Error, webhook->Token);
    outcome.Response.Body = WithoutSecret(outcome.Response.Body, webhook->Token);
    const auto info = outcome.Ok ? ReadDiscordWebhookInfo(outcome.Response.Body) : std::nullopt;
    if (info) {
        result.Ok = true;
        // LogSafe keeps the webhook's name, which the server chose, to one short line.
        result.Text = "\"" + LogSafe(info->Name) + "\" (channel " + info->ChannelId + ")";
        ReportOk(OpWebhook);
    } else {
        result.Text = outcome.Ok ? "The answer names no channel"
                                 : FailureMessage(outcome, ReadDiscordErrorText);
        ReportError(OpWebhook, result.Text);
    }
    return result;
}

} // namespace tobrel
