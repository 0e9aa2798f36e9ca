#include <string>

#include <gtest/gtest.h>

#include "posting/bluesky_answer.h"
#include "posting/mastodon_answer.h"
#include "posting/misskey_answer.h"

namespace tobrel {
namespace {

// Bodies no reader may take for an answer.
const char* const Hostile[] = {
    "",
    "null",
    "[{\"id\":\"1\"}]",
    "{\"id\":1}",
    "{\"id\":\"\"}",
    "{\"id\":\"a b\"}",
    "{\"id\":\"a\\r\\nX-Injected: 1\"}",
    "{\"id\":\"1\"",
    "<html>502 Bad Gateway</html>",
};

TEST(AnswerReaders, MisskeyAnswers) {
    EXPECT_EQ(ReadMisskeyFileId(R"({"id":"9xyz","type":"image/png"})"), "9xyz");
    EXPECT_EQ(ReadMisskeyNoteId(R"({"createdNote":{"id":"9abc","text":"t"}})"), "9abc");
    EXPECT_EQ(ReadMisskeyNoteId(R"({"id":"9abc"})"), std::nullopt);
    EXPECT_EQ(ReadMisskeyUserName(R"({"id":"1","username":"eqbot","name":"地震"})"), "@eqbot");
    EXPECT_EQ(ReadMisskeyError(R"({"error":{"message":"Credential required.","code":"CREDENTIAL_REQUIRED","id":"1"}})"),
              "Credential required. (CREDENTIAL_REQUIRED)");
    EXPECT_EQ(ReadMisskeyError(R"({"error":"flat"})"), "");
    for (const char* body : Hostile) {
        EXPECT_EQ(ReadMisskeyFileId(body), std::nullopt) << body;
        EXPECT_EQ(ReadMisskeyNoteId(std::string("{\"createdNote\":") + body + "}"), std::nullopt)
            << body;
        EXPECT_EQ(ReadMisskeyError(body), "") << body;
    }
}

TEST(AnswerReaders, MastodonAnswers) {
    EXPECT_EQ(ReadMastodonId(R"({"id":"109372843234","url":null})"), "109372843234");
    EXPECT_FALSE(ReadMastodonMediaReady(R"({"id":"1","url":null})"));
    EXPECT_TRUE(ReadMastodonMediaReady(R"({"id":"1","url":"https://files.example/1.png"})"));
    EXPECT_EQ(ReadMastodonAccount(R"({"id":"1","username":"eq","acct":"eq"})"), "@eq");
    EXPECT_EQ(ReadMastodonError(R"({"error":"The access token is invalid"})"),
              "The access token is invalid");
    for (const char* body : Hostile) {
        EXPECT_EQ(ReadMastodonId(body), std::nullopt) << body;
        EXPECT_EQ(ReadMastodonError(body), "") << body;
    }
}

TEST(AnswerReaders, BlueskyAnswers) {
    const auto session = ReadBlueskySession(
        R"({"accessJwt":"a.b.c","refreshJwt":"d.e.f","did":"did:plc:xyz","handle":"eq.bsky.social"})");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->AccessJwt, "a.b.c");
    EXPECT_EQ(session->RefreshJwt, "d.e.f");
    EXPECT_EQ(session->Did, "did:plc:xyz");
    EXPECT_EQ(session->Handle, "eq.bsky.social");
    EXPECT_EQ(ReadBlueskySession(R"({"accessJwt":"a","refreshJwt":"d","did":"plc:xyz"})"), std::nullopt);
    EXPECT_EQ(ReadBlueskySession(R"({"accessJwt":"a","did":"did:plc:xyz"})"), std::nullopt);

    const auto blob = ReadBlueskyBlob(
        R"({"blob":{"$type":"blob","ref":{"$link":"bafk"},"mimeType":"image/png","size":3}})");
    ASSERT_TRUE(blob);
    EXPECT_EQ((*blob)["ref"]["$link"], "bafk");
    EXPECT_EQ(ReadBlueskyBlob(R"({"blob":"bafk"})"), std::nullopt);

    const auto ref = ReadBlueskyPostRef(R"({"uri":"at://did:plc:x/app.bsky.feed.post/3k","cid":"bafy"})");
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Id, "at://did:plc:x/app.bsky.feed.post/3k");
    EXPECT_EQ(ref->Cid, "bafy");
    EXPECT_EQ(ReadBlueskyPostRef(R"({"uri":"https://x","cid":"bafy"})"), std::nullopt);

    EXPECT_EQ(ReadBlueskyError(R"({"error":"ExpiredToken","message":"Token has expired"})").Error,
              "ExpiredToken");
    EXPECT_EQ(ReadBlueskyErrorText(R"({"error":"ExpiredToken","message":"Token has expired"})"),
              "Token has expired");
    EXPECT_EQ(ReadBlueskyErrorText(R"({"error":"RateLimitExceeded"})"), "RateLimitExceeded");
    for (const char* body : Hostile) {
        EXPECT_EQ(ReadBlueskySession(body), std::nullopt) << body;
        EXPECT_EQ(ReadBlueskyPostRef(body), std::nullopt) << body;
        EXPECT_EQ(ReadBlueskyErrorText(body), "") << body;
    }
}

TEST(AnswerReaders, DeepNestingIsRefusedWithoutHarm) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(ReadMastodonId(deep), std::nullopt);
    const std::string deepObject = "{\"id\":" + deep + "}";
    EXPECT_EQ(ReadMisskeyFileId(deepObject), std::nullopt);
}

} // namespace
} // namespace tobrel
