#pragma once

#include <string>

#include "bulletin/bulletin_post.h"

namespace tobrel {

// A place composed bulletins are posted to (X, Misskey, Mastodon, Bluesky).
// Post runs to its end, never throws, and reports its outcome through the
// program's message callback ("Info: <Name>/<operation>" with "OK", or
// "Error: <Name>/<operation>" with the message) besides returning it.
class TDestination {
public:
    virtual ~TDestination() = default;
    virtual std::string Name() const = 0;
    virtual bool Enabled() const = 0;
    virtual TPostResult Post(const TPostRequest& request) = 0;
};

} // namespace tobrel
