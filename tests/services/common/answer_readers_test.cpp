/*
 * Feeds each service's readers hand-written answer bodies and checks what they take from them.
 * Each reader must also refuse every body in Hostile: empty, null, the wrong shape or type, an
 * empty id, an id with a space or a line break, cut-off JSON and an HTML page. A reader of an id
 * or a name gives std::nullopt when it cannot read one, and an error reader gives an empty string,
 * so a caller can tell a usable answer from none. ISO time parsing to Unix milliseconds,
 * rate-limit reset headers and very deep nesting are covered as well.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/jst_time.h"
#include "net/https_transport.h"
#include "services/bluesky/bluesky_answer.h"
#include "services/common/conversing_destination.h"
#include "services/discord/discord_answer.h"
#include "services/mastodon/mastodon_answer.h"
#include "services/misskey/misskey_answer.h"
#include "services/telegram/telegram_answer.h"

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

// Misskey's note id is read only from inside createdNote, so a bare top-level id is refused. A
// user name gets "@". An error object gives its message with its code in parentheses, while a
// plain string error gives nothing.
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
        // Each hostile body is also tried as createdNote's value, so the inner read follows the
        // same rules as the whole body.
        EXPECT_EQ(ReadMisskeyNoteId(std::string("{\"createdNote\":") + body + "}"), std::nullopt)
            << body;
        EXPECT_EQ(ReadMisskeyError(body), "") << body;
    }
}

TEST(AnswerReaders, MastodonAnswers) {
    EXPECT_EQ(ReadMastodonId(R"({"id":"109372843234","url":null})"), "109372843234");
    // Mastodon media counts as ready only once its url is a string; a null url means not yet.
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
    // A session needs a refresh token and a did that starts with "did:"; if either is missing or
    // wrong, no session is given at all.
    EXPECT_EQ(ReadBlueskySession(R"({"accessJwt":"a","refreshJwt":"d","did":"plc:xyz"})"), std::nullopt);
    EXPECT_EQ(ReadBlueskySession(R"({"accessJwt":"a","did":"did:plc:xyz"})"), std::nullopt);

    const auto blob = ReadBlueskyBlob(
        R"({"blob":{"$type":"blob","ref":{"$link":"bafk"},"mimeType":"image/png","size":3}})");
    ASSERT_TRUE(blob);
    EXPECT_EQ((*blob)["ref"]["$link"], "bafk");
    // The blob must be an object; a bare string reference is refused.
    EXPECT_EQ(ReadBlueskyBlob(R"({"blob":"bafk"})"), std::nullopt);

    const auto ref = ReadBlueskyPostRef(R"({"uri":"at://did:plc:x/app.bsky.feed.post/3k","cid":"bafy"})");
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Id, "at://did:plc:x/app.bsky.feed.post/3k");
    EXPECT_EQ(ref->Cid, "bafy");
    EXPECT_EQ(ReadBlueskyPostRef(R"({"uri":"https://x","cid":"bafy"})"), std::nullopt);

    // The error's name and message are both read; the text prefers the message and falls back to
    // the name when there is none.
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

TEST(AnswerReaders, DiscordAnswers) {
    const auto message =
        ReadDiscordMessage(R"({"id":"1190000000000000000","channel_id":"1190000000000000005","content":"x"})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Id, "1190000000000000000");
    EXPECT_EQ(message->ChannelId, "1190000000000000005");
    // Ids go into an address: a snowflake is digits only.
    EXPECT_EQ(ReadDiscordMessage(R"({"id":"1&thread_id=2","channel_id":"3"})"), std::nullopt);
    // A number is refused even when its digits are right: the id must be a JSON string.
    EXPECT_EQ(ReadDiscordMessage(R"({"id":1190000000000000000,"channel_id":"3"})"), std::nullopt);
    EXPECT_EQ(ReadDiscordWebhookInfo(R"({"name":"地震速報","channel_id":"117"})")->Name, "地震速報");

    // Field errors are flattened to dotted paths, one for each field under errors, including
    // content, whose _errors list is empty.
    const TDiscordError invalid = ReadDiscordError(
        R"({"code":50035,"message":"Invalid Form Body","errors":{"attachments":{"0":{"description":)"
        R"({"_errors":[{"code":"BASE_TYPE_MAX_LENGTH","message":"Must be 1024 or fewer in length."}]}}},)"
        R"("content":{"_errors":[]}}})");
    EXPECT_EQ(invalid.Code, 50035);
    EXPECT_EQ(invalid.Fields, (std::vector<std::string>{"attachments.0.description", "content"}));
    // The error text is the message followed by the code in parentheses.
    EXPECT_EQ(ReadDiscordErrorText(R"({"code":10015,"message":"Unknown Webhook"})"),
              "Unknown Webhook (10015)");
    const TDiscordError limited =
        ReadDiscordError(R"({"message":"You are being rate limited.","retry_after":0.812,"global":true})");
    EXPECT_EQ(limited.RetryAfter, 0.812);
    EXPECT_TRUE(limited.Global);
    // A retry_after that is negative or as large as 1e300 is not taken as a wait.
    EXPECT_EQ(ReadDiscordError(R"({"retry_after":-1})").RetryAfter, std::nullopt);
    EXPECT_EQ(ReadDiscordError(R"({"retry_after":1e300})").RetryAfter, std::nullopt);
    for (const char* body : Hostile) {
        EXPECT_EQ(ReadDiscordMessage(body), std::nullopt) << body;
        EXPECT_EQ(ReadDiscordWebhookInfo(body), std::nullopt) << body;
        EXPECT_EQ(ReadDiscordErrorText(body), "") << body;
    }
}

TEST(AnswerReaders, TelegramAnswers) {
    // The message id comes back as a string of the JSON integer. ok must be true, and an id given
    // as a string or a negative number is refused.
    EXPECT_EQ(ReadTelegramMessageId(R"({"ok":true,"result":{"message_id":42,"chat":{"id":-100}}})"), "42");
    EXPECT_EQ(ReadTelegramMessageId(R"({"ok":false,"result":{"message_id":42}})"), std::nullopt);
    EXPECT_EQ(ReadTelegramMessageId(R"({"ok":true,"result":{"message_id":"42"}})"), std::nullopt);
    EXPECT_EQ(ReadTelegramMessageId(R"({"ok":true,"result":{"message_id":-1}})"), std::nullopt);
    EXPECT_EQ(ReadTelegramBotName(R"({"ok":true,"result":{"id":7,"is_bot":true,"username":"eq_bot"}})"),
              "@eq_bot");
    // A chat's name is its title, or "@" and its username when it has no title.
    EXPECT_EQ(ReadTelegramChatName(R"({"ok":true,"result":{"id":-100,"title":"地震速報"}})"), "地震速報");
    EXPECT_EQ(ReadTelegramChatName(R"({"ok":true,"result":{"id":-100,"username":"eq"}})"), "@eq");
    const TTelegramError limited = ReadTelegramError(
        R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 5","parameters":{"retry_after":5}})");
    EXPECT_EQ(limited.Code, 429);
    EXPECT_EQ(limited.RetryAfter, 5);
    // For a group moved to a supergroup, the new chat id from parameters is added after the
    // description.
    EXPECT_EQ(ReadTelegramErrorText(
                  R"({"ok":false,"error_code":400,"description":"Bad Request: group chat was upgraded to a supergroup chat","parameters":{"migrate_to_chat_id":-1001234567890}})"),
              "Bad Request: group chat was upgraded to a supergroup chat; the chat's new id is "
              "-1001234567890");
    // A negative retry_after is not taken.
    EXPECT_EQ(ReadTelegramError(R"({"parameters":{"retry_after":-3}})").RetryAfter, std::nullopt);
    for (const char* body : Hostile) {
        EXPECT_EQ(ReadTelegramMessageId(body), std::nullopt) << body;
        EXPECT_EQ(ReadTelegramBotName(body), std::nullopt) << body;
        EXPECT_EQ(ReadTelegramErrorText(body), "") << body;
        // Each hostile body is also tried as the result of an answer whose ok is true.
        EXPECT_EQ(ReadTelegramMessageId(std::string("{\"ok\":true,\"result\":") + body + "}"),
                  std::nullopt)
            << body;
    }
}

// What the search for an earlier try's post reads: Misskey's users/notes and
// Bluesky's listRecords, with the entries it cannot use left out.
TEST(AnswerReaders, TheAccountsNewestPosts) {
    EXPECT_EQ(ReadMisskeyUserId(R"({"id":"9abcdef","username":"eqbot"})"), "9abcdef");
    // The entries without an id, the number and the null are left out. The note with an unreadable
    // createdAt is kept with no time, and a null text or replyId reads as empty.
    const auto notes = ReadMisskeyNotes(
        R"([{"id":"a1","createdAt":"2026-12-13T00:30:15.123Z","text":"第1報\n震源","replyId":null},)"
        R"({"id":"a2","createdAt":"yesterday","text":null,"replyId":"a1"},)"
        R"({"text":"no id"}, 7, null])");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].Id, "a1");
    EXPECT_EQ(notes[0].Text, "第1報\n震源");
    EXPECT_EQ(notes[0].CreatedMs, 1797121815123LL);
    EXPECT_EQ(notes[0].ReplyId, "");
    EXPECT_EQ(notes[1].Text, "");
    EXPECT_EQ(notes[1].CreatedMs, std::nullopt);
    EXPECT_EQ(notes[1].ReplyId, "a1");

    // The shape of com.atproto.repo.listRecords' output.
    const auto posts = ReadBlueskyRecords(
        R"({"cursor":"3l","records":[)"
        R"({"uri":"at://did:plc:abc/app.bsky.feed.post/3l1","cid":"bafyreie5737gdxlw5i64vzichcalba3z2v5n6icifvx5xytvske7mr3hpm",)"
        R"("value":{"$type":"app.bsky.feed.post","text":"第1報","createdAt":"2026-12-13T00:30:15.123Z"}},)"
        R"({"uri":"https://not.at/1","cid":"bafyrei2","value":{"text":"x"}},)"
        R"({"uri":"at://did:plc:abc/app.bsky.feed.post/3l3","cid":"bafyrei3"}]})");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Ref.Id, "at://did:plc:abc/app.bsky.feed.post/3l1");
    EXPECT_EQ(posts[0].Ref.Cid, "bafyreie5737gdxlw5i64vzichcalba3z2v5n6icifvx5xytvske7mr3hpm");
    EXPECT_EQ(posts[0].Text, "第1報");
    EXPECT_EQ(posts[0].CreatedAt, "2026-12-13T00:30:15.123Z");
    for (const char* body : Hostile) {
        if (body[0] != '[') { // an array of one note is a list
            EXPECT_TRUE(ReadMisskeyNotes(body).empty()) << body;
        }
        EXPECT_TRUE(ReadBlueskyRecords(body).empty()) << body;
        // Each hostile body is also tried as the value of records.
        EXPECT_TRUE(ReadBlueskyRecords(std::string("{\"records\":") + body + "}").empty()) << body;
    }
}

TEST(AnswerReaders, IsoTimes) {
    struct TCase {
        const char* Text;
        std::optional<std::int64_t> Ms;
    };
    // Times become Unix milliseconds with the offset taken off, so 09:30:15+09:00 and
    // 23:30:15-01:00 on the day before both give the instant of 00:30:15Z. Only milliseconds are
    // kept (.123456 gives 123), and .5 gives 500. Refused: a day that does not exist, a space in
    // place of T, no zone, hour 24, a dot with no digits, and anything after the zone.
    const TCase cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-12-13T00:30:15.123Z", 1797121815123LL},
        {"2026-12-13T09:30:15.123456+09:00", 1797121815123LL},
        {"2026-12-12T23:30:15-01:00", 1797121815000LL},
        {"2024-02-29T00:00:00.5Z", 1709164800500LL},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2026-12-13 00:30:15Z", std::nullopt},
        {"2026-12-13T00:30:15", std::nullopt},
        {"2026-12-13T24:00:00Z", std::nullopt},
        {"2026-12-13T00:30:15.Z", std::nullopt},
        {"2026-12-13T00:30:15Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(ParseIsoTime(test.Text), test.Ms) << test.Text;
}

// When a 429's rate limit resets: Bluesky's Unix seconds, Mastodon's ISO time.
TEST(AnswerReaders, RateLimitResets) {
    struct TCase {
        const char* Header;
        const char* Value;
        std::optional<std::int64_t> Reset;
    };
    // Header names match in any case, and spaces around the value are trimmed. x-ratelimit-reset
    // takes an ISO time or Unix seconds, so 00:30:45Z gives 1797121845, thirty seconds past the
    // 1797121815 of 00:30:15Z. Negative seconds are refused, and Retry-After is not read here.
    const TCase cases[] = {
        {"ratelimit-reset", "1797121845", 1797121845},
        {"RateLimit-Reset", " 1797121845 ", 1797121845},
        {"x-ratelimit-reset", "2026-12-13T00:30:45.000Z", 1797121845},
        {"x-ratelimit-reset", "1797121845", 1797121845},
        {"x-ratelimit-reset", "soon", std::nullopt},
        {"ratelimit-reset", "-5", std::nullopt},
        {"retry-after", "30", std::nullopt},
    };
    for (const TCase& test : cases) {
        // Each case is a 429 answer carrying that single header.
        THttpResponse response;
        response.Status = 429;
        response.Headers = {{test.Header, test.Value}};
        EXPECT_EQ(ReadRateLimitReset(response), test.Reset) << test.Header << ": " << test.Value;
    }
}

TEST(AnswerReaders, DeepNestingIsRefusedWithoutHarm) {
    // 200,000 opening brackets followed by as many closing ones; the readers give nothing for
    // this, whether it is the whole body or the value of id.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(ReadMastodonId(deep), std::nullopt);
    const std::string deepObject = "{\"id\":" + deep + "}";
    EXPECT_EQ(ReadMisskeyFileId(deepObject), std::nullopt);
}

} // namespace
} // namespace tobrel
