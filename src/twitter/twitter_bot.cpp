#include "twitter/twitter_bot.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/date_time.h"
#include "common/log_files.h"
#include "common/text_encoding.h"
#include "twitter/https_transport.h"
#include "twitter/token_answer.h"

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

} // namespace

// One running operation: keeps a second one out, and sends the operation's
// report once it has ended and the client is free again.
class TTwitterBot::TOperation {
public:
    TOperation(TTwitterBot& bot, const char* name) : FBot(bot), FName(name) {
        if (FBot.FBusy) {
            FBot.Report(std::string("Error: ") + FName, "Another request is still in progress");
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

std::string TTwitterBot::PostTweet(const std::string& text) {
    if (FOAuthStep != osAuthorized)
        return {};
    TOperation operation(*this, "PostTweet");
    if (!operation.Started())
        return {};
    try {
        THttpRequest request;
        request.Post = true;
        request.Url = ApiUrl(PathUpdate);
        request.ContentType = FormContentType;
        request.Headers.push_back(AccessTokenHeader(hmPost, PathUpdate, text));
        request.Body = "status=" + FSigner.Status(); // encoded by the signer
        return Exchange(operation, request).value_or(std::string());
    } catch (const std::exception& e) {
        operation.Fail(e.what());
        return {};
    }
}

std::string TTwitterBot::PostTweetBig(const std::string& text) {
    if (FOAuthStep != osAuthorized)
        return {};
    return PostMultipart("PostTweetBig", PathUpdate, text, "");
}

std::string TTwitterBot::PostTweet(const std::string& text, const std::string& fileName) {
    if (FOAuthStep != osAuthorized)
        return {};
    if (fileName.empty())
        return Utf16Length(text) >= BigTweetLength ? PostTweetBig(text) : PostTweet(text);
    return PostMultipart("PostTweet/Media", PathUpdateWithMedia, text, fileName);
}

std::string TTwitterBot::PostMultipart(const char* name, const std::string& path,
                                       const std::string& text, const std::string& fileName) {
    TOperation operation(*this, name);
    if (!operation.Started())
        return {};
    try {
        THttpRequest request;
        request.Post = true;
        request.Url = ApiUrl(path);
        request.AcceptGzip = true;
        request.Parts.push_back({"status", "", StatusPartType, text});
        if (!fileName.empty()) {
            // Read in full before anything is signed or sent.
            request.Parts.push_back({"media[]", std::filesystem::path(fileName).filename().string(),
                                     MediaPartType, ReadWholeFile(fileName)});
        }
        request.Headers.push_back(AccessTokenHeader(hmPost, path, ""));
        return Exchange(operation, request).value_or(std::string());
    } catch (const std::exception& e) {
        operation.Fail(e.what());
        return {};
    }
}

std::string TTwitterBot::GetConfiguration() {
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
