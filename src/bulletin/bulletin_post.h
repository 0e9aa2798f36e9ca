#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bulletin/description.h"
#include "bulletin/record.h"

namespace tobrel {

// A post on one destination, as a later post refers to it. Cid is Bluesky's
// content id (its strong reference is an at:// URI plus a content id) and, on
// Discord, the channel the message went to (a forum's thread).
struct TPostRef {
    std::string Id;
    std::string Cid;
    bool Empty() const { return Id.empty(); }
};

// The posts a reply hangs under: the first post of the chain (Root) and the
// latest one (Parent). Empty: the post stands alone.
struct TReplyTarget {
    TPostRef Root;
    TPostRef Parent;
    bool Empty() const { return Parent.Empty(); }
};

// One post as it goes to one destination.
struct TPostRequest {
    std::string Text;           // as composed, with CR LF line breaks
    std::string ImageFile;      // empty: no picture
    TReplyTarget Reply;         // empty: stands alone
    std::string IdempotencyKey; // the same for every try of one bulletin
    // When the bulletin's first try on this destination began; every try of
    // it keeps the same (Bluesky's createdAt). Unset: now.
    std::chrono::system_clock::time_point FirstTry{};
    // An earlier try's post went out and got no answer or a 5xx: it may be
    // there already, and the destination looks before it posts again.
    bool LookFirst = false;
    // Only the look for an earlier try's post, nothing posted: that try's
    // bulletin gave way to a newer one (see TDestination::CanLookUp).
    bool LookOnly = false;
    TDescription Description{}; // of the picture; each destination fits it to its limit
    // What the bulletin was composed from, for the destinations that pass the
    // report on as data (the webhook): the record (null for a text alone),
    // its worded fields by the template items' names, and when the
    // data message that brought the line arrived (unset: not known).
    TRecordRef Record{};
    std::vector<std::pair<std::string, std::string>> Fields{};
    std::chrono::system_clock::time_point Arrived{};
};

// How a post to one destination ended.
struct TPostResult {
    bool Ok = false;
    long HttpStatus = 0; // 0: no HTTP answer (connect failure, time-out, reset)
    std::optional<std::int64_t> RateLimitReset; // x-rate-limit-reset, Unix seconds
    TPostRef Post;                              // the new post, when Ok
    std::string Message;                        // the failure's message as reported
    // The post's own request reached the server (some of it went out on a
    // connection that stood, TLS done) and got no answer or a 5xx, or the try
    // was stopped while it waited for that answer: the post may have been
    // made. A request that never reached the server (no name, no connection,
    // no TLS) leaves it false: nothing can have been posted.
    bool MayHavePosted = false;
    // LookOnly: the look went through and found no post of an earlier try.
    bool NotFound = false;
    // The destination refused the post itself before any request went out
    // (a setting it cannot use): trying again changes nothing.
    bool Refused = false;
    // For a post that replied and failed: whether it failed because the post
    // it replied to is gone (true) or for another reason (false). Unset: the
    // destination cannot tell, and a 4xx other than 401 and 429 counts as gone.
    std::optional<bool> ReplyGone{};
};

// A failure that may pass: no HTTP answer, a 5xx answer or a 429 answer.
inline bool IsPassingFailure(const TPostResult& result) {
    return !result.Ok && !result.Refused &&
           (result.HttpStatus == 0 || result.HttpStatus == 429 ||
            (result.HttpStatus >= 500 && result.HttpStatus <= 599));
}

} // namespace tobrel
