#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_service.h"

namespace tobrel::test {

// A stand-in for a Mastodon server on a test service: /api/v2/media,
// /api/v1/media/{id}, /api/v1/statuses and verify_credentials, each checked
// for its shape and the Bearer token, in Mastodon's answer shapes. A status
// may only carry processed media and reply to statuses posted before; a
// picture's description may have at most 1500 characters, or the limit set; a
// status with an Idempotency-Key seen before answers the earlier status and
// posts nothing.
class TMastodonStandIn {
public:
    explicit TMastodonStandIn(TTestService& service);

    std::string Token() const;
    std::string Account() const; // without "@"
    // From now on, an uploaded picture is answered 202 and its url is set at
    // the polls-th question about it (a negative number: never); 0 answers
    // 200 with the url at once.
    void SetProcessing(int polls);
    // Answers requests to path with status and message until cleared with
    // status 0; a 429 says its limit resets 30 s from now (X-RateLimit-Reset).
    void Fail(const std::string& path, int status, const std::string& message = "as asked");
    // Deletes a status, as its author would.
    void DeleteStatus(const std::string& id);
    // The statuses posted, as their request bodies (with "id" and
    // "idempotency_key" added).
    std::vector<nlohmann::json> Statuses() const;
    std::size_t MediaPolls() const;
    // The description of each picture uploaded, in order (empty: none).
    std::vector<std::string> Descriptions() const;
    // A longer description is refused (422) from now on.
    void SetDescriptionLimit(std::size_t characters);

private:
    struct TState;
    std::shared_ptr<TState> FState;
};

} // namespace tobrel::test
