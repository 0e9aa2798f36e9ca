// Posts and the user read through X API v2.
#include "twitter/twitter_bot.h"

#include <exception>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/text_encoding.h"
#include "net/https_transport.h"
#include "twitter/twitter_operation.h"
#include "twitter/x_answer.h"

namespace tobrel {

using namespace xwire;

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

} // namespace tobrel
