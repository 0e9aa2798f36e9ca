// Requests of X API v2, and the user read.
#include "twitter/twitter_bot.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "common/text_encoding.h"
#include "net/https_conversation.h"
#include "net/https_transport.h"
#include "twitter/twitter_operation.h"
#include "twitter/x_answer.h"

namespace tobrel {

using namespace xwire;

THttpRequest TTwitterBot::MediaRequestV2(const TPicture& picture) {
    THttpRequest request;
    request.Post = true;
    request.Url = ApiUrl(PathMediaUploadV2);
    request.Parts.push_back({"media", picture.Name, PictureType, picture.Bytes});
    request.Parts.push_back({"media_category", "", StatusPartType, "tweet_image"});
    request.Headers.push_back(AccessTokenHeader(hmPost, PathMediaUploadV2, ""));
    return request;
}

THttpRequest TTwitterBot::JsonRequestV2(const char* path, const nlohmann::json& body) {
    THttpRequest request;
    request.Post = true;
    request.Url = ApiUrl(path);
    request.ContentType = JsonContentType;
    // Invalid UTF-8 becomes U+FFFD rather than failing the post.
    request.Body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The JSON body takes no part in the signature.
    request.Headers.push_back(AccessTokenHeader(hmPost, path, ""));
    return request;
}

THttpRequest TTwitterBot::TweetRequestV2(const TPostRequest& post, const std::string& mediaId) {
    nlohmann::json body = {{"text", post.Text}};
    if (!mediaId.empty())
        body["media"] = {{"media_ids", nlohmann::json::array({mediaId})}};
    if (!post.Reply.Parent.Id.empty())
        body["reply"] = {{"in_reply_to_tweet_id", post.Reply.Parent.Id}};
    return JsonRequestV2(PathTweetsV2, body);
}

THttpRequest TTwitterBot::MetadataRequestV2(const std::string& mediaId,
                                             const std::string& altText) {
    return JsonRequestV2(PathMediaMetadataV2,
                         {{"id", mediaId}, {"metadata", {{"alt_text", {{"text", altText}}}}}});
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
