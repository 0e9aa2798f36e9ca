/*
 * Sends one report to a Telegram chat as a conversation of HTTPS steps, and checks an account by
 * asking Telegram for its bot and then its chat. TTelegramDestination holds the account, and
 * NewPost makes a TPost that copies it. First gives the opening request, Next takes each answer
 * and gives the following request or nothing once the result is set, and Stopped records a cut-off
 * exchange; Result then reads what was recorded. A post with a readable picture starts with
 * sendPhoto and can fall back to sendMessage, so one TPost may make two requests. The token is
 * checked for form before it goes into an address and is scrubbed from answers before they are
 * logged or kept.
 */
#include "services/telegram/telegram_destination.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>

#include "common/text_encoding.h"
#include "services/common/destination_text.h"
#include "services/common/json_answer.h"
#include "services/telegram/telegram_answer.h"
#include "twitter/oauth_signer.h"

namespace tobrel {

namespace {

const char OpSendPhoto[] = "SendPhoto";
const char OpSendMessage[] = "SendMessage";
const char OpGetMe[] = "GetMe";
// Telegram's limits, in UTF-16 code units.
constexpr std::size_t CaptionLength = 1024;
constexpr std::size_t MessageLength = 4096;

// Passed to CutToLength so that text is measured as Telegram counts it, not in UTF-8 bytes.
std::size_t TelegramLength(const std::string& text) {
    return Utf16Length(text);
}

// Only '/' splits the path: "a/b/map.png" gives "map.png", and a path with no slash comes back
// whole.
std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the text is lowered, so callers pass word already in lower case.
bool ContainsNoCase(const std::string& text, const char* word) {
    return AsciiLower(text).find(word) != std::string::npos;
}

// An empty string is not all digits, so "" fails as a bot id and as a chat id.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The chat as JSON: a numeric id as a number, a channel's name as text.
nlohmann::json ChatValue(const std::string& chat) {
    // "-1001234567890" goes as a JSON number; "@name" does not convert and stays a string.
    long long id = 0;
    if (TryStrToInt(chat, id))
        return id;
    return chat;
}

} // namespace

bool IsTelegramToken(const std::string& token) {
    const auto colon = token.find(':');
    // This refuses a missing colon, a colon first (no bot id), a bot id over 20 characters and a
    // token over 200. The rest keeps every character to digits, letters, '-', '_' and the one ':',
    // so the token can go into the URL path unescaped.
    if (colon == std::string::npos || colon == 0 || colon > 20 || token.size() > 200)
        return false;
    const std::string bot = token.substr(0, colon);
    const std::string key = token.substr(colon + 1);
    return AllDigits(bot) && !key.empty() &&
           std::all_of(key.begin(), key.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
           });
}

bool IsTelegramChatId(const std::string& chat) {
    // After '@', a name must have 5 to 32 characters, start with a letter and use only letters,
    // digits and '_': "@abcd" fails and "@news_jp" passes.
    if (!chat.empty() && chat[0] == '@') {
        const std::string name = chat.substr(1);
        return name.size() >= 5 && name.size() <= 32 &&
               std::isalpha(static_cast<unsigned char>(name[0])) &&
               std::all_of(name.begin(), name.end(), [](char c) {
                   return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
               });
    }
    // One leading '-' is allowed and the rest must be 1 to 19 digits, so "-100123" and "42" pass,
    // while "-", "--5" and "1e5" fail.
    const std::string digits = !chat.empty() && chat[0] == '-' ? chat.substr(1) : chat;
    return AllDigits(digits) && digits.size() <= 19;
}

// One post's conversation. FPhoto records which request is under way, so Next and Stopped report
// an answer or a stop under the operation that was actually sent.
class TTelegramDestination::TPost : public TPostConversation {
public:
    // The post works on its own copy of the account: an edit while it runs
    // never sends the old token to the new server, nor a half-typed one.
    TPost(TTelegramDestination& owner, const TPostRequest& request)
        : FOwner(owner), FAccount(owner.FAccount), FRequest(request),
          FText(WithLfBreaks(request.Text)) {}

    std::optional<THttpsStep> First() override {
        const bool token = IsTelegramToken(FAccount.Token);
        // A malformed token or chat id ends the post before any request. The result is marked
        // Refused and reported under the operation the post would have used.
        if (!token || !IsTelegramChatId(FAccount.ChatId)) {
            FResult.Refused = true;
            FResult.Message = token ? "The chat id is not @name or a number; nothing is sent"
                                    : "The bot token is not of the form 123456:ABC…; nothing is "
                                      "sent";
            FOwner.ReportError(FRequest.ImageFile.empty() ? OpSendMessage : OpSendPhoto,
                               FResult.Message);
            return std::nullopt;
        }
        // The reply target is resolved once, so a fallback from the photo to sendMessage replies
        // to the same message.
        FReplyTo = ReplyId(FRequest.Reply.Parent.Id);
        if (!FRequest.ImageFile.empty()) {
            // A picture that cannot be read only turns the post into text; it does not fail it.
            if (ReadFileBytes(FRequest.ImageFile, FPicture))
                return PhotoStep();
            FOwner.ReportInfo(OpSendPhoto, "Cannot read the picture \"" + FRequest.ImageFile +
                                               "\"; the text goes without it");
        }
        return MessageStep();
    }

    std::optional<THttpsStep> Next(const THttpsOutcome& answer) override {
        // Scrubbing comes first, so the token cannot reach the result message or the log through
        // an echoed URL or body.
        const THttpsOutcome outcome = Scrubbed(answer);
        const char* operation = FPhoto ? OpSendPhoto : OpSendMessage;
        if (outcome.Ok) {
            if (const auto id = ReadTelegramMessageId(outcome.Response.Body)) {
                FResult.Ok = true;
                FResult.HttpStatus = outcome.Response.Status;
                FResult.Post.Id = *id;
                FOwner.ReportOk(operation);
                return std::nullopt;
            }
            // Telegram took the message but its answer does not say which.
            FResult = FailedResult(outcome, "The answer has no message id");
            // The chat may now hold the message, so the post must not be taken as unsent.
            FResult.MayHavePosted = true;
            FOwner.ReportError(operation, FResult.Message);
            return std::nullopt;
        }
        const TTelegramError error = ReadTelegramError(outcome.Response.Body);
        const std::string message = FailureMessage(outcome, ReadTelegramErrorText);
        // Telegram's "message to be replied not found" contains "replied". Such a 400 is kept out
        // of the picture fallback and marked ReplyGone instead.
        const bool replyGone = ContainsNoCase(error.Description, "replied");
        // A picture Telegram cannot take does not cost the text.
        if (FPhoto && outcome.Response.Status == 400 && !replyGone &&
            (ContainsNoCase(error.Description, "photo") ||
             ContainsNoCase(error.Description, "image"))) {
            FOwner.ReportError(OpSendPhoto, message + "; the text goes without the picture");
            // The text goes as a second request of the same post; MessageStep clears FPhoto, so
            // the next answer is judged as sendMessage.
            return MessageStep();
        }
        FResult = FailedPostResult(outcome, message);
        if (outcome.Response.Status == 429 && error.RetryAfter)
            FResult.RateLimitReset = static_cast<std::int64_t>(std::time(nullptr)) + *error.RetryAfter;
        // Only a post that named a message to reply to can be marked ReplyGone, so a 400 on a
        // standalone post is never taken for a lost reply.
        FResult.ReplyGone = FReplyTo.has_value() && outcome.Response.Status == 400 && replyGone;
        FOwner.ReportError(operation, message);
        return std::nullopt;
    }

    void Stopped(const std::string& why, bool requestUnderWay) override {
        FResult = StoppedResult(why, requestUnderWay);
        // Reported under the request under way when the stop came, as FPhoto shows.
        FOwner.ReportError(FPhoto ? OpSendPhoto : OpSendMessage, why);
    }

    TPostResult Result() const override { return FResult; }

private:
    // The remembered message to reply to, as Telegram's number; one that is
    // none (a damaged or edited quakes file) leaves the post standing alone.
    std::optional<std::int64_t> ReplyId(const std::string& id) const {
        if (id.empty())
            return std::nullopt;
        long long number = 0;
        // Only positive, all-digit ids become reply targets: "0", "-5" and "12a" are logged and
        // dropped.
        if (AllDigits(id) && TryStrToInt(id, number) && number > 0)
            return number;
        FOwner.ReportInfo(FRequest.ImageFile.empty() ? OpSendMessage : OpSendPhoto,
                          "The message to reply to (\"" + LogSafe(id) +
                              "\") is not a message id; the post goes without a reply");
        return std::nullopt;
    }

    std::string Url(const char* method) const {
        // The token goes straight into the path, which is why First refuses any token of another
        // form before this is reached.
        return HttpsUrl(FAccount.Host, "/bot" + FAccount.Token + "/" + method);
    }

    // Takes the outcome by value, so the caller's copy keeps its text; the token is removed from
    // the error, the body and the status line.
    THttpsOutcome Scrubbed(THttpsOutcome outcome) const {
        outcome.Error = WithoutSecret(outcome.Error, FAccount.Token);
        outcome.Response.Body = WithoutSecret(outcome.Response.Body, FAccount.Token);
        outcome.Response.StatusLine = WithoutSecret(outcome.Response.StatusLine, FAccount.Token);
        return outcome;
    }

    std::optional<THttpsStep> PhotoStep() {
        FPhoto = true;
        THttpRequest request;
        request.Post = true;
        request.Url = Url("sendPhoto");
        const char* text = "text/plain; charset=utf-8";
        // In the form, chat_id travels as text even when it is numeric, unlike MessageStep's JSON
        // number.
        request.Parts.push_back({"chat_id", "", text, FAccount.ChatId});
        // The picture is labeled image/png whatever its file name says.
        request.Parts.push_back({"photo", FileNameOf(FRequest.ImageFile), "image/png", FPicture});
        request.Parts.push_back(
            {"caption", "", text, CutToLength(FText, CaptionLength, TelegramLength)});
        if (FReplyTo)
            request.Parts.push_back({"reply_parameters", "", "application/json",
                                     JsonBody({{"message_id", *FReplyTo}})});
        return THttpsStep{std::move(request), {}};
    }

    std::optional<THttpsStep> MessageStep() {
        FPhoto = false;
        // The text is cut to 4096 units, so an over-long text is shortened rather than refused by
        // Telegram.
        nlohmann::json body = {{"chat_id", ChatValue(FAccount.ChatId)},
                               {"text", CutToLength(FText, MessageLength, TelegramLength)}};
        if (FReplyTo)
            body["reply_parameters"] = {{"message_id", *FReplyTo}};
        THttpRequest request;
        request.Post = true;
        request.Url = Url("sendMessage");
        request.ContentType = "application/json";
        request.Body = JsonBody(body);
        return THttpsStep{std::move(request), {}};
    }

    TTelegramDestination& FOwner;
    const TTelegramAccount FAccount;
    TPostRequest FRequest;
    std::string FText; // with LF line breaks
    std::string FPicture;
    std::optional<std::int64_t> FReplyTo; // the message id a reply names
    bool FPhoto = false;  // the request under way is sendPhoto
    TPostResult FResult;
};

TTelegramDestination::TTelegramDestination(TTelegramAccount account,
                                           TMessageCallBack messageCallBack,
                                           TDestinationLink link, std::string name)
    : TConversingDestination(std::move(name), std::move(messageCallBack), std::move(link)),
      FAccount(std::move(account)) {}

bool TTelegramDestination::TextFits(const std::string& text) const {
    // Both checks measure the text after WithLfBreaks, the same form TPost sends, so a verdict
    // here matches what the post will cut.
    return Utf16Length(WithLfBreaks(text)) <= MessageLength;
}

bool TTelegramDestination::TextFitsWithPicture(const std::string& text) const {
    return Utf16Length(WithLfBreaks(text)) <= CaptionLength;
}

std::unique_ptr<TPostConversation> TTelegramDestination::NewPost(const TPostRequest& request) {
    return std::make_unique<TPost>(*this, request);
}

TConnectionCheck TTelegramDestination::CheckConnection() {
    TConnectionCheck result;
    // The check works on a copy, so an account edit during the check cannot pair one account's
    // token with another's chat.
    const TTelegramAccount account = FAccount;
    // Nothing is sent to Telegram for a malformed account. The token is tested first, so a bad
    // token is named even when the chat id is also bad.
    if (!IsTelegramToken(account.Token) || !IsTelegramChatId(account.ChatId)) {
        result.Text = IsTelegramToken(account.Token) ? "The chat id is not @name or a number"
                                                     : "The bot token is not of the form "
                                                       "123456:ABC…";
        ReportError(OpGetMe, result.Text);
        return result;
    }
    // Each call is one request run alone through RunAlone, outside any post conversation, with the
    // token scrubbed from its error and body.
    auto run = [&](const char* method, const std::string& query) {
        THttpRequest request;
        request.Url = HttpsUrl(account.Host, "/bot" + account.Token + "/" + method) + query;
        TSingleRequest exchange(std::move(request));
        RunAlone(exchange);
        THttpsOutcome outcome = exchange.Outcome;
        outcome.Error = WithoutSecret(outcome.Error, account.Token);
        outcome.Response.Body = WithoutSecret(outcome.Response.Body, account.Token);
        return outcome;
    };
    // getMe comes first: without a bot name, getChat is not tried.
    const THttpsOutcome me = run("getMe", "");
    const auto bot = me.Ok ? ReadTelegramBotName(me.Response.Body) : std::nullopt;
    if (!bot) {
        result.Text = me.Ok ? "The answer has no bot name" : FailureMessage(me, ReadTelegramErrorText);
        ReportError(OpGetMe, result.Text);
        return result;
    }
    // The chat as the bot sees it: a bot that is not in it cannot post there.
    const THttpsOutcome chat = run("getChat", "?chat_id=" + PercentEncodeUTF8(account.ChatId));
    const auto name = chat.Ok ? ReadTelegramChatName(chat.Response.Body) : std::nullopt;
    if (!name) {
        // A getChat failure is still reported as GetMe, prefixed with the bot's name so the log
        // shows which bot could not see the chat.
        result.Text = LogSafe(*bot) + ": " +
                      (chat.Ok ? std::string("the answer names no chat")
                               : FailureMessage(chat, ReadTelegramErrorText));
        ReportError(OpGetMe, result.Text);
        return result;
    }
    result.Ok = true;
    // A success reads like "@bot → the chat's title", passed through LogSafe because both names
    // come from Telegram.
    result.Text = LogSafe(*bot + " → " + *name);
    ReportOk(OpGetMe);
    return result;
}

} // namespace tobrel
