// Posting through the real program and the test service: X API v2 with a
// picture, reply chains under both APIs, the daily limit, and a post that is
// tried again after a 429.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_harness.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;
using ::testing::HasSubstr;

namespace {

// Builds a sample record for a quake identifier and report number; the tests vary the number to
// form a chain and the identifier to start a separate quake.
std::string Record(const std::string& quake, int number) {
    return SampleRecordOfReport(quake, number);
}

// Shared identifier for reports meant to chain; records with any other identifier, such as
// 20140413190000, belong to another quake.
const char Quake[] = "20140413181612";

// The default template without its picture.
const char TextOnlyTemplate[] =
    "[[緊急地震速報]],現在時間,[現在],<改行>,報番号,最終報,<全角空白>,"
    "警報地域の数,<改行>,[発生：],地震発生時刻,<改行>,[震源：],震央地名";

// Each test calls Run once; TearDown then stops the program it started, and the service requests
// are read through FE2e.
class PostingEndToEnd : public ::testing::Test {
protected:
    // A program with [Posting] keys, its sibling, and the records posted.
    void Run(const std::vector<std::pair<std::string, std::string>>& posting,
             const std::string& eewTemplate = {}) {
        // Base settings go first and the [Posting] keys on top, all written before the program
        // starts and reads them.
        FE2e.WriteSettings(eewTemplate);
        for (const auto& [key, value] : posting)
            FE2e.WriteSetting("Posting", key, value);
        // The sibling starts before the program, so the program finds it already running when it
        // becomes ready.
        FSibling = &FE2e.StartSibling();
        FProgram = FE2e.StartProgram();
        ASSERT_TRUE(FE2e.WaitReady(30s));
    }

    // The "post " prefix tells the sibling to hand the record to the program.
    void Send(const std::string& record) { FSibling->WriteLine("post " + record); }

    std::string InfoLog() { return ReadWholeFile(FE2e.File("TobrelInfo.log")); }

    // Waits until the info log holds text.
    bool WaitForInfo(const std::string& text, std::chrono::seconds timeout) {
        // Re-reads the whole log on every poll, so text written at any point in the run is found.
        return WaitFor(timeout, [&] { return InfoLog().find(text) != std::string::npos; });
    }

    // value_or(-1) turns a program that does not exit within 30 s into a failed expectation; if
    // Run never started the program, nothing is signalled.
    void TearDown() override {
        if (FProgram) {
            FProgram->Signal(SIGTERM);
            EXPECT_EQ(FProgram->WaitExit(30s).value_or(-1), 0);
        }
    }

    TEndToEnd FE2e;
    // Not owned: the sibling process belongs to FE2e.
    TChildProcess* FSibling = nullptr;
    std::unique_ptr<TChildProcess> FProgram;
};

TEST_F(PostingEndToEnd, ApiV2UploadsThePictureAndPostsWithIt) {
    const std::string picture = FE2e.WriteSampleImage();
    Run({{"TwitterApi", "2"}});
    Send(SampleEewLine);
    ASSERT_TRUE(FE2e.WaitForPosts(1, 60s));

    const auto requests = FE2e.Service().Requests();
    std::string mediaId;
    for (const TReceivedRequest& request : requests) {
        EXPECT_TRUE(request.SignatureValid) << request.Path << ": " << request.Problem;
        if (request.Path == "/2/media/upload") {
            EXPECT_EQ(request.Field("media"), picture);
            EXPECT_EQ(request.Field("media_category"), "tweet_image");
            // The id the service gave the upload; the post must name this same id.
            mediaId = json::parse(request.AnswerBody)["data"]["id"];
        }
    }
    ASSERT_FALSE(mediaId.empty()) << "no upload";
    const TReceivedRequest post = FE2e.Posts().front();
    EXPECT_EQ(post.AnswerStatus, 201) << post.AnswerBody;
    const json body = json::parse(post.Body);
    EXPECT_EQ(body["media"]["media_ids"][0], mediaId);
    EXPECT_THAT(body["text"].get<std::string>(), HasSubstr(SampleStatusAfterFirstLine));
    EXPECT_TRUE(WaitForInfo("PostTweet/Media:OK", 10s)) << InfoLog();
}

TEST_F(PostingEndToEnd, ApiV2ChainsTheReportsOfAQuake) {
    // The text-only template keeps uploads out, so the service sees only posts to chain.
    Run({{"TwitterApi", "2"}, {"ReplyChain", "1"}}, TextOnlyTemplate);
    for (int number = 1; number <= 3; ++number)
        Send(Record(Quake, number));
    // A different quake identifier must not reply to the earlier chain.
    Send(Record("20140413190000", 1));
    ASSERT_TRUE(FE2e.WaitForPosts(4, 60s));

    const auto posts = FE2e.Posts();
    std::vector<std::string> ids;
    for (const TReceivedRequest& post : posts) {
        ASSERT_EQ(post.AnswerStatus, 201) << post.AnswerBody;
        ids.push_back(json::parse(post.AnswerBody)["data"]["id"]);
    }
    EXPECT_FALSE(json::parse(posts[0].Body).contains("reply"));
    EXPECT_EQ(json::parse(posts[1].Body)["reply"]["in_reply_to_tweet_id"], ids[0]);
    EXPECT_EQ(json::parse(posts[2].Body)["reply"]["in_reply_to_tweet_id"], ids[1]);
    EXPECT_FALSE(json::parse(posts[3].Body).contains("reply")) << "another quake stands alone";
}

TEST_F(PostingEndToEnd, ApiV11ChainsWithASignedReplyParameter) {
    Run({{"ReplyChain", "1"}}, TextOnlyTemplate);
    Send(Record(Quake, 1));
    Send(Record(Quake, 2));
    ASSERT_TRUE(FE2e.WaitForPosts(2, 60s));

    const auto posts = FE2e.Posts();
    EXPECT_EQ(posts[0].Path, "/1.1/statuses/update.json");
    EXPECT_EQ(posts[0].Field("in_reply_to_status_id"), "");
    const std::string firstId = json::parse(posts[0].AnswerBody)["id_str"];
    EXPECT_EQ(posts[1].Field("in_reply_to_status_id"), firstId);
    // The reply id must be inside the OAuth base string ('=' encoded as %3D), so the signature
    // covers it.
    EXPECT_THAT(posts[1].BaseString, HasSubstr("in_reply_to_status_id%3D" + firstId));
    EXPECT_TRUE(posts[1].SignatureValid) << posts[1].Problem;
    EXPECT_EQ(posts[1].AnswerStatus, 200) << posts[1].AnswerBody;
}

TEST_F(PostingEndToEnd, DailyLimitSkipsAndTheCountIsSavedAtOnce) {
    // Three different quakes against a limit of two: two posts, then a skip.
    Run({{"DailyLimit", "2"}}, TextOnlyTemplate);
    Send(Record("20140413181612", 1));
    Send(Record("20140413190000", 1));
    Send(Record("20140413200000", 1));
    ASSERT_TRUE(FE2e.WaitForPosts(2, 60s));
    ASSERT_TRUE(WaitForInfo("Skip:第1報 20140413200000: 1日の投稿上限 (2)", 30s)) << InfoLog();
    EXPECT_EQ(FE2e.Posts().size(), 2u);
    const std::string ini = ReadWholeFile(FE2e.File("Tobrel.ini"));
    // The count is read while the program still runs, so it must have been written when it
    // changed, not at exit.
    EXPECT_THAT(ini, HasSubstr("PostedCount=2\r\n"));
}

TEST_F(PostingEndToEnd, A429IsTriedAgainAtTheRateLimitReset) {
    TAnswer limited = *TAnswer::Parse("429:3");
    // Only the first request to /2/tweets gets the canned 429; the retry reaches the normal
    // handler and is answered 201.
    limited.Times = 1;
    FE2e.Service().SetAnswer("/2/tweets", limited);
    Run({{"TwitterApi", "2"}}, TextOnlyTemplate);
    const auto sent = std::chrono::steady_clock::now();
    Send(Record(Quake, 1));
    ASSERT_TRUE(FE2e.WaitForPosts(2, 60s));
    const auto waited = std::chrono::steady_clock::now() - sent;

    const auto posts = FE2e.Posts();
    EXPECT_EQ(posts[0].AnswerStatus, 0) << "answered as told, not by the handler";
    EXPECT_EQ(posts[1].AnswerStatus, 201) << posts[1].AnswerBody;
    // The retry resends exactly the body of the refused post.
    EXPECT_EQ(posts[0].Body, posts[1].Body);
    // The retry waited for the reset instead of going out at once; the wait is measured from the
    // moment the record was sent.
    EXPECT_GE(waited, 1900ms);
    ASSERT_TRUE(WaitForInfo("X: try 2 OK", 10s)) << InfoLog();
    EXPECT_THAT(InfoLog(), HasSubstr("Retry:第1報 20140413181612: X: try 1 failed (HTTP/1.1 429 "
                                     "Too Many Requests: as asked (rate limit resets at "));
}

} // namespace
