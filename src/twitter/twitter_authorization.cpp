// The PIN authorisation: request token, authorize page, access token.
#include "twitter/twitter_bot.h"

#include <exception>

#include "net/https_transport.h"
#include "twitter/token_answer.h"
#include "twitter/twitter_operation.h"

namespace tobrel {

using namespace xwire;

namespace {

const char OddTokenMessage[] =
    "The token answer holds characters other than A-Z a-z 0-9 - . _ ~";

} // namespace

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

} // namespace tobrel
