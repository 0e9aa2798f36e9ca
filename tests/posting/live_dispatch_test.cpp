// The dispatcher posting to the four real destinations on the local service,
// under the faults a live account meets: a deleted post in the middle of a
// chain, a server that takes the post and then fails its answer, a server
// that keeps a try alive byte by byte, and one that never answers about a
// picture.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "destination_fixture.h"
#include "posting/bulletin_dispatcher.h"
#include "posting_records.h"
#include "report_reading.h"
#include "services/x/x_destination.h"
#include "twitter/twitter_bot.h"

namespace tobrel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;

const char XUpdate[] = "/1.1/statuses/update.json";
const char XTweets[] = "/2/tweets";
const char MisskeyNote[] = "/api/notes/create";
const char MastodonStatus[] = "/api/v1/statuses";
const char BlueskyRecord[] = "/xrpc/com.atproto.repo.createRecord";

std::string Record(int number) {
    TEew eew;
    eew.Number = number;
    return eew.Line();
}

class LiveDispatch : public TDestinationTest {
protected:
    LiveDispatch()
        : FBot(FService.Options().ConsumerKey, FService.Options().ConsumerSecret, Collect(),
               {3000ms, 2000ms}),
          FX(FBot, FSettings.TwitterEnabled), FMisskey(Misskey()), FMastodon(Mastodon()), FBluesky(Bluesky()),
          FPolicy(FSettings), FDispatcher(FPolicy) {
        FBot.SetService({FService.Host(), FService.Host(), FService.CAFile()});
        FBot.SetAccessToken(FService.AccessToken(), FService.AccessTokenSecret());
        FBot.SetApiChoice([this] { return FSettings.TwitterApi; });
        FSettings.ReplyChain = true;
        // The steady clock may be moved on, past the pause before a retry.
        FDispatcher.SetClocks([this] { return TBootClock::now() + FSkipped; },
                              [] {
                                  return std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                      .count();
                              });
        FDispatcher.SetReport([this](const std::string& text1, const std::string& text2) {
            FLines.push_back(text1 + ": " + text2);
        });
        for (TDestination* destination :
             std::initializer_list<TDestination*>{&FX, &FMisskey, &FMastodon, &FBluesky})
            FDispatcher.AddDestination(destination);
    }

    // Pumps until every queue is empty (or until, when given, holds); a pause
    // before a retry is skipped.
    void RunUntilIdle(std::chrono::seconds timeout = 30s, std::function<bool()> until = {}) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (FDispatcher.Busy() && std::chrono::steady_clock::now() < end) {
            if (until && until())
                return;
            FDispatcher.Pump();
            const auto next = FDispatcher.NextPumpIn();
            if (next && *next > FDispatcher.TransferPace)
                FSkipped += *next;
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_FALSE(FDispatcher.Busy()) << "still posting after " << timeout.count() << " s";
    }

    std::vector<TReceivedRequest> RequestsTo(const std::string& path) const {
        std::vector<TReceivedRequest> found;
        for (TReceivedRequest& request : FService.Requests())
            if (request.Path == path)
                found.push_back(std::move(request));
        return found;
    }

    // Requests to path the service took (a post made, whatever the answer).
    std::size_t Taken(const std::string& path) const {
        std::size_t count = 0;
        for (const TReceivedRequest& request : RequestsTo(path))
            count += request.AnswerStatus >= 200 && request.AnswerStatus <= 299;
        return count;
    }

    std::string ChainParent(const std::string& destination) {
        return FPolicy.ReplyTarget(destination, ReportOf(Record(1))->Key()).Parent.Id;
    }

    TProgramFolder FLogs; // the error log
    TTwitterBot FBot;
    TPostingSettings FSettings;
    TXDestination FX;
    TMisskeyDestination FMisskey;
    TMastodonDestination FMastodon;
    TBlueskyDestination FBluesky;
    TPostingPolicy FPolicy;
    TBulletinDispatcher FDispatcher;
    std::chrono::milliseconds FSkipped{0};
};

// A post deleted by its author in the middle of a quake's chain: the next
// report is refused as a reply, goes out at once standing alone, and the
// chain goes on from it.
TEST_F(LiveDispatch, AChainGoesOnFromANewPostWhenItsLastPostWasDeleted) {
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Record(1))});
    RunUntilIdle();
    FService.DeletePost(ChainParent("X"));
    FMisskeyStandIn.DeleteNote(ChainParent("Misskey"));
    FMastodonStandIn.DeleteStatus(ChainParent("Mastodon"));
    FBlueskyStandIn.DeletePost(ChainParent("Bluesky"));

    FLines.clear();
    FDispatcher.PostBulletin({"第2報", "", RecordOf(Record(2))});
    RunUntilIdle();
    for (const char* name : {"X", "Misskey", "Mastodon", "Bluesky"})
        EXPECT_THAT(FLines, Contains(HasSubstr(std::string(name) + ": the reply was refused (")))
            << Lines();
    EXPECT_EQ(FLines.size(), 4u) << Lines();
    const std::string second[] = {ChainParent("X"), ChainParent("Misskey"),
                                  ChainParent("Mastodon"), ChainParent("Bluesky")};

    FDispatcher.PostBulletin({"第3報", "", RecordOf(Record(3))});
    RunUntilIdle();
    EXPECT_EQ(RequestsTo(XUpdate).back().Field("in_reply_to_status_id"), second[0]);
    const auto notes = FMisskeyStandIn.Notes();
    ASSERT_EQ(notes.size(), 3u) << Lines();
    EXPECT_FALSE(notes[1].contains("replyId"));
    EXPECT_EQ(notes[2]["replyId"], second[1]);
    const auto statuses = FMastodonStandIn.Statuses();
    ASSERT_EQ(statuses.size(), 3u) << Lines();
    EXPECT_FALSE(statuses[1].contains("in_reply_to_id"));
    EXPECT_EQ(statuses[2]["in_reply_to_id"], second[2]);
    const auto posts = FBlueskyStandIn.Posts();
    ASSERT_EQ(posts.size(), 3u) << Lines();
    EXPECT_FALSE(posts[1]["record"].contains("reply"));
    EXPECT_EQ(posts[2]["record"]["reply"]["root"]["uri"], second[3]);
    EXPECT_EQ(posts[2]["record"]["reply"]["parent"]["uri"], second[3]);
    EXPECT_EQ(FPolicy.TodayCount(), 3);
}

// A server that makes the post and then answers 503, or nothing at all: the
// retry finds the post there and makes no second one. Misskey and Bluesky
// look at the account's newest posts (Misskey keeps the text trimmed, and a
// text may end in a line break when its template's last field is empty),
// Mastodon sends the same idempotency key, and X's refusal of a duplicate
// counts as posted.
class TakenThenFailed : public LiveDispatch, public ::testing::WithParamInterface<const char*> {};

TEST_P(TakenThenFailed, ARetryFindsThePostOfTheEarlierTryAndPostsNothingTwice) {
    FService.SetRefuseDuplicates(true);
    for (const char* path : {XUpdate, MisskeyNote, MastodonStatus, BlueskyRecord}) {
        TAnswer answer = *TAnswer::Parse(GetParam());
        answer.Times = 1;
        FService.SetAnswer(path, answer);
    }
    FDispatcher.PostBulletin({"第1報\r\n震源：福島県沖\r\n", "", RecordOf(Record(1))});
    RunUntilIdle(60s);
    EXPECT_EQ(Taken(XUpdate), 1u) << Lines();
    EXPECT_EQ(FMisskeyStandIn.Notes().size(), 1u);
    EXPECT_EQ(FMastodonStandIn.Statuses().size(), 1u);
    EXPECT_EQ(FBlueskyStandIn.Posts().size(), 1u);
    for (const char* name : {"X", "Misskey", "Mastodon", "Bluesky"})
        EXPECT_THAT(FLines, Contains(HasSubstr(std::string(name) + ": try 2 OK"))) << Lines();
    EXPECT_THAT(FReports, Contains(TReport{"Info: PostTweet",
                                           "X refused the text as a duplicate of the post of an "
                                           "earlier try; counted as posted"}));
    EXPECT_THAT(FReports, Contains(TReport{"Info: Misskey/Note",
                                           "The note of an earlier try is there already; it is "
                                           "not posted again"}));
    EXPECT_THAT(FReports, Contains(TReport{"Info: Bluesky/CreateRecord",
                                           "The post of an earlier try is there already; it is "
                                           "not made again"}));
    EXPECT_EQ(FPolicy.TodayCount(), 1);

    // The post found is the one the chain goes on from.
    FDispatcher.PostBulletin({"第2報", "", RecordOf(Record(2))});
    RunUntilIdle();
    const auto notes = FMisskeyStandIn.Notes();
    const auto posts = FBlueskyStandIn.Posts();
    const auto statuses = FMastodonStandIn.Statuses();
    ASSERT_EQ(notes.size(), 2u) << Lines();
    ASSERT_EQ(posts.size(), 2u) << Lines();
    ASSERT_EQ(statuses.size(), 2u) << Lines();
    EXPECT_EQ(notes[1].value("replyId", nlohmann::json()), notes[0].at("id"));
    EXPECT_EQ(posts[1].value(nlohmann::json::json_pointer("/record/reply/parent/uri"), std::string()),
              posts[0].at("uri"));
    EXPECT_EQ(statuses[1].value("in_reply_to_id", nlohmann::json()), statuses[0].at("id"));
}

INSTANTIATE_TEST_SUITE_P(Answers, TakenThenFailed, ::testing::Values("took:503", "took:silent"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "took:503" ? "Status503"
                                                                          : "NoAnswer";
                         });

// A post made whose answer is lost, then a newer report before the retry:
// Misskey and Bluesky look for the post alone (found, it counts and the
// newer report replies to it); X and Mastodon, which cannot look without
// posting, leave the text in the error log for a person to check.
TEST_F(LiveDispatch, ARetryOvertakenByANewerReportLooksForItsPostOrTellsAPerson) {
    for (const char* path : {XUpdate, MisskeyNote, MastodonStatus, BlueskyRecord}) {
        TAnswer answer = *TAnswer::Parse("took:silent");
        answer.Times = 1;
        FService.SetAnswer(path, answer);
    }
    FDispatcher.PostBulletin({"第1報\r\n震源：福島県沖\r\n", "", RecordOf(Record(1))});
    RunUntilIdle(30s, [this] {
        int failed = 0;
        for (const std::string& line : FLines)
            failed += line.find("try 1 failed") != std::string::npos;
        return failed == 4;
    });
    FDispatcher.PostBulletin({"第2報", "", RecordOf(Record(2))});
    RunUntilIdle();
    struct TCase {
        const char* Name;
        std::string Line;
    };
    const TCase cases[] = {
        {"X", "Give up: 第1報 20140413181612: X: a newer report came after a try that may have "
              "posted"},
        {"Misskey", "Retry: 第1報 20140413181612: Misskey: the post of an earlier try is there"},
        {"Mastodon", "Give up: 第1報 20140413181612: Mastodon: a newer report came after a try "
                     "that may have posted"},
        {"Bluesky", "Retry: 第1報 20140413181612: Bluesky: the post of an earlier try is there"},
    };
    for (const TCase& test : cases)
        EXPECT_THAT(FLines, Contains(test.Line)) << Lines();
    const auto notes = FMisskeyStandIn.Notes();
    ASSERT_EQ(notes.size(), 2u) << Lines();
    EXPECT_EQ(notes[1].value("replyId", ""), notes[0].at("id"));
    const auto posts = FBlueskyStandIn.Posts();
    ASSERT_EQ(posts.size(), 2u) << Lines();
    EXPECT_EQ(posts[1]["record"]["reply"]["parent"]["uri"], posts[0].at("uri"));
    EXPECT_EQ(FMastodonStandIn.Statuses().size(), 2u);
    const std::string log = FLogs.ErrorLog();
    for (const char* name : {"X", "Mastodon"})
        EXPECT_THAT(log, HasSubstr(std::string(name) + ": may have been posted: check before "
                                                       "posting it by hand: 第1報"));
    EXPECT_EQ(FPolicy.TodayCount(), 2);
}

// One byte now and then keeps the read time-out away; the try still ends at
// its time limit, and the retry looks for the post first.
TEST_F(LiveDispatch, ATryEndsAtItsTimeLimitWhateverTheServerSends) {
    FDispatcher.SetTryTimeLimit(3s);
    TAnswer trickle = *TAnswer::Parse("trickle:1000");
    trickle.Times = 1;
    FService.SetAnswer(MisskeyNote, trickle);
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Record(1))});
    const auto started = std::chrono::steady_clock::now();
    RunUntilIdle(20s, [this] { return !RequestsTo("/api/i").empty(); });
    const auto retried = std::chrono::steady_clock::now() - started;
    EXPECT_GE(retried, 2900ms);
    EXPECT_LT(retried, 6s);
    RunUntilIdle();
    EXPECT_EQ(FMisskeyStandIn.Notes().size(), 1u) << Lines();
    EXPECT_THAT(FReports,
                Contains(TReport{"Error: Misskey/Note", "No end within 3 s; the try was stopped"}));
}

// A picture step that gets no answer ends the try; the text is not sent to
// wait for the same server again. The retry posts text and picture.
TEST_F(LiveDispatch, APictureThatGetsNoAnswerEndsTheTry) {
    FSettings.TwitterApi = TTwitterApi::V2;
    const char* pictures[] = {"/2/media/upload", "/api/drive/files/create", "/api/v2/media",
                              "/xrpc/com.atproto.repo.uploadBlob"};
    for (const char* path : pictures) {
        TAnswer silent = *TAnswer::Parse("delay:6000");
        silent.Times = 1;
        FService.SetAnswer(path, silent);
    }
    FDispatcher.PostBulletin({"第1報", FPicture, RecordOf(Record(1))});
    RunUntilIdle(60s);
    for (const char* path : {XTweets, MisskeyNote, MastodonStatus, BlueskyRecord})
        EXPECT_EQ(RequestsTo(path).size(), 1u) << path << "\n" << Lines();
    EXPECT_EQ(RequestsTo(XTweets)[0].Body.find("media_ids") != std::string::npos, true);
    EXPECT_TRUE(FMisskeyStandIn.Notes()[0].contains("fileIds"));
    EXPECT_TRUE(FMastodonStandIn.Statuses()[0].contains("media_ids"));
    EXPECT_TRUE(FBlueskyStandIn.Posts()[0]["record"].contains("embed"));
    for (const char* name : {"X", "Misskey", "Mastodon", "Bluesky"})
        EXPECT_THAT(FLines, Contains(HasSubstr(std::string(name) + ": try 2 OK"))) << Lines();
}

} // namespace
} // namespace tobrel::test
