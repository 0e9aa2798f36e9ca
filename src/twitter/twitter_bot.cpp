#include "twitter/twitter_bot.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/date_time.h"
#include "common/log_files.h"
#include "common/text_encoding.h"
#include "twitter/https_transport.h"
#include "twitter/token_answer.h"
#include "twitter/x_answer.h"

#include <nlohmann/json.hpp>

namespace tobrel {

namespace {

const char FormContentType[] = "application/x-www-form-urlencoded";
const char StatusPartType[] = "text/plain; charset=\"utf-8\"";
const char MediaPartType[] = "application/octet-stream";
constexpr std::size_t BigTweetLength = 140;

const char PathConfiguration[] = "/1.1/help/configuration.json";
const char PathRequestToken[] = "/oauth/request_token";
const char PathAuthorize[] = "/oauth/authorize?oauth_token=";
const char PathAccessToken[] = "/oauth/access_token";
const char PathUpdate[] = "/1.1/statuses/update.json";
const char PathUpdateWithMedia[] = "/1.1/statuses/update_with_media.json";
const char PathHomeTimeline[] = "/1.1/statuses/home_timeline.json";
const char PathTweetsV2[] = "/2/tweets";
const char PathMediaUploadV2[] = "/2/media/upload";
const char PathUsersMeV2[] = "/2/users/me";
const char JsonContentType[] = "application/json";
const char PictureType[] = "image/png";

const char OddTokenMessage[] =
    "The token answer holds characters other than A-Z a-z 0-9 - . _ ~";

// The host as it enters the signed URL: ":443" is left out.
std::string SigningHost(const std::string& host) {
    if (host.size() > 4 && host.ends_with(":443"))
        return host.substr(0, host.size() - 4);
    return host;
}

std::string ReadWholeFile(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec))
        throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("Cannot read file \"" + fileName + "\"");
    return bytes;
}

const char BusyMessage[] = "Another request is still in progress";

// The local time of a Unix time, "yyyy/mm/dd hh:nn:ss".
std::string LocalTimeText(long long unixSeconds) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return std::to_string(unixSeconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

} // namespace

// One running operation: keeps a second one out, and sends the operation's
// report once it has ended and the client is free again.
class TTwitterBot::TOperation {
public:
    TOperation(TTwitterBot& bot, const char* name) : FBot(bot), FName(name) {
        if (FBot.FBusy) {
            FBot.Report(std::string("Error: ") + FName, BusyMessage);
            return;
        }
        FBot.FBusy = true;
        FStarted = true;
    }
    ~TOperation() {
        if (!FStarted)
            return;
        FBot.FBusy = false;
        if (FHasReport)
            FBot.Report(FText1, FText2);
    }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    bool Started() const { return FStarted; }
    void Succeed() { SetReport("Info: ", "OK"); }
    void Fail(const std::string& message) { SetReport("Error: ", message); }

private:
    void SetReport(const char* kind, const std::string& text2) {
        FText1 = kind + FName;
        FText2 = text2;
        FHasReport = true;
    }

    TTwitterBot& FBot;
    std::string FName;
    bool FStarted = false;
    bool FHasReport = false;
    std::string FText1;
    std::string FText2;
};

TTwitterBot::TTwitterBot(std::string consumerKey, std::string consumerSecret,
                         TMessageCallBack messageCallBack, TTwitterTimeouts timeouts)
    : FSigner(std::move(consumerKey), std::move(consumerSecret)),
      FMessageCallBack(std::move(messageCallBack)) {
    THttpsSettings settings;
    settings.ConnectTimeout = timeouts.Connect;
    settings.ReadTimeout = timeouts.Read;
    FTransport = std::make_unique<THttpsTransport>(settings);
    FSigner.SetErrorReport(
        [this](const std::string& message) { Report("Error: CreateSignature", message); });
}

TTwitterBot::~TTwitterBot() = default;

void TTwitterBot::SetService(TTwitterService service) {
    FService = std::move(service);
    FTransport->Settings().CAFile = FService.CAFile;
}

void TTwitterBot::SetUserAgent(std::string userAgent) {
    FTransport->Settings().UserAgent = std::move(userAgent);
}

void TTwitterBot::SetLogFilename(std::string fileName) {
    FLogFilename = std::move(fileName);
    FLogEnabled = false; // a new wire log starts switched off
    UpdateWireLog();
}

void TTwitterBot::SetLogEnabled(bool enabled) {
    if (FLogFilename.empty())
        return;
    FLogEnabled = enabled;
    UpdateWireLog();
}

void TTwitterBot::UpdateWireLog() {
    if (!FLogEnabled || FLogFilename.empty()) {
        FTransport->SetWireLog(nullptr);
        return;
    }
    FTransport->SetWireLog([fileName = FLogFilename, failed = false](const std::string& line) mutable {
        if (failed)
            return;
        try {
            AppendLineToFile(fileName, FormatDateTime(SystemNow()) + " " + line);
        } catch (const std::exception& e) {
            failed = true; // one line in the error log, not one per wire line
            WriteErrorLog("TTwitterBot.WireLog", e.what());
        }
    });
}

void TTwitterBot::SetOpenUrl(TOpenUrlCallBack openUrl) {
    FOpenUrl = std::move(openUrl);
}

void TTwitterBot::SetPump(TPumpCallBack pump) {
    FTransport->SetPump(std::move(pump));
}

void TTwitterBot::Report(const std::string& text1, const std::string& text2) {
    if (!FMessageCallBack)
        return;
    try {
        FMessageCallBack(text1, text2);
    } catch (const std::exception& e) {
        WriteErrorLog("TTwitterBot.Report", e.what());
    } catch (...) {
        WriteErrorLog("TTwitterBot.Report", "unknown failure");
    }
}

std::string TTwitterBot::ApiUrl(const std::string& path) const {
    return "https://" + SigningHost(FService.ApiHost) + path;
}

std::string TTwitterBot::SignedHeader(THttpMethod method, const std::string& path,
                                      bool requestTokenShape) {
    const std::string signature = FSigner.CreateSignature(method, ApiUrl(path));
    return "Authorization: " +
           (requestTokenShape ? FSigner.RequestTokenHeader(signature) : FSigner.TokenHeader(signature));
}

bool TTwitterBot::Send(TOperation& operation, THttpRequest& request, THttpResponse& response) {
    std::string error;
    if (FTransport->Perform(request, response, error))
        return true;
    operation.Fail(error);
    return false;
}

std::string TTwitterBot::AccessTokenHeader(THttpMethod method, const std::string& path,
                                           const std::string& status) {
    FSigner.SetCallBack("");
    FSigner.SetVerifier("");
    FSigner.SetStatus(status);
    return SignedHeader(method, path, false);
}

std::optional<std::string> TTwitterBot::Exchange(TOperation& operation, THttpRequest& request) {
    THttpResponse response;
    if (!Send(operation, request, response))
        return std::nullopt;
    operation.Succeed();
    return std::move(response.Body);
}

void TTwitterBot::SetAccessToken(const std::string& accessToken,
                                 const std::string& accessTokenSecret) {
    FAccessToken = accessToken;
    FAccessTokenSecret = accessTokenSecret;
    FSigner.SetToken(accessToken, accessTokenSecret);
    if (!accessToken.empty() && !accessTokenSecret.empty())
        FOAuthStep = osAuthorized;
}

void TTwitterBot::GetRequestToken() {
    TOperation operation(*this, "GetRequestToken");
    if (!operation.Started())
        return;
    try {
        FOAuthStep = osStart;
        FSigner.SetToken("", "");
        FAccessToken.clear();
        FAccessTokenSecret.clear();

        FSigner.SetCallBack("oob");
        FSigner.SetVerifier("");
        FSigner.SetStatus("");
        THttpRequest request;
        request.Post = true;
        request.Url = ApiUrl(PathRequestToken);
        request.ContentType = FormContentType;
        request.Headers.push_back(SignedHeader(hmPost, PathRequestToken, true));
        THttpResponse response;
        if (!Send(operation, request, response))
            return;

        const std::string token = TokenAnswerValue(response.Body, "oauth_token");
        const std::string secret = TokenAnswerValue(response.Body, "oauth_token_secret");
        if (token.empty() || secret.empty())
            return; // an incomplete answer: no report, the step stays
        if (!IsPlainTokenValue(token) || !IsPlainTokenValue(secret)) {
            operation.Fail(OddTokenMessage);
            return;
        }
        FSigner.SetToken(token, secret);
        FOAuthStep = osRequestTokenReceived;
        operation.Succeed();
    } catch (const std::exception& e) {
        operation.Fail(e.what());
    }
}

void TTwitterBot::RequestVerifier() {
    if (FOAuthStep != osRequestTokenReceived)
        return;
    TOperation operation(*this, "RequestVerifier");
    if (!operation.Started())
        return;
    try {
        const std::string url = "https://" + FService.WebHost + PathAuthorize + FSigner.OAuthToken();
        bool opened = false;
        if (FOpenUrl) {
            try {
                opened = FOpenUrl(url);
            } catch (...) {
                opened = false;
            }
        }
        // The PIN can still be fetched from any browser, so the step moves on.
        FOAuthStep = osRequestVerifier;
        if (opened)
            operation.Succeed();
        else
            operation.Fail("No browser could be opened; open this address by hand: " + url);
    } catch (const std::exception& e) {
        operation.Fail(e.what());
    }
}

void TTwitterBot::GetAccessToken(const std::string& verifier) {
    if (FOAuthStep != osRequestVerifier)
        return;
    TOperation operation(*this, "GetAccessToken");
    if (!operation.Started())
        return;
    try {
        FAccessToken.clear();
        FAccessTokenSecret.clear();
        FSigner.SetCallBack("");
        FSigner.SetVerifier(verifier);
        FSigner.SetStatus("");
        THttpRequest request;
        request.Post = true;
        request.Url = ApiUrl(PathAccessToken);
        request.ContentType = FormContentType;
        request.Body = "oauth_verifier=" + verifier;
        request.Headers.push_back(SignedHeader(hmPost, PathAccessToken, false));
        FSigner.SetVerifier("");
        THttpResponse response;
        if (!Send(operation, request, response))
            return;

        const std::string token = TokenAnswerValue(response.Body, "oauth_token");
        const std::string secret = TokenAnswerValue(response.Body, "oauth_token_secret");
        if (!IsPlainTokenValue(token) || !IsPlainTokenValue(secret)) {
            operation.Fail(OddTokenMessage); // the request token stays for another try
            return;
        }
        FSigner.SetToken(token, secret);
        if (token.empty() || secret.empty())
            return; // an incomplete answer: no report, the step stays
        FAccessToken = token;
        FAccessTokenSecret = secret;
        FOAuthStep = osAuthorized;
        operation.Succeed();
    } catch (const std::exception& e) {
        operation.Fail(e.what());
    }
}

TTwitterBot::TPostAnswer TTwitterBot::BusyAnswer() {
    TPostAnswer answer;
    answer.Result.Message = BusyMessage;
    return answer;
}

TTwitterApi TTwitterBot::Api() const {
    return FApiChoice ? FApiChoice() : TTwitterApi::V11;
}

std::string TTwitterBot::PostTweet(const std::string& text) {
    if (FOAuthStep != osAuthorized)
        return {};
    if (Api() == TTwitterApi::V2)
        return PostV2({text, {}, {}, {}}).Body;
    return PostForm(text, {}).Body;
}

std::string TTwitterBot::PostTweetBig(const std::string& text) {
    if (FOAuthStep != osAuthorized)
        return {};
    if (Api() == TTwitterApi::V2)
        return PostV2({text, {}, {}, {}}).Body;
    return PostMultipart("PostTweetBig", PathUpdate, text, "", {}).Body;
}

std::string TTwitterBot::PostTweet(const std::string& text, const std::string& fileName) {
    if (FOAuthStep != osAuthorized)
        return {};
    const TPostRequest request{text, fileName, {}, {}};
    return (Api() == TTwitterApi::V2 ? PostV2(request) : PostV11(request)).Body;
}

TPostResult TTwitterBot::PostStatus(const TPostRequest& request) {
    if (FOAuthStep != osAuthorized) {
        TPostResult result;
        result.HttpStatus = -1;
        result.Message = "Not authorised";
        return result;
    }
    return (Api() == TTwitterApi::V2 ? PostV2(request) : PostV11(request)).Result;
}

TTwitterBot::TPostAnswer TTwitterBot::PostV11(const TPostRequest& request) {
    const std::string& replyTo = request.Reply.Parent.Id;
    if (!request.ImageFile.empty())
        return PostMultipart("PostTweet/Media", PathUpdateWithMedia, request.Text,
                             request.ImageFile, replyTo);
    if (Utf16Length(request.Text) >= BigTweetLength)
        return PostMultipart("PostTweetBig", PathUpdate, request.Text, "", replyTo);
    return PostForm(request.Text, replyTo);
}

TTwitterBot::TPostAnswer TTwitterBot::ExchangePost(TOperation& operation, THttpRequest& request,
                                                   bool v2) {
    TPostAnswer answer;
    THttpResponse response;
    std::string error;
    const bool ok = FTransport->Perform(request, response, error);
    TPostResult& result = answer.Result;
    result.HttpStatus = response.Status;
    result.RateLimitReset = ReadUnixSeconds(response.Header("x-rate-limit-reset"));
    if (!ok) {
        if (v2 && response.Status != 0) {
            const std::string said = ReadV2ErrorText(response.Body);
            if (!said.empty())
                error += ": " + said;
            if (response.Status == 429 && result.RateLimitReset)
                error += " (rate limit resets at " + LocalTimeText(*result.RateLimitReset) + ")";
        }
        result.Message = error;
        operation.Fail(error);
        return answer;
    }
    result.Ok = true;
    result.Post.Id = v2 ? ReadV2DataId(response.Body) : ReadV11IdStr(response.Body);
    answer.Body = std::move(response.Body);
    operation.Succeed();
    return answer;
}

TTwitterBot::TPostAnswer TTwitterBot::PostForm(const std::string& text, const std::string& replyTo) {
    TOperation operation(*this, "PostTweet");
    if (!operation.Started())
        return BusyAnswer();
    try {
        THttpRequest request;
        request.Post = true;
        request.Url = ApiUrl(PathUpdate);
        request.ContentType = FormContentType;
        FSigner.SetInReplyTo(replyTo);
        request.Headers.push_back(AccessTokenHeader(hmPost, PathUpdate, text));
        FSigner.SetInReplyTo("");
        request.Body = "status=" + FSigner.Status(); // encoded by the signer
        if (!replyTo.empty())
            request.Body += "&in_reply_to_status_id=" + PercentEncode(replyTo);
        return ExchangePost(operation, request, false);
    } catch (const std::exception& e) {
        FSigner.SetInReplyTo("");
        operation.Fail(e.what());
        TPostAnswer answer;
        answer.Result.Message = e.what();
        return answer;
    }
}

TTwitterBot::TPostAnswer TTwitterBot::PostMultipart(const char* name, const std::string& path,
                                                    const std::string& text,
                                                    const std::string& fileName,
                                                    const std::string& replyTo) {
    TOperation operation(*this, name);
    if (!operation.Started())
        return BusyAnswer();
    try {
        THttpRequest request;
        request.Post = true;
        request.Url = ApiUrl(path);
        request.AcceptGzip = true;
        request.Parts.push_back({"status", "", StatusPartType, text});
        // Parts of a multipart body take no part in the signature.
        if (!replyTo.empty())
            request.Parts.push_back({"in_reply_to_status_id", "", StatusPartType, replyTo});
        if (!fileName.empty()) {
            // Read in full before anything is signed or sent.
            request.Parts.push_back({"media[]", std::filesystem::path(fileName).filename().string(),
                                     MediaPartType, ReadWholeFile(fileName)});
        }
        request.Headers.push_back(AccessTokenHeader(hmPost, path, ""));
        return ExchangePost(operation, request, false);
    } catch (const std::exception& e) {
        operation.Fail(e.what());
        TPostAnswer answer;
        answer.Result.Message = e.what();
        return answer;
    }
}

std::string TTwitterBot::UploadMediaV2(const std::string& fileName) {
    TOperation operation(*this, "UploadMedia");
    if (!operation.Started())
        return {};
    try {
        THttpRequest request;
        request.Post = true;
        request.Url = ApiUrl(PathMediaUploadV2);
        // Read in full before anything is signed or sent.
        request.Parts.push_back({"media", std::filesystem::path(fileName).filename().string(),
                                 PictureType, ReadWholeFile(fileName)});
        request.Parts.push_back({"media_category", "", StatusPartType, "tweet_image"});
        request.Headers.push_back(AccessTokenHeader(hmPost, PathMediaUploadV2, ""));
        TPostAnswer answer = ExchangePost(operation, request, true);
        if (answer.Result.Ok && answer.Result.Post.Id.empty()) {
            operation.Fail("The upload answer names no media id");
            return {};
        }
        return answer.Result.Post.Id;
    } catch (const std::exception& e) {
        operation.Fail(e.what());
        return {};
    }
}

TTwitterBot::TPostAnswer TTwitterBot::PostV2(const TPostRequest& post) {
    std::string mediaId;
    if (!post.ImageFile.empty()) {
        mediaId = UploadMediaV2(post.ImageFile);
        // An early warning without its map is better than none.
        if (mediaId.empty())
            Report("Info: PostTweet", "The picture could not be uploaded; the text goes out without it");
    }
    TOperation operation(*this, mediaId.empty() ? "PostTweet" : "PostTweet/Media");
    if (!operation.Started())
        return BusyAnswer();
    try {
        nlohmann::json body = {{"text", post.Text}};
        if (!mediaId.empty())
            body["media"] = {{"media_ids", nlohmann::json::array({mediaId})}};
        if (!post.Reply.Parent.Id.empty())
            body["reply"] = {{"in_reply_to_tweet_id", post.Reply.Parent.Id}};
        THttpRequest request;
        request.Post = true;
        request.Url = ApiUrl(PathTweetsV2);
        request.ContentType = JsonContentType;
        // Invalid UTF-8 becomes U+FFFD rather than failing the post.
        request.Body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The JSON body takes no part in the signature.
        request.Headers.push_back(AccessTokenHeader(hmPost, PathTweetsV2, ""));
        return ExchangePost(operation, request, true);
    } catch (const std::exception& e) {
        operation.Fail(e.what());
        TPostAnswer answer;
        answer.Result.Message = e.what();
        return answer;
    }
}

std::string TTwitterBot::GetUserV2() {
    TOperation operation(*this, "GetConfiguration");
    if (!operation.Started())
        return {};
    try {
        THttpRequest request;
        request.Url = ApiUrl(PathUsersMeV2);
        request.Headers.push_back(AccessTokenHeader(hmGet, PathUsersMeV2, ""));
        TPostAnswer answer = ExchangePost(operation, request, true);
        // Broken UTF-8 sequences become U+FFFD.
        return Utf16ToUtf8(Utf8ToUtf16(answer.Body));
    } catch (const std::exception& e) {
        operation.Fail(e.what());
        return {};
    }
}

std::string TTwitterBot::GetConfiguration() {
    if (Api() == TTwitterApi::V2)
        return FOAuthStep == osAuthorized ? GetUserV2() : std::string();
    return GetText("GetConfiguration", PathConfiguration);
}

std::string TTwitterBot::GetTweets() {
    return GetText("GetTweets", PathHomeTimeline);
}

std::string TTwitterBot::GetText(const char* name, const std::string& path) {
    if (FOAuthStep != osAuthorized)
        return {};
    TOperation operation(*this, name);
    if (!operation.Started())
        return {};
    try {
        THttpRequest request;
        request.Url = ApiUrl(path);
        request.Headers.push_back(AccessTokenHeader(hmGet, path, ""));
        const std::optional<std::string> body = Exchange(operation, request);
        if (!body)
            return {};
        // Decoded bytes are read as UTF-8; broken sequences become U+FFFD.
        return Utf16ToUtf8(Utf8ToUtf16(PercentDecode(*body)));
    } catch (const std::exception& e) {
        operation.Fail(e.what());
        return {};
    }
}

} // namespace tobrel
