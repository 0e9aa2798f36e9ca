#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "policy_clocks.h"
#include "posting/bulletin_dispatcher.h"
#include "posting_records.h"
#include "record_reading.h"
#include "services/common/guarded_post.h"
#include "temp_folder.h"

namespace tobrel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A destination that answers from a script (OK once the script is used up)
// and notes every post, with the time of the steady clock. A post stays under
// way until the test lets it end (Settle), and while Held not even then.
class TScriptedDestination : public TDestination {
public:
    TScriptedDestination(std::string name, const TSteadyTime& now) : FName(std::move(name)), FNow(now) {}

    std::string Name() const override { return FName; }
    bool Enabled() const override { return On; }
    bool CanLookUp() const override { return Looks; }
    bool RetriesSafely() const override { return Safe; }
    bool ChainsAlways() const override { return Always; }
    bool TextFits(const std::string& text) const override {
        return MaxBytes == 0 || text.size() <= MaxBytes;
    }
    bool TextFitsWithPicture(const std::string& text) const override {
        return MaxBytesWithPicture == 0 ? TextFits(text) : text.size() <= MaxBytesWithPicture;
    }
    TPostResult Post(const TPostRequest& request) override {
        Posts.push_back(request);
        Times.push_back(FNow);
        return Answer();
    }
    void StartPost(const TPostRequest& request, THttpsPool&, TPostDone done) override {
        Posts.push_back(request);
        Times.push_back(FNow);
        Pending.push_back(std::move(done));
    }
    // Ends the post under way, if any; true if it did.
    bool EndOne() {
        if (Held || Pending.empty())
            return false;
        TPostDone done = std::move(Pending.front());
        Pending.pop_front();
        done(Answer());
        return true;
    }

    std::deque<TPostResult> Script;
    std::vector<TPostRequest> Posts;
    std::vector<TSteadyTime> Times;
    std::deque<TPostDone> Pending;
    bool Held = false;
    bool On = true;
    bool Looks = false; // can look for an earlier try's post without posting
    bool Safe = true;   // a try after one that may have posted never posts twice
    bool Always = false; // a quake's posts follow each other without ReplyChain
    std::size_t MaxBytes = 0; // 0: any length
    std::size_t MaxBytesWithPicture = 0; // 0: as MaxBytes

private:
    TPostResult Answer() {
        TPostResult result;
        if (!Script.empty()) {
            result = Script.front();
            Script.pop_front();
        } else {
            result.Ok = true;
            result.Post.Id = FName + std::to_string(Posts.size());
            // A look that finds nothing by default.
            if (Posts.back().LookOnly) {
                result = {};
                result.NotFound = true;
            }
        }
        return result;
    }

    std::string FName;
    const TSteadyTime& FNow;
};

std::vector<std::string> Texts(const std::vector<TPostRequest>& posts) {
    std::vector<std::string> texts;
    for (const TPostRequest& post : posts)
        texts.push_back(post.Text);
    return texts;
}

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
    Dispatcher() : FPolicy(FSettings, [this] { return FToday; }),
                   FDispatcher(FPolicy), FX("X", FNow), FOther("Other", FNow) {
        FDispatcher.SetClocks([this] { return FNow; }, [this] { return FUnix; });
        FDispatcher.SetReport([this](const std::string& text1, const std::string& text2) {
            FLines.push_back(text1 + ": " + text2);
        });
        FDispatcher.AddDestination(&FX);
        FPolicy.SetCountChanged([this] { ++FCounted; });
        FollowLocalClock(FPolicy, FToday, FToday);
    }

    // Ends every post under way that may end, and moves the queues on,
    // until nothing moves.
    void Settle() {
        bool moved = true;
        while (moved) {
            FDispatcher.Pump();
            moved = false;
            for (TScriptedDestination* destination : {&FX, &FOther})
                moved = destination->EndOne() || moved;
        }
    }

    // Lets the time pass in steps of a second, settling after each.
    void RunFor(std::chrono::seconds span) {
        Settle();
        for (std::chrono::seconds passed{0}; passed < span; passed += 1s) {
            FNow += 1s;
            Settle();
        }
    }

    // A quake of its own for the next case of a table, with nothing posted
    // or said yet.
    std::string NextQuake() {
        FX.Posts.clear();
        FOther.Posts.clear();
        FLines.clear();
        return "2014041300000" + std::to_string(++FQuakes);
    }

    static long long SecondsBetween(TSteadyTime a, TSteadyTime b) {
        return std::chrono::duration_cast<std::chrono::seconds>(b - a).count();
    }

    TProgramFolder FFolder;
    TDateTime FToday = EncodeDateTime(2026, 12, 13, 9, 0, 0);
    TPostingSettings FSettings;
    TPostingPolicy FPolicy;
    TBulletinDispatcher FDispatcher;
    TSteadyTime FNow{std::chrono::hours(1)};
    std::int64_t FUnix = 1800000000;
    TScriptedDestination FX;
    TScriptedDestination FOther;
    std::vector<std::string> FLines;
    int FCounted = 0;
    int FQuakes = 0;
};

TEST_F(Dispatcher, PassingFailuresAreTriedAgainAfter2AndThen5Seconds) {
    FX.Script = {Failed(503), Failed(0)};
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    EXPECT_EQ(FCounted, 0);
    EXPECT_TRUE(FDispatcher.Busy());
    RunFor(60s);
    ASSERT_EQ(FX.Posts.size(), 3u);
    EXPECT_EQ(SecondsBetween(FX.Times[0], FX.Times[1]), 2);
    EXPECT_EQ(SecondsBetween(FX.Times[1], FX.Times[2]), 5);
    EXPECT_EQ(FX.Posts[2].Text, "第1報");
    EXPECT_EQ(FX.Posts[0].IdempotencyKey, FX.Posts[2].IdempotencyKey);
    // A program started again in the same second keys its bulletins anew: a
    // server that still holds the earlier key would answer with that post.
    TBulletinDispatcher again(FPolicy);
    again.SetClocks([this] { return FNow; }, [this] { return FUnix; });
    again.AddDestination(&FOther);
    again.PostBulletin({"第2報", "", RecordOf(Line(2))});
    for (int i = 0; i < 10 && FOther.Posts.empty(); ++i) {
        again.Pump();
        FOther.EndOne();
    }
    ASSERT_EQ(FOther.Posts.size(), 1u);
    EXPECT_NE(FOther.Posts[0].IdempotencyKey, FX.Posts[0].IdempotencyKey);
    EXPECT_EQ(FCounted, 1);
    EXPECT_THAT(FLines, ElementsAre(
        "Retry: 第1報 20140413181612: X: try 1 failed (HTTP/1.1 503 X); try 2 in 2 s",
        "Retry: 第1報 20140413181612: X: try 2 failed (Connection refused); try 3 in 5 s",
        "Retry: 第1報 20140413181612: X: try 3 OK"));
    EXPECT_EQ(FFolder.ErrorLog(), "");
}

TEST_F(Dispatcher, TheLastFailedTryLeavesTheTextInTheErrorLog) {
    FX.Script = {Failed(500), Failed(502), Failed(504)};
    FDispatcher.PostBulletin({"第1報\r\n震源：福島県沖", "", RecordOf(Line(1))});
    RunFor(60s);
    EXPECT_EQ(FX.Posts.size(), 3u);
    EXPECT_EQ(FCounted, 0);
    EXPECT_EQ(FLines.back(), "Give up: 第1報 20140413181612: X: try 3 failed (HTTP/1.1 504 X)");
    EXPECT_THAT(FFolder.ErrorLog(),
                HasSubstr("-TOptionsForm.PostTweet:X: not posted: 第1報\\n震源：福島県沖\r\n"));
    EXPECT_FALSE(FDispatcher.Busy());
}

TEST_F(Dispatcher, PostsStillQueuedOrUnderWayAtTheEndLeaveTheirTextInTheErrorLog) {
    FDispatcher.AddDestination(&FOther);
    FX.Script = {Failed(503)};
    FOther.Held = true;
    FDispatcher.PostBulletin({"第1報 待機中", "", RecordOf(Line(1))});
    FDispatcher.PostBulletin({"別の地震", "", RecordOf(Line(1, "20140413190000"))});
    Settle();
    FDispatcher.AbandonWaitingTries();
    EXPECT_THAT(FLines, ElementsAre(
        "Retry: 第1報 20140413181612: X: try 1 failed (HTTP/1.1 503 X); try 2 in 2 s",
        "Give up: 第1報 20140413181612: X: the program ended before try 2",
        "Give up: 第1報 20140413190000: X: the program ended before try 1",
        "Give up: 第1報 20140413181612: Other: the program ended during try 1",
        "Give up: 第1報 20140413190000: Other: the program ended before try 1"));
    EXPECT_THAT(FFolder.ErrorLog(), HasSubstr("X: not posted: 第1報 待機中\r\n"));
    EXPECT_THAT(FFolder.ErrorLog(), HasSubstr("Other: may have been posted: check before posting it by hand: 第1報 待機中\r\n"));
    EXPECT_THAT(FFolder.ErrorLog(), HasSubstr("Other: not posted: 別の地震\r\n"));
    EXPECT_FALSE(FDispatcher.Busy());
}

// A failure inside Tobrel while one destination's try starts or ends (here
// its post cannot start, and then the save after a post fails) ends that try
// alone, with one error-log line; the other destinations post, and the next
// bulletin goes out everywhere.
TEST_F(Dispatcher, AFailureInsideOneDestinationsTryEndsThatTryAlone) {
    struct TBreaking : TScriptedDestination {
        using TScriptedDestination::TScriptedDestination;
        void StartPost(const TPostRequest& request, THttpsPool& pool, TPostDone done) override {
            if (Breaks-- > 0)
                throw std::out_of_range("stoll");
            TScriptedDestination::StartPost(request, pool, std::move(done));
        }
        int Breaks = 1;
    } broken("Broken", FNow);
    FDispatcher.AddDestination(&broken);
    FDispatcher.AddDestination(&FOther);
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    for (int i = 0; i < 10; ++i) {
        Settle();
        broken.EndOne();
    }
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("第1報"));
    EXPECT_THAT(Texts(FOther.Posts), ElementsAre("第1報"));
    EXPECT_THAT(broken.Posts, IsEmpty());
    EXPECT_THAT(
        FLines,
        ElementsAre("Give up: 第1報 20140413181612: Broken: try 1 failed inside Tobrel (stoll)"));
    const std::string log = FFolder.ErrorLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_THAT(log, HasSubstr("-TOptionsForm.PostTweet:Broken: not posted: 第1報\r\n"));
    EXPECT_EQ(FCounted, 1);

    // The save after the first post of the next bulletin fails.
    FPolicy.SetCountChanged([this] {
        if (++FCounted == 2)
            throw std::runtime_error("disk full");
    });
    FLines.clear();
    FDispatcher.PostBulletin({"第2報", "", RecordOf(Line(2))});
    for (int i = 0; i < 10; ++i) {
        Settle();
        broken.EndOne();
    }
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("第1報", "第2報"));
    EXPECT_THAT(Texts(FOther.Posts), ElementsAre("第1報", "第2報"));
    EXPECT_THAT(Texts(broken.Posts), ElementsAre("第2報"));
    EXPECT_THAT(FLines, ElementsAre("Give up: 第2報 20140413181612: X: try 1 failed inside "
                                    "Tobrel (disk full)"));
    EXPECT_THAT(FFolder.ErrorLog(),
                HasSubstr("X: may have been posted: check before posting it by hand: 第2報\r\n"));
    EXPECT_FALSE(FDispatcher.Busy());
}

// A post's step that fails inside Tobrel ends the post there, for good; it
// may have posted once a request of it went out.
TEST(GuardedPost, AStepThatFailsEndsThePostForGood) {
    struct TFailing : THttpsConversation {
        std::optional<THttpsStep> First() override {
            if (FailFirst)
                throw std::out_of_range("stoll");
            return THttpsStep{};
        }
        std::optional<THttpsStep> Next(const THttpsOutcome&) override {
            throw std::invalid_argument("bad id");
        }
        bool FailFirst = false;
    };
    for (const bool failFirst : {true, false}) {
        auto failing = std::make_shared<TFailing>();
        failing->FailFirst = failFirst;
        TGuardedPost post(failing, [] {
            TPostResult posted;
            posted.Ok = true;
            return posted;
        });
        const bool started = post.First().has_value();
        if (started) {
            EXPECT_FALSE(post.Next(THttpsOutcome{}).has_value());
        }
        const TPostResult result = post.Result();
        EXPECT_EQ(started, !failFirst);
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Refused);
        EXPECT_FALSE(IsPassingFailure(result));
        EXPECT_EQ(result.MayHavePosted, !failFirst);
        EXPECT_EQ(result.Message,
                  failFirst ? "a failure inside Tobrel: stoll" : "a failure inside Tobrel: bad id");
    }
}

TEST_F(Dispatcher, OtherClientErrorsAreFinal) {
    for (long status : {400L, 401L, 402L, 403L, 404L}) {
        FX.Script = {Failed(status)};
        FX.Posts.clear();
        FDispatcher.PostBulletin({"text", "", nullptr});
        Settle();
        EXPECT_FALSE(FDispatcher.Busy()) << status;
        EXPECT_EQ(FX.Posts.size(), 1u);
        EXPECT_THAT(FLines.back(), HasSubstr("Give up: 投稿: X: try 1 failed"));
    }
}

// A 429 is tried again a second after the reset (whole seconds on the Unix
// clock may put the reset's second a fraction ahead of ours), and given up
// when that is more than a minute away.
TEST_F(Dispatcher, RateLimitWaitsForTheResetUpToAMinute) {
    FX.Script = {Failed(429, FUnix + 30)};
    FDispatcher.PostBulletin({"a", "", RecordOf(Line(1))});
    RunFor(120s);
    ASSERT_EQ(FX.Posts.size(), 2u);
    EXPECT_EQ(SecondsBetween(FX.Times[0], FX.Times[1]), 31);
    EXPECT_THAT(FLines[0], HasSubstr("try 2 in 31 s"));

    // A reset further away than 60 s: given up at once.
    FX.Script = {Failed(429, FUnix + 61)};
    FDispatcher.PostBulletin({"b", "", RecordOf(Line(1, "20140413190000"))});
    Settle();
    EXPECT_FALSE(FDispatcher.Busy());
    EXPECT_THAT(FLines.back(), HasSubstr("Give up: 第1報 20140413190000: X: try 1 failed"));
    EXPECT_THAT(FLines.back(), HasSubstr("more than 60 s away"));
}

// While the destination's first post is under way, more bulletins queue up
// behind it; which of them go out once it ends.
TEST_F(Dispatcher, AQueuedBulletinGivesWayToANewerOneOfItsQuake) {
    TEew final3;
    final3.Number = 3;
    final3.Final = "1";
    TEew cancel3;
    cancel3.Number = 3;
    cancel3.Kind = "3";
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Queued; // text, record
        std::vector<std::string> Posted;                         // after the first
        std::vector<std::string> Skipped;
    };
    const std::vector<TCase> cases = {
        {"the older of one quake gives way",
         {{"2", Line(2)}, {"3", Line(3)}},
         {"3"},
         {"Skip: 第2報 20140413181612: X: 新しい報があります"}},
        {"another quake behind it does not count",
         {{"2", Line(2)}, {"B1", Line(1, "20140413190000")}},
         {"2", "B1"},
         {}},
        {"a final report is never dropped",
         {{"F3", final3.Line()}, {"4", Line(4)}},
         {"F3", "4"},
         {}},
        {"a cancellation is never dropped",
         {{"C3", cancel3.Line()}, {"4", Line(4)}},
         {"C3", "4"},
         {}},
        {"a strong-motion record of the same second is another quake",
         {{"2", Line(2)}, {"K1", Kmm("20140413181612", 1, "3.0")}},
         {"2", "K1"},
         {}},
        {"earlier earthquake information gives way to later",
         {{"I1", QuakeInfo("1", "0", "", "20140413225100")},
          {"I3", QuakeInfo("3", "0", "1", "20140413225500")}},
         {"I3"},
         {"Skip: 震度速報 20140413181612: X: 新しい報があります"}},
        {"information never drops a warning, nor a warning information",
         {{"2", Line(2)}, {"I1", QuakeInfo("1", "0", "", "20140413225200", "6-", "6-:220")}, {"3", Line(3)}},
         {"I1", "3"},
         {"Skip: 第2報 20140413181612: X: 新しい報があります"}},
        {"a tsunami report is never dropped",
         {{"T1", TsunamiInfo("3", "0", "20140413225300")},
          {"T2", TsunamiInfo("2", "0", "20140413225800")}},
         {"T1", "T2"},
         {}},
        {"a text without a record is never dropped",
         {{"手動", ""}, {"手動2", ""}},
         {"手動", "手動2"},
         {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        FToday += 31.0 / (24 * 60); // the policy has forgotten the last case's quakes
        FX.Posts.clear();
        FLines.clear();
        FX.Held = true;
        FDispatcher.PostBulletin({"1", "", RecordOf(Line(1, "20140413000000"))});
        for (const auto& [text, record] : test.Queued)
            FDispatcher.PostBulletin({text, "", RecordOf(record)});
        Settle();
        EXPECT_THAT(Texts(FX.Posts), ElementsAre("1"));
        FX.Held = false;
        Settle();
        std::vector<std::string> expected = {"1"};
        expected.insert(expected.end(), test.Posted.begin(), test.Posted.end());
        EXPECT_EQ(Texts(FX.Posts), expected);
        EXPECT_EQ(FLines, test.Skipped);
        EXPECT_FALSE(FDispatcher.Busy());
    }
}

TEST_F(Dispatcher, InformationTooLongForADestinationLosesAreasThere) {
    FDispatcher.AddDestination(&FOther);
    FX.MaxBytes = 60;
    TAreaList areas;
    areas.AddGroup("震度4：", {"福島県中通り", "福島県浜通り", "宮城県南部"});
    TBulletin bulletin{"ignored", "", RecordOf(QuakeInfo("3", "0", "1", "20140413225500"))};
    AppendFixed(bulletin.Pieces, "[");
    bulletin.Pieces.push_back({{}, std::make_shared<const TAreaList>(areas)});
    AppendFixed(bulletin.Pieces, "]");
    FDispatcher.PostBulletin(bulletin);
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("[震度4：福島県中通り ほか2地域]"));
    EXPECT_THAT(Texts(FOther.Posts), ElementsAre("[震度4：福島県中通り、福島県浜通り、宮城県南部]"));

    // A correction the send rules would not post goes only where the original went.
    TBulletin correction{"訂正", "", RecordOf(QuakeInfo("3", "1", "1", "20140413230000"))};
    correction.OnlyIfOriginalPosted = true;
    FDispatcher.PostBulletin(correction);
    TBulletin lonely{"取消", "",
                     RecordOf(QuakeInfo("3", "2", "1", "20140413230000", "5+", "5+:220", "0",
                                        "20140413190000"))};
    lonely.OnlyIfOriginalPosted = true;
    FDispatcher.PostBulletin(lonely);
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("[震度4：福島県中通り ほか2地域]", "訂正"));
    EXPECT_THAT(FLines, ElementsAre("Skip: 震源・震度に関する情報 第1報 20140413190000: "
                                    "元の情報を投稿していません"));
}

// An early warning's 対象地域の予想震度 is each account's own: the forecasts
// for its areas, nothing for an account without Areas.
TEST_F(Dispatcher, EachAccountNamesTheForecastsForItsOwnAreas) {
    FDispatcher.AddDestination(&FOther);
    FPolicy.SetRules([](const std::string& destination) {
        TAccountRules rules;
        if (destination == "Other")
            rules.Prefectures = {"神奈川県"};
        return rules;
    });
    const std::string line = Line(1) + ",,4:360/*3:361350";
    TBulletin bulletin{"予想", "", RecordOf(line)};
    AppendFixed(bulletin.Pieces, "予想 ");
    bulletin.Pieces.push_back(
        {{}, nullptr,
         std::make_shared<const std::vector<TAreaForecastEntry>>(
             ReadAreaForecasts("4:360/*3:361350"))});
    AppendFixed(bulletin.Pieces, "\r\n第1報");
    FDispatcher.PostBulletin(bulletin);
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("予想\r\n第1報"));
    EXPECT_THAT(Texts(FOther.Posts),
                ElementsAre("予想 神奈川県東部 震度4程度、神奈川県西部 震度3程度（推計）\r\n第1報"));
}

TEST_F(Dispatcher, AWaitingRetryGivesWayToANewerReportOfItsQuake) {
    FX.Script = {Failed(503)};
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    FDispatcher.PostBulletin({"別の地震", "", RecordOf(Line(1, "20140413190000"))});
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("第1報"));
    // The newer report does not wait for the retry's time.
    FDispatcher.PostBulletin({"第2報", "", RecordOf(Line(2))});
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("第1報", "別の地震", "第2報"));
    EXPECT_THAT(FLines, ElementsAre(
        "Retry: 第1報 20140413181612: X: try 1 failed (HTTP/1.1 503 X); try 2 in 2 s",
        "Skip: 第1報 20140413181612: X: 新しい報があります"));
}

TEST_F(Dispatcher, ADeadDestinationHoldsUpOnlyItsOwnQueueInOrder) {
    FSettings.ReplyChain = true;
    FDispatcher.AddDestination(&FOther);
    FOther.Held = true;
    for (int number = 1; number <= 3; ++number)
        FDispatcher.PostBulletin({"B" + std::to_string(number), "",
                                  RecordOf(Line(1, "2014041319000" + std::to_string(number)))});
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("B1", "B2", "B3"));
    EXPECT_THAT(Texts(FOther.Posts), ElementsAre("B1"));
    EXPECT_EQ(FCounted, 3);
    FOther.Held = false;
    Settle();
    EXPECT_THAT(Texts(FOther.Posts), ElementsAre("B1", "B2", "B3"));
    EXPECT_EQ(FCounted, 3);
}

TEST_F(Dispatcher, ABulletinThatReachesNoDestinationSaysSo) {
    FX.On = false;
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    EXPECT_THAT(FLines, ElementsAre("Skip: 第1報 20140413181612: 有効な投稿先がありません"));
    EXPECT_FALSE(FDispatcher.Busy());
}

TEST_F(Dispatcher, ADestinationThatTookTheBulletinIsNotPostedToAgain) {
    FSettings.ReplyChain = true;
    FDispatcher.AddDestination(&FOther);
    FOther.Script = {Failed(503)};
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    RunFor(60s);
    EXPECT_EQ(FX.Posts.size(), 1u);
    EXPECT_EQ(FOther.Posts.size(), 2u);
    EXPECT_EQ(FCounted, 1); // once, however many destinations took it

    // Each destination's chain goes on from its own last post.
    FDispatcher.PostBulletin({"第2報", "", RecordOf(Line(2))});
    Settle();
    EXPECT_EQ(FX.Posts.back().Reply.Parent.Id, "X1");
    EXPECT_EQ(FOther.Posts.back().Reply.Parent.Id, "Other2");
    EXPECT_EQ(FCounted, 2);
    // A strong-motion detection of the same second starts a chain of its own.
    FDispatcher.PostBulletin({"強震", "", RecordOf(Kmm("20140413181612", 1, "3.0"))});
    Settle();
    EXPECT_TRUE(FX.Posts.back().Reply.Empty());
}

TEST_F(Dispatcher, ASkippedBulletinLeavesOneLineAndNoPost) {
    FSettings.SignificantOnly = true;
    FDispatcher.PostBulletin({"第3報", "", RecordOf(Line(3))});
    Settle();
    FDispatcher.PostBulletin({"第4報", "", RecordOf(Line(4))});
    EXPECT_EQ(FX.Posts.size(), 1u);
    EXPECT_THAT(FLines, ElementsAre("Skip: 第4報 20140413181612: 変化なし"));
}

// A cancellation as the feed writes it: fields 1 to 7.
std::string CancellationLine(int number, const std::string& quake = "20140413181612") {
    return "3," + quake + "," + std::to_string(number) +
           ",1,20140413181702,20140413224802,20140413224902,,,,,,,,,,,,,,";
}

// A bulletin that waited more than 10 minutes since its line arrived is not
// posted, retries included; the cancellation of a quake a destination posted
// goes out there however late.
TEST_F(Dispatcher, ABulletinThatWaitedTooLongIsNotPostedExceptACancellationOfAPostedQuake) {
    using namespace std::chrono_literals;
    FDispatcher.AddDestination(&FOther);
    FDispatcher.PostBulletin({"9分", "", RecordOf(Line(1, "20140413000001")), FNow - 9min});
    FDispatcher.PostBulletin({"11分", "", RecordOf(Line(1, "20140413000002")), FNow - 11min});
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("9分"));
    EXPECT_THAT(FLines, ElementsAre("Skip: 第1報 20140413000002: X: 古い報です（受信から 11 分）",
                                    "Skip: 第1報 20140413000002: Other: 古い報です（受信から 11 分）"));
    EXPECT_EQ(FPolicy.Reserved(), 0);

    // A retry that comes due past the limit is not made.
    FLines.clear();
    FX.Script = {Failed(503)};
    FDispatcher.PostBulletin(
        {"再試行", "", RecordOf(Line(1, "20140413000003")), FNow - 9min - 59s});
    RunFor(10s);
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("9分", "再試行"));
    EXPECT_THAT(FLines.back(), HasSubstr("X: 古い報です（受信から 10 分）"));

    // The cancellation of a quake posted on X only: X takes it late, Other does not.
    FOther.Script = {Failed(400)};
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1, "20140413000004"))});
    Settle();
    FDispatcher.PostBulletin(
        {"取消", "", RecordOf(CancellationLine(2, "20140413000004")), FNow - 15min});
    Settle();
    EXPECT_EQ(Texts(FX.Posts).back(), "取消");
    EXPECT_NE(Texts(FOther.Posts).back(), "取消");
    EXPECT_EQ(FLines.back(), "Skip: 第2報 20140413000004: Other: 古い報です（受信から 15 分）");
}

// A post that replied and was refused is made once more at once, standing
// alone, unless the refusal says nothing of the post it replied to.
TEST_F(Dispatcher, ARefusedReplyIsPostedAgainAtOnceWithoutIt) {
    FSettings.ReplyChain = true;
    struct TCase {
        long Status;
        bool Again;
        std::optional<bool> Gone = std::nullopt; // what the destination says of it
    };
    const TCase cases[] = {{400, true},        {403, true},        {404, true},
                           {422, true},        {401, false},       {429, false},
                           {503, false},       {404, false, false}, {403, false, false},
                           {400, true, true}};
    int quake = 0;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Status);
        const std::string id = "2014041300000" + std::to_string(++quake);
        FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1, id))});
        Settle();
        FX.Posts.clear();
        FLines.clear();
        FX.Script = {Failed(test.Status)};
        FX.Script[0].ReplyGone = test.Gone;
        FDispatcher.PostBulletin({"第2報", "", RecordOf(Line(2, id))});
        Settle();
        ASSERT_FALSE(FX.Posts.empty());
        EXPECT_FALSE(FX.Posts[0].Reply.Empty());
        EXPECT_EQ(FX.Posts.size(), test.Again ? 2u : 1u);
        if (!test.Again) {
            RunFor(10s); // a passing failure's retries, out of the next case's way
            FX.Script.clear();
            continue;
        }
        EXPECT_TRUE(FX.Posts[1].Reply.Empty());
        EXPECT_THAT(FLines[0], HasSubstr("X: the reply was refused (HTTP/1.1 " +
                                         std::to_string(test.Status) +
                                         " X); posted again at once without it"));
        // The chain goes on from the post that stood alone.
        FDispatcher.PostBulletin({"第3報", "", RecordOf(Line(3, id))});
        Settle();
        EXPECT_EQ(FX.Posts.back().Reply.Parent.Id, "X2");
        EXPECT_EQ(FX.Posts.back().Reply.Root.Id, "X2");
    }
}

// A try whose post may have been made makes the next try look first; every
// try of a bulletin keeps the time its first try began.
TEST_F(Dispatcher, ATryThatMayHavePostedMakesTheNextOneLookFirst) {
    TPostResult silent = Failed(0);
    silent.MayHavePosted = true;
    FX.Script = {Failed(503), silent, Failed(502)};
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    RunFor(60s);
    ASSERT_EQ(FX.Posts.size(), 3u);
    EXPECT_FALSE(FX.Posts[0].LookFirst);
    EXPECT_FALSE(FX.Posts[1].LookFirst); // a scripted 503 that did not post
    EXPECT_TRUE(FX.Posts[2].LookFirst);
    EXPECT_NE(FX.Posts[0].FirstTry, std::chrono::system_clock::time_point{});
    EXPECT_EQ(FX.Posts[2].FirstTry, FX.Posts[0].FirstTry);
    // Given up after a try that may have posted: a person must look first.
    EXPECT_THAT(FFolder.ErrorLog(), HasSubstr("X: may have been posted: check before posting it by hand: 第1報"));
}

// Discord and Telegram can neither look for a post nor tell a repeat: a try
// that may have posted is given up for a person to check, while a failure
// that posted nothing is tried again as anywhere.
TEST_F(Dispatcher, ADestinationThatCannotTellARepeatGivesUpATryThatMayHavePosted) {
    FX.Safe = false;
    TPostResult silent = Failed(0);
    silent.MayHavePosted = true;
    FX.Script = {silent};
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    RunFor(30s);
    EXPECT_EQ(FX.Posts.size(), 1u);
    EXPECT_THAT(FLines, ElementsAre("Give up: 第1報 20140413181612: X: try 1 failed (Connection "
                                    "refused); the post may be there and X cannot tell a repeat, "
                                    "so it is not tried again"));
    EXPECT_THAT(FFolder.ErrorLog(), HasSubstr("X: may have been posted: check before posting it by hand: 第1報"));

    const std::string quake = NextQuake();
    FX.Script = {Failed(429), Failed(503)};
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1, quake))});
    RunFor(30s);
    EXPECT_EQ(FX.Posts.size(), 3u);
}

// What a destination says of itself: a picture's shorter limit (Telegram's
// caption), a chain without ReplyChain (Discord's forum thread), and what the
// webhook passes on (the record, its fields, when its data arrived).
TEST_F(Dispatcher, EachDestinationGetsTheBulletinAsItTakesIt) {
    FDispatcher.AddDestination(&FOther);
    FX.MaxBytesWithPicture = 60;
    FX.Always = true;
    TAreaList areas;
    areas.AddGroup("震度4：", {"福島県中通り", "福島県浜通り", "宮城県南部"});
    TBulletin bulletin{"ignored", "Img1.png", RecordOf(QuakeInfo("3", "0", "1", "20140413225500"))};
    AppendFixed(bulletin.Pieces, "[");
    bulletin.Pieces.push_back({{}, std::make_shared<const TAreaList>(areas)});
    AppendFixed(bulletin.Pieces, "]");
    bulletin.Fields = {{"震央地名", "福島県沖"}};
    bulletin.Received = FNow - 5s;
    FDispatcher.PostBulletin(bulletin);
    Settle();
    TBulletin plain = bulletin;
    plain.ImageFile.clear();
    plain.Record = RecordOf(QuakeInfo("3", "0", "2", "20140413230000"));
    FDispatcher.PostBulletin(plain);
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("[震度4：福島県中通り ほか2地域]",
                                             "[震度4：福島県中通り、福島県浜通り、宮城県南部]"));
    EXPECT_EQ(FX.Posts[1].Reply.Parent.Id, "X1");
    EXPECT_TRUE(FOther.Posts[1].Reply.Empty());
    EXPECT_EQ(FX.Posts[0].Record, bulletin.Record);
    EXPECT_EQ(FX.Posts[0].Fields, bulletin.Fields);
    const auto sinceArrival = std::chrono::system_clock::now() - FX.Posts[0].Arrived;
    EXPECT_GE(sinceArrival, 4s);
    EXPECT_LE(sinceArrival, 7s);
}

// The posting timer: every few milliseconds while a try runs, at the next
// retry's time while one waits, not at all while nothing does.
TEST_F(Dispatcher, ThePumpIsNeededOnlyWhileSomethingRunsOrComesDue) {
    EXPECT_EQ(FDispatcher.NextPumpIn(), std::nullopt);
    FX.Held = true;
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    EXPECT_EQ(FDispatcher.NextPumpIn(), TBulletinDispatcher::TransferPace);
    FX.Held = false;
    FX.Script = {Failed(503)};
    FX.EndOne();
    Settle();
    EXPECT_EQ(FDispatcher.NextPumpIn(), std::chrono::milliseconds(2000));
    FNow += 1500ms;
    EXPECT_EQ(FDispatcher.NextPumpIn(), std::chrono::milliseconds(500));
    FNow += 1s;
    EXPECT_EQ(FDispatcher.NextPumpIn(), std::chrono::milliseconds(0));
    Settle();
    EXPECT_EQ(FDispatcher.NextPumpIn(), std::nullopt);
}

// At the end a try under way gets the grace to finish; what is still under
// way then "may have been posted", what never started was "not posted".
TEST_F(Dispatcher, AtTheEndTriesUnderWayGetAGraceAndAreToldApartFromThoseNeverStarted) {
    FDispatcher.AddDestination(&FOther);
    FX.Held = true;
    FOther.Held = true;
    FDispatcher.PostBulletin({"送信中", "", RecordOf(Line(1))});
    FDispatcher.PostBulletin({"待機中", "", RecordOf(Line(1, "20140413190000"))});
    Settle();
    const auto started = std::chrono::steady_clock::now();
    FDispatcher.Finish(300ms);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 2s);
    const std::string log = FFolder.ErrorLog();
    EXPECT_THAT(log, HasSubstr("X: may have been posted: check before posting it by hand: 送信中\r\n"));
    EXPECT_THAT(log, HasSubstr("Other: may have been posted: check before posting it by hand: 送信中\r\n"));
    EXPECT_THAT(log, HasSubstr("X: not posted: 待機中\r\n"));
    EXPECT_THAT(log, HasSubstr("Other: not posted: 待機中\r\n"));
    EXPECT_FALSE(FDispatcher.Busy());

    // Nothing under way: no wait at all.
    TBulletinDispatcher idle(FPolicy);
    const auto idleStart = std::chrono::steady_clock::now();
    idle.Finish(3s);
    EXPECT_LT(std::chrono::steady_clock::now() - idleStart, 100ms);
}

TEST_F(Dispatcher, ABulletinGivenUpOrDroppedEverywhereFreesItsSlotOfTheDailyLimit) {
    FSettings.DailyLimit = 2;
    FX.Script = {Failed(400)};
    FDispatcher.PostBulletin({"A", "", RecordOf(Line(1, "20140413000001"))});
    Settle();
    EXPECT_EQ(FPolicy.Reserved(), 0);
    // Two bulletins under way hold both slots: a third has none.
    FX.Held = true;
    FDispatcher.PostBulletin({"B", "", RecordOf(Line(1, "20140413000002"))});
    FDispatcher.PostBulletin({"C1", "", RecordOf(Line(1, "20140413000003"))});
    FDispatcher.PostBulletin({"D", "", RecordOf(Line(1, "20140413000004"))});
    EXPECT_EQ(FLines.back(), "Skip: 第1報 20140413000004: 1日の投稿上限 (2)");
    // A newer report of C takes the place of the queued one: still one slot each.
    FSettings.DailyLimit = 3;
    FDispatcher.PostBulletin({"C2", "", RecordOf(Line(2, "20140413000003"))});
    EXPECT_EQ(FPolicy.Reserved(), 3);
    FX.Held = false;
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("A", "B", "C2"));
    EXPECT_EQ(FPolicy.Reserved(), 0);
    EXPECT_EQ(FCounted, 2);
}

TEST_F(Dispatcher, ADestinationThatMissedAReportStillGetsTheNextUnchangedOne) {
    FSettings.SignificantOnly = true;
    FDispatcher.AddDestination(&FOther);
    FOther.Script = {Failed(400)};
    FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1))});
    Settle();
    FDispatcher.PostBulletin({"第2報", "", RecordOf(Line(2))});
    Settle();
    EXPECT_THAT(Texts(FX.Posts), ElementsAre("第1報"));
    EXPECT_THAT(Texts(FOther.Posts), ElementsAre("第1報", "第2報"));
    EXPECT_EQ(FLines.back(), "Skip: 第2報 20140413181612: X: 変化なし");
    EXPECT_EQ(FCounted, 2);
}

} // namespace
} // namespace tobrel::test

namespace tobrel::test {
namespace {

TEew Changed(int number, const std::string& magnitude) {
    TEew eew;
    eew.Number = number;
    eew.Magnitude = magnitude;
    return eew;
}

// With "変化のあった報だけ", report 3 repeats report 2: whatever order the
// posts meet it in, each destination posts 1 and the change once, and a
// report that is no change when its turn comes frees its daily slot.
TEST_F(Dispatcher, AReportThatRepeatsOneStillUnderWayIsPostedOnceItsTurnShowsIt) {
    FSettings.SignificantOnly = true;
    FDispatcher.AddDestination(&FOther);
    struct TCase {
        const char* Name;
        bool FirstEnded;   // report 1 was posted before 2 came
        bool SecondFails;  // report 2 is refused (400) on X
        std::vector<std::string> XPosts;
        std::vector<std::string> Lines;
        int Counted;
    };
    const TCase cases[] = {
        {"3 comes while 2 is in flight", true, false, {"1", "2"},
         {"Skip: 第3報 Q: X: 変化なし", "Skip: 第3報 Q: Other: 変化なし"}, 2},
        {"2 and 3 wait behind 1", false, false, {"1", "3"},
         {"Skip: 第2報 Q: X: 新しい報があります", "Skip: 第2報 Q: Other: 新しい報があります"}, 2},
        {"2 fails on X while 3 waits", true, true, {"1", "2", "3"},
         {"Give up: 第2報 Q: X: try 1 failed (HTTP/1.1 400 X)", "Skip: 第3報 Q: Other: 変化なし"},
         3},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string id = NextQuake();
        auto line = [&](int number, const char* magnitude) {
            TEew eew = Changed(number, magnitude);
            eew.Quake = id;
            return eew.Line();
        };
        const int counted = FCounted;
        FX.Held = FOther.Held = !test.FirstEnded;
        FDispatcher.PostBulletin({"1", "", RecordOf(line(1, "5.1"))});
        Settle();
        FX.Held = FOther.Held = true;
        if (test.SecondFails)
            FX.Script = {Failed(400)};
        FDispatcher.PostBulletin({"2", "", RecordOf(line(2, "6.0"))});
        Settle();
        FDispatcher.PostBulletin({"3", "", RecordOf(line(3, "6.0"))});
        EXPECT_EQ(FPolicy.Reserved(), test.FirstEnded ? 2 : 3);
        FX.Held = FOther.Held = false;
        Settle();
        EXPECT_EQ(Texts(FX.Posts), test.XPosts);
        EXPECT_EQ(Texts(FOther.Posts), (std::vector<std::string>{"1", test.FirstEnded ? "2" : "3"}));
        std::vector<std::string> lines;
        for (std::string text : FLines)
            lines.push_back(text.replace(text.find(id), id.size(), "Q"));
        EXPECT_EQ(lines, test.Lines);
        EXPECT_EQ(FCounted - counted, test.Counted);
        EXPECT_EQ(FPolicy.Reserved(), 0);
        EXPECT_FALSE(FDispatcher.Busy());
    }
}

// A cancellation that the send conditions let through only because its
// warning went out (the composer marks it so), with the daily limit at its
// last slot: it goes where the warning is, or may be, after it.
TEST_F(Dispatcher, ACancellationFollowsItsWarningWhereverTheWarningStands) {
    TPostResult silent = Failed(0);
    silent.MayHavePosted = true;
    struct TCase {
        const char* Name;
        std::deque<TPostResult> WarningAnswers; // on Other
        bool WarningEndsFirst;                  // before the cancellation comes
        std::vector<std::string> OtherPosts;
        std::string Line; // about the cancellation on Other; empty: none
    };
    const std::vector<TCase> cases = {
        {"in flight", {}, false, {"警報", "取消"}, ""},
        {"in flight, then failed", {Failed(400)}, false, {"警報"},
         "Skip: 第2報 Q: Other: 元の情報を投稿していません"},
        {"posted", {}, true, {"警報", "取消"}, ""},
        {"may have been posted", {silent, silent, silent}, true, {"警報", "警報", "警報", "取消"},
         ""},
        {"failed", {Failed(400)}, true, {"警報"},
         "Skip: 第2報 Q: Other: 元の情報を投稿していません"},
    };
    FDispatcher.AddDestination(&FOther);
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string id = NextQuake();
        FSettings.DailyLimit = FPolicy.TodayCount() + 1; // the warning takes the last slot
        FOther.Script = test.WarningAnswers;
        FX.Held = FOther.Held = !test.WarningEndsFirst;
        FDispatcher.PostBulletin({"警報", "", RecordOf(Line(1, id))});
        RunFor(10s);
        TBulletin cancellation{"取消", "", RecordOf(CancellationLine(2, id))};
        cancellation.OnlyIfOriginalPosted = true;
        FDispatcher.PostBulletin(cancellation);
        FX.Held = FOther.Held = false;
        RunFor(10s);
        EXPECT_THAT(Texts(FX.Posts), ElementsAre("警報", "取消"));
        EXPECT_EQ(Texts(FOther.Posts), test.OtherPosts);
        std::vector<std::string> about;
        for (std::string text : FLines)
            if (text.find("第2報") != std::string::npos)
                about.push_back(text.replace(text.find(id), id.size(), "Q"));
        EXPECT_EQ(about, test.Line.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{test.Line});
        EXPECT_FALSE(FDispatcher.Busy());
    }
    // A cancellation of a quake that went nowhere goes nowhere.
    FSettings.DailyLimit = FPolicy.TodayCount();
    TBulletin lonely{"取消", "", RecordOf(CancellationLine(2, "20140413190000"))};
    lonely.OnlyIfOriginalPosted = true;
    FDispatcher.PostBulletin(lonely);
    EXPECT_EQ(FLines.back(), "Skip: 第2報 20140413190000: 元の情報を投稿していません");
}

// A retry whose earlier try may have posted, overtaken by a newer report:
// where the destination can look, it looks (a post found joins the chain);
// where it cannot, a person is told to look.
TEST_F(Dispatcher, ARetryThatMayHavePostedIsNeverDroppedUnseenWhenANewerReportComes) {
    FSettings.ReplyChain = true;
    TPostResult silent = Failed(0);
    silent.MayHavePosted = true;
    TPostResult found;
    found.Ok = true;
    found.Post.Id = "found";
    struct TCase {
        const char* Name;
        bool Looks;
        std::deque<TPostResult> Answers; // the first try's, then the look's
        std::string Line;
        std::string NewerRepliesTo;
        int Counted;
    };
    const std::vector<TCase> cases = {
        {"found", true, {silent, found}, "Retry: 第1報 Q: X: the post of an earlier try is there",
         "found", 2},
        {"not found", true, {silent}, "Skip: 第1報 Q: X: 新しい報があります", "", 1},
        {"the look fails", true, {silent, Failed(503)},
         "Give up: 第1報 Q: X: a newer report came and the look for the post of an earlier try "
         "failed (HTTP/1.1 503 X)",
         "", 1},
        {"cannot look", false, {silent},
         "Give up: 第1報 Q: X: a newer report came after a try that may have posted", "", 1},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string id = NextQuake();
        const int counted = FCounted;
        FX.Looks = test.Looks;
        FX.Script = test.Answers;
        FDispatcher.PostBulletin({"第1報", "", RecordOf(Line(1, id))});
        Settle();
        FDispatcher.PostBulletin({"第2報", "", RecordOf(Line(2, id))});
        Settle();
        ASSERT_FALSE(FLines.empty());
        std::string last = FLines.back();
        for (const std::string& text : FLines)
            if (text.find("第1報") != std::string::npos && text.find("try 1 failed") == std::string::npos &&
                text.find("only looking") == std::string::npos)
                last = text;
        EXPECT_EQ(last.replace(last.find(id), id.size(), "Q"), test.Line);
        ASSERT_FALSE(FX.Posts.empty());
        EXPECT_EQ(FX.Posts.back().Text, "第2報");
        EXPECT_EQ(FX.Posts.back().Reply.Parent.Id, test.NewerRepliesTo);
        EXPECT_EQ(FCounted - counted, test.Counted);
        EXPECT_EQ(FFolder.ErrorLog().find("X: may have been posted: check before posting it by "
                                          "hand: 第1報") != std::string::npos,
                  test.Line.starts_with("Give up"));
        EXPECT_FALSE(FDispatcher.Busy());
    }
}

// A correction or cancellation of information goes only where the original
// of its kind is, or may be, when its turn comes.
TEST_F(Dispatcher, InformationCorrectionsGoOnlyWhereTheirOriginalIs) {
    FDispatcher.AddDestination(&FOther);
    struct TCase {
        const char* Name;
        std::deque<TPostResult> OriginalOnOther;
        bool OriginalEndsFirst;
        bool OnOther; // the correction reaches Other
    };
    TPostResult silent = Failed(0);
    silent.MayHavePosted = true;
    const std::vector<TCase> cases = {
        {"posted", {}, true, true},
        {"failed", {Failed(400)}, true, false},
        {"in flight, then failed", {Failed(400)}, false, false},
        {"in flight, then posted", {}, false, true},
        {"may have been posted", {silent, silent, silent}, true, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string id = NextQuake();
        FOther.Script = test.OriginalOnOther;
        FX.Held = FOther.Held = !test.OriginalEndsFirst;
        FDispatcher.PostBulletin(
            {"原", "",
             RecordOf(QuakeInfo("3", "0", "1", "20140413225500", "5+", "5+:220", "0", id))});
        RunFor(10s);
        // A correction the rules post by themselves, and a cancellation.
        FDispatcher.PostBulletin(
            {"訂正", "",
             RecordOf(QuakeInfo("3", "1", "1", "20140413230000", "5+", "5+:220", "0", id))});
        TBulletin cancellation{
            "取消", "",
            RecordOf(QuakeInfo("3", "2", "1", "20140413230500", "5+", "5+:220", "0", id))};
        cancellation.OnlyIfOriginalPosted = true;
        FDispatcher.PostBulletin(cancellation);
        FX.Held = FOther.Held = false;
        RunFor(10s);
        EXPECT_THAT(Texts(FX.Posts), ElementsAre("原", "訂正", "取消"));
        const std::vector<std::string> other = Texts(FOther.Posts);
        EXPECT_EQ(std::count(other.begin(), other.end(), "訂正"), test.OnOther ? 1 : 0);
        EXPECT_EQ(std::count(other.begin(), other.end(), "取消"), test.OnOther ? 1 : 0);
    }
    // A cancellation of 震源に関する情報 does not pass where only a 震度速報 went.
    FLines.clear();
    FDispatcher.PostBulletin({"速報", "",
                              RecordOf(QuakeInfo("1", "0", "", "20140413225100", "5+", "5+:220",
                                                 "0", "20140413190000"))});
    Settle();
    TBulletin other{
        "取消", "",
        RecordOf(QuakeInfo("2", "2", "", "20140413230000", "5+", "5+:220", "0", "20140413190000"))};
    other.OnlyIfOriginalPosted = true;
    FDispatcher.PostBulletin(other);
    EXPECT_EQ(FLines.back(), "Skip: 震源に関する情報 20140413190000: 元の情報を投稿していません");
}

} // namespace
} // namespace tobrel::test
