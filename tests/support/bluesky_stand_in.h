#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_service.h"

namespace tobrel::test {

// A stand-in for a Bluesky server (a PDS) on a test service: createSession,
// refreshSession, uploadBlob, createRecord and listRecords (newest first), in
// the AT Protocol's answer and error shapes. Each call is checked for its shape and its token: an access
// token that has been expired answers 400 "ExpiredToken", and a refresh token
// is good for one refresh. A post record is checked against the post lexicon
// (PostRecordProblem), and for langs ["ja"], images that were uploaded here,
// an alt text within the limit set (none at first) and a reply to posts made
// before.
class TBlueskyStandIn {
public:
    explicit TBlueskyStandIn(TTestService& service);

    std::string Handle() const;
    std::string AppPassword() const;
    std::string Did() const;
    // Every access token handed out so far expires now.
    void ExpireAccessTokens();
    // Every refresh token handed out so far expires now.
    void ExpireRefreshTokens();
    // Every token handed out so far is unknown from now on ("InvalidToken").
    void ForgetTokens();
    // Answers requests to path with status until cleared with status 0; a
    // 429 says its limit resets 30 s from now (ratelimit-reset).
    void Fail(const std::string& path, int status, const std::string& error,
              const std::string& message);
    // Deletes a post, as its author would.
    void DeletePost(const std::string& uri);
    // The records posted (with "uri" and "cid" beside "record").
    std::vector<nlohmann::json> Posts() const;
    // A record whose image has a longer alt text is refused (400
    // InvalidRecord) from now on.
    void SetAltLimit(std::size_t characters);
    std::size_t SessionsCreated() const;
    std::size_t SessionsRefreshed() const;

private:
    struct TState;
    std::shared_ptr<TState> FState;
};

} // namespace tobrel::test
