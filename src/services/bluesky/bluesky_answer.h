#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/common/destination.h"

namespace tobrel {

// A Bluesky session as createSession and refreshSession hand it out.
struct TBlueskySession {
    std::string AccessJwt;
    std::string RefreshJwt;
    std::string Did;
    std::string Handle;
};

// An XRPC error answer: {"error": name, "message": text}.
struct TBlueskyError {
    std::string Error;
    std::string Message;
};

// Readers of Bluesky's answers. Each takes the raw body and never throws.

// createSession, refreshSession: accessJwt, refreshJwt and did are needed.
std::optional<TBlueskySession> ReadBlueskySession(const std::string& body);
// uploadBlob: {"blob": {…}}, the blob object as it is to be sent back.
std::optional<nlohmann::json> ReadBlueskyBlob(const std::string& body);
// createRecord: {"uri": …, "cid": …}
std::optional<TPostRef> ReadBlueskyPostRef(const std::string& body);
// A post of listRecords as the search for an earlier try's post needs it.
struct TBlueskyListedPost {
    TPostRef Ref;
    std::string Text;
    std::string CreatedAt;
};
// listRecords: {"records": [{"uri", "cid", "value": {"text", "createdAt"}}]};
// the entries without a uri and a cid are left out.
std::vector<TBlueskyListedPost> ReadBlueskyRecords(const std::string& body);
TBlueskyError ReadBlueskyError(const std::string& body);
// The error's message for a report: the message, else the error's name.
std::string ReadBlueskyErrorText(const std::string& body);

} // namespace tobrel
