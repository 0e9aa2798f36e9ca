#pragma once

#include <string>

namespace tobrel {

// Where composed tweets go. The Twitter client implements it; it reports
// outcomes and failures through its own message callback and returns the
// server's answer, which the composer does not use.
class TTweetPoster {
public:
    virtual ~TTweetPoster() = default;
    virtual std::string PostTweet(const std::string& text) = 0;
    virtual std::string PostTweet(const std::string& text, const std::string& fileName) = 0;
};

} // namespace tobrel
