#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "test_service.h"

namespace tobrel::test {

// What the service has handed out, for the checks of later requests. Guarded
// by the service's lock.
struct TServiceStore {
    std::set<std::string> PostIds;  // posts of either API
    std::set<std::string> MediaIds; // uploaded pictures
    std::map<std::string, std::string> AltTexts; // media id -> its description
    unsigned long long NextId = 1790000000000000001ULL;
    // The texts posted (either API), and whether a repeated one is refused.
    std::set<std::string> Texts;
    bool RefuseDuplicates = false;

    // A new id, never given before.
    std::string FreshId();
};

// An answer of the service: status, body and its type, and why a request was
// refused (empty when it was not).
struct TServiceAnswer {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json; charset=utf-8";
    std::string Problem;
};

// The error body of X API v2: {"title", "detail", "type", "status"}.
std::string V2ErrorBody(int status, const std::string& detail);

// The X API v2 paths, for a request whose signature has been checked (the
// JSON or multipart body takes no part in it): POST /2/tweets (a JSON body of
// "text", optional "media.media_ids" naming uploaded pictures and optional
// "reply.in_reply_to_tweet_id" naming an earlier post), POST /2/media/upload
// (multipart: "media" with a file name and image/png, "media_category"
// tweet_image), POST /2/media/metadata (a JSON body naming an uploaded
// picture and its alt text of at most 1000 characters) and GET /2/users/me.
// Nothing for any other path.
std::optional<TServiceAnswer> AnswerV2(const TReceivedRequest& request, const std::string& path,
                                       TServiceStore& store);

} // namespace tobrel::test
