// Posts through REST API v1.1.
#include "twitter/twitter_bot.h"

#include <exception>
#include <filesystem>

#include "common/text_encoding.h"
#include "net/https_transport.h"
#include "twitter/twitter_operation.h"
#include "twitter/x_answer.h"

namespace tobrel {

using namespace xwire;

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

} // namespace tobrel
