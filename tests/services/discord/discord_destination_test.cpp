/*
 * Tests TDiscordDestination against FDiscordStandIn and FService. Each test builds a destination
 * with Discord() or directly, calls Post or CheckConnection, and then checks three things: the
 * messages FDiscordStandIn stored, the requests FService saw, and the lines collected in FReports.
 * The cases cover the payload of one webhook execution, forum threads and their names, addresses
 * refused before any request goes out, answers that are not Discord's, rate limits, and a
 * description Discord refuses. FReports and the request log carry over from post to post within a
 * test, which is why the table-driven test clears both before each case.
 */
#include <chrono>
#include <ctime>

#include "channel_fixture.h"
#include "posting_records.h"
#include "record_reading.h"

namespace tobrel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using TDiscordTest = TChannelTest;

// Report key that each failing execution is expected under; a success reports as "Info:
// Discord/Execute" instead.
const char Execute[] = "Error: Discord/Execute";

TEST_F(TDiscordTest, APostIsOneExecutionWithItsPictureDescriptionAndColour) {
    auto discord = Discord();
    // The CRLF here must come out as LF in content, and @everyone stays in the text while
    // allowed_mentions carries an empty parse list, so Discord resolves no mention.
    TPostRequest request{"【震源・震度に関する情報】\r\n福島県沖 @everyone", FPicture, {}, "k1"};
    request.Description = {"震源・震度情報の地図。"};
    // The record's maximum intensity "5+" is what the embed shows as 最大震度5強 and what picks its
    // colour.
    request.Record = RecordOf(QuakeInfo("3", "0", "1", "20140413225500", "5+"));
    const TPostResult result = discord.Post(request);
    ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
    EXPECT_EQ(Problems(), "");
    const auto requests = FService.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // wait=true makes Discord answer with the created message, and that answer's id and channel_id
    // become result.Post (checked below).
    EXPECT_EQ(requests[0].Query, "wait=true");

    const auto messages = FDiscordStandIn.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& message = messages[0];
    EXPECT_EQ(message["content"], "【震源・震度に関する情報】\n福島県沖 @everyone");
    EXPECT_EQ(message["allowed_mentions"], nlohmann::json({{"parse", nlohmann::json::array()}}));
    EXPECT_EQ(message["files"], nlohmann::json::array({"Img1.png"}));
    EXPECT_EQ(message["file_bytes"], 3024);
    EXPECT_EQ(message["attachments"][0]["description"], "震源・震度情報の地図。");
    ASSERT_EQ(message["embeds"].size(), 1u);
    // JMA's colour of 5強.
    EXPECT_EQ(message["embeds"][0]["color"], 0xFF9900);
    EXPECT_EQ(message["embeds"][0]["title"], "最大震度5強");
    // The embed's image refers to the uploaded file by its attachment name, so the picture appears
    // inside the embed.
    EXPECT_EQ(message["embeds"][0]["image"]["url"], "attachment://Img1.png");
    EXPECT_FALSE(message.contains("thread_name"));
    EXPECT_EQ(result.Post.Id, message["id"]);
    EXPECT_EQ(result.Post.Cid, message["channel_id"]);
    EXPECT_EQ(FReports, (TReports{{"Info: Discord/Execute", "OK"}}));

    // Without a picture the payload is the JSON body itself; a tsunami
    // warning takes its grade's colour.
    TPostRequest warning{"【津波警報】", "", {}, "k2"};
    warning.Record = RecordOf(TsunamiInfo("2", "0", "20140413230000"));
    ASSERT_TRUE(discord.Post(warning).Ok) << Problems();
    // With no picture there is no multipart body; the request is sent as plain JSON.
    EXPECT_EQ(FService.Requests().back().Header("Content-Type"), "application/json");
    const auto tsunami = FDiscordStandIn.Messages().back();
    EXPECT_EQ(tsunami["embeds"][0]["title"], "津波警報");
    EXPECT_EQ(tsunami["embeds"][0]["color"], 0xDC001E);
    EXPECT_FALSE(tsunami.contains("attachments"));
}

TEST_F(TDiscordTest, AForumThreadHoldsTheQuakeAndAGoneThreadIsSaidSo) {
    FDiscordStandIn.SetForum(true);
    // Discord(true) builds the destination for a forum channel, matching
    // FDiscordStandIn.SetForum(true) above.
    auto discord = Discord(true);
    EXPECT_TRUE(discord.ChainsAlways());
    const TPostResult first = discord.Post({"\r\n[緊急地震速報] 福島県沖で地震\r\n第1報", "", {}, "k1"});
    ASSERT_TRUE(first.Ok) << first.Message << "\n" << Problems();
    // The reply pair points at the first post, so this one goes into its thread via thread_id and
    // opens no new thread.
    const TPostResult second = discord.Post({"第2報", "", {first.Post, first.Post}, "k2"});
    ASSERT_TRUE(second.Ok) << second.Message << "\n" << Problems();
    const auto messages = FDiscordStandIn.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The first line with something in it names the thread.
    EXPECT_EQ(messages[0]["thread_name"], "[緊急地震速報] 福島県沖で地震");
    // The thread's id is the first post's Cid, so the channel of a forum message is its thread.
    EXPECT_EQ(FDiscordStandIn.Threads(), std::vector<std::string>{first.Post.Cid});
    EXPECT_EQ(messages[1]["thread_id"], first.Post.Cid);
    EXPECT_FALSE(messages[1].contains("thread_name"));
    EXPECT_EQ(second.Post.Cid, first.Post.Cid);

    // A thread that is gone: the post may stand alone (in a thread of its own).
    FDiscordStandIn.DeleteThread(first.Post.Cid);
    // Once the thread is deleted, replying to it fails with ReplyGone set, and this is not a
    // passing failure, so the same reply is not tried again as is.
    const TPostResult third = discord.Post({"第3報", "", {first.Post, second.Post}, "k3"});
    EXPECT_FALSE(third.Ok);
    EXPECT_EQ(third.ReplyGone, true);
    EXPECT_FALSE(IsPassingFailure(third));
    // A report's thread is named after its quake, not the text's first line.
    TPostRequest report{"[緊急地震速報]02:05:59現在\r\n第3報", "", {}, "k3"};
    // An early-warning record with worded Fields, so the thread name is built from origin time,
    // epicentre and forecast intensity.
    report.Record = RecordOf(TEew{}.Line());
    report.Fields = {{"震央地名", "福島県沖"}, {"最大震度", "3"}};
    const TPostResult alone = discord.Post(report);
    ASSERT_TRUE(alone.Ok) << Problems();
    EXPECT_EQ(FDiscordStandIn.Messages().back()["thread_name"], "4/13 22:49 福島県沖 予想最大震度3");
}

// Each fault: one error line, and whether the bulletin is tried again.
TEST_F(TDiscordTest, RefusedAddressesAndFaultsAreOneErrorLineEach) {
    const std::string url = FDiscordStandIn.WebhookUrl();
    const std::string token = FDiscordStandIn.Token();
    const std::string http = "http" + url.substr(5);
    struct TCase {
        std::string Name;
        std::string Url;
        std::function<void()> Arrange;
        std::string Message; // the error line holds it
        bool Passing;        // tried again
        bool Refused;        // no request went out
        bool MayHavePosted;
    };
    // The first three addresses are refused before any request (Refused, zero requests); the
    // deleted webhook is refused only by Discord's 404 after one request.
    const TCase cases[] = {
        {"plain http", http, {}, "https:// のほかの形", false, true, false},
        {"not a webhook", "https://" + FService.Host() + "/api/channels/1/" + token, {},
         "/api/webhooks/ID/TOKEN", false, true, false},
        {"a query", url + "?wait=false", {}, "/api/webhooks/ID/TOKEN", false, true, false},
        {"deleted webhook", url, [&] { FDiscordStandIn.DeleteWebhook(); },
         "HTTP/1.1 404 Not Found: Unknown Webhook (10015)", false, false, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        FReports.clear();
        FService.ClearRequests();
        if (test.Arrange)
            test.Arrange();
        // Built fresh for each case so that no rate-limit or thread state carries over from the
        // previous one.
        TDiscordDestination discord({true, test.Url, false}, Collect(), Link());
        TPostResult last;
        // A chain does not make a deleted webhook post twice.
        last = discord.Post({"第2報", FPicture, {{"1", "2"}, {"1", "2"}}, "k"});
        EXPECT_FALSE(last.Ok);
        EXPECT_EQ(IsPassingFailure(last), test.Passing);
        EXPECT_EQ(last.Refused, test.Refused);
        EXPECT_EQ(last.MayHavePosted, test.MayHavePosted);
        EXPECT_NE(last.ReplyGone, std::optional<bool>(true));
        ASSERT_EQ(FReports.size(), 1u);
        EXPECT_EQ(FReports[0].first, Execute);
        EXPECT_THAT(FReports[0].second, HasSubstr(test.Message));
        EXPECT_EQ(FService.RequestCount(), test.Refused ? 0u : 1u);
        // Neither the reports nor the result's message may contain the webhook token, even when
        // the address itself was refused.
        ExpectNoSecretIn(FReports, token);
        EXPECT_EQ(last.Message.find(token), std::string::npos);
    }
}

TEST_F(TDiscordTest, AnswersThatAreNotDiscordsAreClearErrors) {
    auto discord = Discord();
    const std::string path = FDiscordStandIn.WebhookUrl().substr(8 + FService.Host().size());
    // An answer 200 that is no message: the message may be there.
    FService.SetAnswer(path, *TAnswer::Parse("huge:10"));
    const TPostResult garbled = discord.Post({"本文", "", {}, "k1"});
    EXPECT_FALSE(garbled.Ok);
    EXPECT_TRUE(garbled.MayHavePosted);
    // A 200 answer without a message id is an error, but MayHavePosted stays true because the
    // message could exist.
    EXPECT_EQ(FReports.back(), TReport(Execute, "The answer has no message id"));
    // A 5xx: it may have been made too.
    FService.SetAnswer(path, *TAnswer::Parse("502"));
    const TPostResult gateway = discord.Post({"本文", "", {}, "k2"});
    EXPECT_TRUE(gateway.MayHavePosted);
    // The destination reports that a retry is not safe, consistent with 5xx and garbled answers
    // that may have posted.
    EXPECT_FALSE(discord.RetriesSafely());
}

TEST_F(TDiscordTest, RateLimitsAreHonoured) {
    auto discord = Discord();
    // One execution in 1.5 s: the answer says the bucket is used up, and the
    // next post waits for it rather than meet a 429.
    FDiscordStandIn.SetRateLimit(1, 1.5);
    // The answer to this post reports the bucket as used up, so the second post waits for the
    // bucket to refill on its own.
    ASSERT_TRUE(discord.Post({"第1報", "", {}, "k1"}).Ok);
    const auto start = std::chrono::steady_clock::now();
    const TPostResult second = discord.Post({"第2報", "", {}, "k2"});
    ASSERT_TRUE(second.Ok) << second.Message << "\n" << Problems();
    // 1200 ms rather than 1500 ms leaves slack for timing; exactly two requests means no 429 was
    // met and retried.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);
    EXPECT_EQ(FService.RequestCount(), 2u);

    // A bucket used up for 30 s: the destination that knows it sends
    // nothing, one that does not (another program on the webhook) meets the
    // 429; both know when the limit resets.
    FDiscordStandIn.SetRateLimit(1, 30);
    // After this post, discord has learned from the answer that the bucket is empty for 30 s;
    // other has made no request and knows nothing.
    ASSERT_TRUE(discord.Post({"第3報", "", {}, "k3"}).Ok);
    TDiscordDestination other({true, FDiscordStandIn.WebhookUrl(), false}, Collect(), Link());
    for (TDiscordDestination* destination : {&discord, &other}) {
        SCOPED_TRACE(destination == &discord ? "knows" : "does not know");
        const std::size_t before = FService.RequestCount();
        const TPostResult limited = destination->Post({"第4報", "", {}, "k4"});
        EXPECT_TRUE(IsPassingFailure(limited));
        ASSERT_TRUE(limited.RateLimitReset);
        // Both report a reset about 30 s from now, within 2 s, whether it came from the earlier
        // answer or from the 429.
        EXPECT_NEAR(static_cast<double>(*limited.RateLimitReset - std::time(nullptr)), 30, 2);
        EXPECT_EQ(FService.RequestCount() - before, destination == &discord ? 0u : 1u);
    }
    // Only the first three bulletins were posted; neither 第4報 got through.
    EXPECT_EQ(FDiscordStandIn.Messages().size(), 3u);
}

TEST_F(TDiscordTest, ADescriptionDiscordRefusesIsLeftOff) {
    // Descriptions longer than 5 are refused, so the one below is refused and the upload is
    // retried without it.
    FDiscordStandIn.SetDescriptionLimit(5);
    auto discord = Discord();
    TPostRequest request{"第1報", FPicture, {}, "k1"};
    request.Description = {"緊急地震速報 第1報の地図。"};
    ASSERT_TRUE(discord.Post(request).Ok) << Problems();
    const auto message = FDiscordStandIn.Messages().back();
    EXPECT_FALSE(message["attachments"][0].contains("description"));
    EXPECT_EQ(message["files"].size(), 1u);
    // The first line is the Info note that names the refused field; the second line is not checked
    // here.
    ASSERT_EQ(FReports.size(), 2u);
    EXPECT_EQ(FReports[0].first, "Info: Discord/Execute");
    EXPECT_THAT(FReports[0].second, HasSubstr("attachments.0.description"));
    EXPECT_THAT(FReports[0].second, HasSubstr("the picture goes without its description"));
}

TEST_F(TDiscordTest, TheAccountCheckReadsTheWebhook) {
    auto discord = Discord();
    // The check only reads the webhook and reports its name and channel, quoting the name.
    const TConnectionCheck check = discord.CheckConnection();
    EXPECT_TRUE(check.Ok);
    EXPECT_EQ(check.Text, "\"地震速報\" (channel 1170000000000000002)");
    FDiscordStandIn.DeleteWebhook();
    EXPECT_EQ(discord.CheckConnection().Text, "HTTP/1.1 404 Not Found: Unknown Webhook (10015)");
    // No check, whether it succeeds or fails, creates a message.
    EXPECT_EQ(FDiscordStandIn.Messages().size(), 0u);
    ExpectNoSecretIn(FReports, FDiscordStandIn.Token());
}

} // namespace
} // namespace tobrel::test
