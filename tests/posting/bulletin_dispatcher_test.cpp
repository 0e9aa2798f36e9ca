#include <deque>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "posting/bulletin_dispatcher.h"
#include "posting_records.h"
#include "temp_folder.h"

namespace tobrel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A destination that answers from a script (OK once the script is used up)
// and notes every post, with the time of the steady clock.
class TScriptedDestination : public TDestination {
public:
    TScriptedDestination(std::string name, const TSteadyTime& now) : FName(std::move(name)), FNow(now) {}

    std::string Name() const override { return FName; }
    bool Enabled() const override { return true; }
    TPostResult Post(const TPostRequest& request) override {
        Posts.push_back(request);
        Times.push_back(FNow);
        TPostResult result;
        if (!Script.empty()) {
            result = Script.front();
            Script.pop_front();
        } else {
            result.Ok = true;
            result.Post.Id = FName + std::to_string(Posts.size());
        }
        return result;
    }

    std::deque<TPostResult> Script;
    std::vector<TPostRequest> Posts;
    std::vector<TSteadyTime> Times;

private:
    std::string FName;
    const TSteadyTime& FNow;
};

std::string Line(int number, std::string quake = "20140413181612") {
    TEew eew;
    eew.Number = number;
    eew.Quake = std::move(quake);
    return eew.Line();
}

TPostResult Failed(long status, std::optional<std::int64_t> reset = std::nullopt) {
    TPostResult result;
    result.HttpStatus = status;
    result.RateLimitReset = reset;
    result.Message = status ? "HTTP/1.1 " + std::to_string(status) + " X" : "Connection refused";
    return result;
}

class Dispatcher : public ::testing::Test {
protected:
    Dispatcher() : FPolicy(FSettings, [] { return EncodeDateTime(2026, 12, 13, 9, 0, 0); }),
                   FDispatcher(FPolicy, FQueue), FX("X", FNow), FOther("Other", FNow) {
        FDispatcher.SetClocks([this] { return FNow; }, [this] { return FUnix; });
        FDispatcher.SetReport([this](const std::string& text1, const std::string& text2) {
            FLines.push_back(text1 + ": " + text2);
        });
        FDispatcher.AddDestination(&FX);
        FPolicy.SetCountChanged([this] { ++FCounted; });
    }

    // Lets the time pass, running every queued try that comes due.
    void RunFor(std::chrono::seconds span) {
        const TSteadyTime end = FNow + span;
        while (true) {
            const auto due = FQueue.NextDue();
            if (!due || *due > end)
                break;
            FNow = std::max(FNow, *due);
            FQueue.PopDue(FNow)->Job();
        }
        FNow = end;
    }

    static long long SecondsBetween(TSteadyTime a, TSteadyTime b) {
        return std::chrono::duration_cast<std::chrono::seconds>(b - a).count();
    }

    TProgramFolder FFolder;
    TPostingSettings FSettings;
    TPostingPolicy FPolicy;
    TIntakeQueue FQueue;
    TBulletinDispatcher FDispatcher;
    TSteadyTime FNow{std::chrono::hours(1)};
    std::int64_t FUnix = 1800000000;
    TScriptedDestination FX;
    TScriptedDestination FOther;
    std::vector<std::string> FLines;
    int FCounted = 0;
};

TEST_F(Dispatcher, PassingFailuresAreTriedAgainAfter2AndThen5Seconds) {
    FX.Script = {Failed(503), Failed(0)};
    FDispatcher.PostBulletin({"第1報", "", Line(1)});
    EXPECT_EQ(FCounted, 0);
    EXPECT_EQ(FQueue.Count(), 1u);
    RunFor(60s);
    ASSERT_EQ(FX.Posts.size(), 3u);
    EXPECT_EQ(SecondsBetween(FX.Times[0], FX.Times[1]), 2);
    EXPECT_EQ(SecondsBetween(FX.Times[1], FX.Times[2]), 5);
    EXPECT_EQ(FX.Posts[2].Text, "第1報");
    EXPECT_EQ(FX.Posts[0].IdempotencyKey, FX.Posts[2].IdempotencyKey);
    EXPECT_EQ(FCounted, 1);
    EXPECT_THAT(FLines, ElementsAre(
        "Retry: 第1報 20140413181612: X: try 1 failed (HTTP/1.1 503 X); try 2 in 2 s",
        "Retry: 第1報 20140413181612: X: try 2 failed (Connection refused); try 3 in 5 s",
        "Retry: 第1報 20140413181612: X: try 3 OK"));
    EXPECT_EQ(FFolder.ErrorLog(), "");
}

TEST_F(Dispatcher, TheLastFailedTryLeavesTheTextInTheErrorLog) {
    FX.Script = {Failed(500), Failed(502), Failed(504)};
    FDispatcher.PostBulletin({"第1報\r\n震源：福島県沖", "", Line(1)});
    RunFor(60s);
    EXPECT_EQ(FX.Posts.size(), 3u);
    EXPECT_EQ(FCounted, 0);
    EXPECT_EQ(FLines.back(), "Give up: 第1報 20140413181612: X: try 3 failed (HTTP/1.1 504 X)");
    EXPECT_THAT(FFolder.ErrorLog(),
                HasSubstr("-TOptionsForm.PostTweet:X: not posted: 第1報\\n震源：福島県沖\r\n"));
    EXPECT_TRUE(FQueue.Empty());
}

TEST_F(Dispatcher, TriesStillWaitingAtTheEndLeaveTheirTextInTheErrorLog) {
    FX.Script = {Failed(503)};
    FDispatcher.PostBulletin({"第1報 待機中", "", Line(1)});
    FDispatcher.AbandonWaitingTries();
    EXPECT_EQ(FLines.back(),
              "Give up: 第1報 20140413181612: X: the program ended before try 2");
    EXPECT_THAT(FFolder.ErrorLog(), HasSubstr("X: not posted: 第1報 待機中\r\n"));
    FQueue.Clear();
}

TEST_F(Dispatcher, OtherClientErrorsAreFinal) {
    for (long status : {400L, 401L, 402L, 403L, 404L}) {
        FX.Script = {Failed(status)};
        FX.Posts.clear();
        FDispatcher.PostBulletin({"text", "", ""});
        EXPECT_TRUE(FQueue.Empty()) << status;
        EXPECT_EQ(FX.Posts.size(), 1u);
        EXPECT_THAT(FLines.back(), HasSubstr("Give up: 投稿: X: try 1 failed"));
    }
}

TEST_F(Dispatcher, RateLimitWaitsForTheResetUpToAMinute) {
    FX.Script = {Failed(429, FUnix + 30)};
    FDispatcher.PostBulletin({"a", "", Line(1)});
    RunFor(120s);
    ASSERT_EQ(FX.Posts.size(), 2u);
    EXPECT_EQ(SecondsBetween(FX.Times[0], FX.Times[1]), 30);

    // A reset further away than 60 s: given up at once.
    FX.Script = {Failed(429, FUnix + 61)};
    FDispatcher.PostBulletin({"b", "", Line(1, "20140413190000")});
    EXPECT_TRUE(FQueue.Empty());
    EXPECT_THAT(FLines.back(), HasSubstr("Give up: 第1報 20140413190000: X: try 1 failed"));
    EXPECT_THAT(FLines.back(), HasSubstr("more than 60 s away"));
}

TEST_F(Dispatcher, ANewerReportOfTheQuakeSupersedesAWaitingTry) {
    FX.Script = {Failed(503)};
    FDispatcher.PostBulletin({"第1報", "", Line(1)});
    FDispatcher.PostBulletin({"第2報", "", Line(2)});
    // Another quake's waiting try goes on.
    FX.Script = {Failed(503)};
    FDispatcher.PostBulletin({"other", "", Line(1, "20140413190000")});
    RunFor(60s);
    ASSERT_EQ(FX.Posts.size(), 4u);
    EXPECT_EQ(FX.Posts[3].Text, "other");
    EXPECT_THAT(FLines, ::testing::Contains("Retry: 第1報 20140413181612: X: superseded"));
}

TEST_F(Dispatcher, ADestinationThatTookTheBulletinIsNotPostedToAgain) {
    FSettings.ReplyChain = true;
    FDispatcher.AddDestination(&FOther);
    FOther.Script = {Failed(503)};
    FDispatcher.PostBulletin({"第1報", "", Line(1)});
    RunFor(60s);
    EXPECT_EQ(FX.Posts.size(), 1u);
    EXPECT_EQ(FOther.Posts.size(), 2u);
    EXPECT_EQ(FCounted, 1); // once, however many destinations took it

    // Each destination's chain goes on from its own last post.
    FDispatcher.PostBulletin({"第2報", "", Line(2)});
    EXPECT_EQ(FX.Posts.back().Reply.Parent.Id, "X1");
    EXPECT_EQ(FOther.Posts.back().Reply.Parent.Id, "Other2");
    EXPECT_EQ(FCounted, 2);
}

TEST_F(Dispatcher, ASkippedBulletinLeavesOneLineAndNoPost) {
    FSettings.SignificantOnly = true;
    FDispatcher.PostBulletin({"第3報", "", Line(3)});
    FDispatcher.PostBulletin({"第4報", "", Line(4)});
    EXPECT_EQ(FX.Posts.size(), 1u);
    EXPECT_THAT(FLines, ElementsAre("Skip: 第4報 20140413181612: 変化なし"));
}

} // namespace
} // namespace tobrel::test
