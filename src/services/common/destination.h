#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bulletin/bulletin_post.h"

namespace tobrel {

class THttpsPool;
class THttpsTransport;

// Where a destination's posts go, so that its connection can be opened
// before a post needs it: a URL of its server and the transport whose kept
// connections the posts use.
struct TWarmTarget {
    std::string Url;
    const THttpsTransport* Transport = nullptr;
};

// Receives the outcome of a post started with TDestination::StartPost.
using TPostDone = std::function<void(const TPostResult& result)>;

// A place composed bulletins are posted to (X, Misskey, Mastodon, Bluesky,
// Discord, Telegram, a webhook).
// A post never throws and reports its outcome through the program's message
// callback ("Info: <Name>/<operation>" with "OK", or "Error: <Name>/<operation>"
// with the message) besides handing it back.
class TDestination {
public:
    virtual ~TDestination() = default;
    virtual std::string Name() const = 0;
    virtual bool Enabled() const = 0;
    // Whether a text is short enough for a post here; earthquake and tsunami
    // information too long has its area lists cut until it is.
    virtual bool TextFits(const std::string& text) const {
        (void)text;
        return true;
    }
    // Whether a text fits a post that carries a picture, where that has
    // another limit (Telegram's caption); by default as TextFits.
    virtual bool TextFitsWithPicture(const std::string& text) const { return TextFits(text); }
    // Whether a post can look for an earlier try's post without posting
    // (TPostRequest::LookOnly); where it cannot, posting again is its look.
    virtual bool CanLookUp() const { return false; }
    // Whether a try after one that may have posted never makes a second
    // post: the service tells a repeat itself (X's refusal of a duplicate,
    // Mastodon's Idempotency-Key, the webhook's delivery id) or the
    // destination looks first (Misskey, Bluesky). Where it cannot, such a
    // bulletin is given up for a person to check instead of tried again.
    virtual bool RetriesSafely() const { return true; }
    // Whether a quake's later posts always follow its earlier post there,
    // also without ReplyChain (a forum channel's thread holds its quake).
    virtual bool ChainsAlways() const { return false; }
    // Runs the post to its end and returns its outcome (waiting for it).
    virtual TPostResult Post(const TPostRequest& request) = 0;
    // Starts the post on the pool and returns at once; done receives the
    // outcome from one of the pool's later steps.
    virtual void StartPost(const TPostRequest& request, THttpsPool& pool, TPostDone done) = 0;
    // The server to keep a connection to while the destination is enabled;
    // nothing when its posts open a connection of their own each time.
    virtual std::optional<TWarmTarget> WarmTarget() const { return std::nullopt; }
};

} // namespace tobrel
