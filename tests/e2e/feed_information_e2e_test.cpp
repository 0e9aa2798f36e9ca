// After the warning through the real programs: tobrel-feed replays the
// shipped recording of a real sequence (two warnings, 震度速報, a tsunami
// advisory, 震源・震度情報 and the advisory's lifting) into the real tobrel,
// which posts each to X, Misskey, Mastodon and Bluesky on the test service,
// with the feed's picture, every post after the first a reply in the
// warning's chain; and JMA's published telegrams, replayed the same way,
// post what JMA means. Its settings have no further accounts and no rules: a
// file from before accounts had rules posts as it always did.
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "e2e_harness.h"
#include "feed_replay.h"
#include "feed_samples.h"
#include "feed_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

class FeedInformationEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    FeedInformationEndToEnd()
        : FMisskey(FE2e.Service()), FMastodon(FE2e.Service()), FBluesky(FE2e.Service()) {}

    std::string FeedLog() const { return ReplayLog(FE2e); }

    // tobrel-feed replaying file with the settings of its own at config,
    // then Tobrel once the feed waits for it.
    std::unique_ptr<TChildProcess> StartReplayAndTobrel(const std::string& config,
                                                        const std::string& file) {
        auto feed = StartReplay(FE2e, config, file);
        EXPECT_TRUE(feed) << FeedLog();
        FProgram = FE2e.StartProgram();
        EXPECT_TRUE(FE2e.WaitReady(30s));
        return feed;
    }

    // Misskey, Mastodon and Bluesky each hold count posts, every one after
    // the first a reply in the first one's chain.
    void ExpectOneChain(std::size_t count) {
        const auto notes = FMisskey.Notes();
        const auto statuses = FMastodon.Statuses();
        const auto posts = FBluesky.Posts();
        ASSERT_EQ(notes.size(), count);
        ASSERT_EQ(statuses.size(), count);
        ASSERT_EQ(posts.size(), count);
        for (std::size_t i = 1; i < count; ++i) {
            SCOPED_TRACE("post " + std::to_string(i + 1));
            EXPECT_EQ(notes[i]["replyId"], notes[i - 1]["id"]);
            EXPECT_EQ(statuses[i]["in_reply_to_id"], statuses[i - 1]["id"]);
            EXPECT_EQ(posts[i]["record"]["reply"]["root"]["uri"], posts[0]["uri"]);
            EXPECT_EQ(posts[i]["record"]["reply"]["parent"]["uri"], posts[i - 1]["uri"]);
        }
    }

    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
    TMastodonStandIn FMastodon;
    TBlueskyStandIn FBluesky;
    std::unique_ptr<TChildProcess> FProgram;
};

TEST_F(FeedInformationEndToEnd, TheReplayedSequenceIsOneChainWithItsPicturesEverywhere) {
    FE2e.WriteSettings();
    FE2e.WriteSetting("Posting", "ReplyChain", "1");
    FE2e.WriteFurtherDestinations(FMisskey, FMastodon, FBluesky);
    auto feed = StartReplayAndTobrel(SendaiFeedSettings(FE2e), ShippedSequence());

    constexpr std::size_t Posts = 6;
    ASSERT_TRUE(PumpUntil(
        [&] { return FE2e.EveryDestinationHolds(FMisskey, FMastodon, FBluesky, Posts); }, 90s))
        << FeedLog();
    PumpUntil([] { return false; }, 1s); // nothing more comes
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0) << FeedLog();
    for (const auto& request : FE2e.Service().Requests())
        EXPECT_EQ(request.Problem, "") << request.Path;

    const auto xPosts = FE2e.Posts();
    ASSERT_EQ(xPosts.size(), Posts);
    const char* starts[Posts] = {"[緊急地震速報]", "[緊急地震速報]", "【震度速報】",
                                 "【津波注意報】", "【震源・震度に関する情報】",
                                 "【津波警報・注意報の解除】"};
    std::set<std::string> pictures;
    for (std::size_t i = 0; i < Posts; ++i) {
        SCOPED_TRACE("X post " + std::to_string(i + 1));
        const std::string status = xPosts[i].Field("status");
        EXPECT_EQ(status.rfind(starts[i], 0), 0u) << status;
        const std::string picture = xPosts[i].Field("media[]");
        EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
        pictures.insert(picture);
        EXPECT_EQ(xPosts[i].Field("in_reply_to_status_id").empty(), i == 0);
    }
    EXPECT_EQ(pictures.size(), Posts) << "a picture of its own for each";

    ExpectOneChain(Posts);
    const auto notes = FMisskey.Notes();
    const auto statuses = FMastodon.Statuses();
    const auto posts = FBluesky.Posts();
    for (std::size_t i = 0; i < notes.size() && i < statuses.size() && i < posts.size(); ++i) {
        SCOPED_TRACE("post " + std::to_string(i + 1));
        EXPECT_EQ(notes[i]["fileIds"].size(), 1u);
        EXPECT_EQ(statuses[i]["media_ids"].size(), 1u);
        EXPECT_EQ(posts[i]["record"]["embed"]["images"].size(), 1u);
    }
    FProgram->Signal(SIGTERM);
    EXPECT_EQ(FProgram->WaitExit(30s).value_or(-1), 0);
}

// The tsunami of 11 March 2011 from the shipped recording: the 大津波警報,
// the observations on the coast (釜石 3.2m 重要) and offshore, and the
// lifting two days later are one chain on every destination; the tide times,
// not ticked, stay out.
TEST_F(FeedInformationEndToEnd, ATsunamiWarningItsObservationsAndItsLiftingAreOneChain) {
    FE2e.WriteSettings();
    FE2e.WriteSetting("Posting", "ReplyChain", "1");
    FE2e.WriteFurtherDestinations(FMisskey, FMastodon, FBluesky);
    auto feed = StartReplayAndTobrel(SendaiFeedSettings(FE2e),
                                     std::string(TOBREL_FEED_SAMPLES) + "/dmdata-tohoku-2011.jsonl");

    constexpr std::size_t Posts = 4;
    ASSERT_TRUE(PumpUntil(
        [&] { return FE2e.EveryDestinationHolds(FMisskey, FMastodon, FBluesky, Posts); }, 90s))
        << FeedLog();
    PumpUntil([] { return false; }, 1s); // nothing more comes
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0) << FeedLog();
    for (const auto& request : FE2e.Service().Requests())
        EXPECT_EQ(request.Problem, "") << request.Path;

    const auto xPosts = FE2e.Posts();
    ASSERT_EQ(xPosts.size(), Posts);
    const char* starts[Posts] = {
        "【大津波警報】",
        "【津波観測に関する情報】第2報\r\n11日14時46分頃 三陸沖 M7.9\r\n"
        "釜石：最大波 3.2m 上昇中 14:58 重要、第1波 14:46 引き\r\n",
        "【沖合の津波観測に関する情報】第1報\r\n11日14時46分頃 三陸沖 M7.9\r\n"
        "青森八戸沖：最大波 1.2m 上昇中 15:12、第1波 15:06 押し\r\n"
        "青森県太平洋沿岸：既に到達と推定 3m 重要",
        "【津波警報・注意報の解除】"};
    for (std::size_t i = 0; i < Posts; ++i) {
        SCOPED_TRACE("X post " + std::to_string(i + 1));
        const std::string status = xPosts[i].Field("status");
        EXPECT_EQ(status.rfind(starts[i], 0), 0u) << status;
        EXPECT_EQ(xPosts[i].Field("in_reply_to_status_id").empty(), i == 0);
    }
    ExpectOneChain(Posts);
    // The observations carry the feed's picture, described by their own template.
    const auto skeets = FBluesky.Posts();
    for (std::size_t i : {1, 2}) {
        SCOPED_TRACE("post " + std::to_string(i + 1));
        EXPECT_EQ(xPosts[i].Field("media[]").substr(0, 8), "\x89PNG\r\n\x1a\n");
        ASSERT_EQ(skeets.at(i)["record"]["embed"]["images"].size(), 1u);
        const std::string alt = skeets[i]["record"]["embed"]["images"][0]["alt"];
        EXPECT_EQ(alt.rfind(i == 1 ? "【津波観測に関する情報】第2報の地図。11日14時46分頃 三陸沖 M7.9。"
                                   : "【沖合の津波観測に関する情報】第1報の地図。",
                            0),
                  0u)
            << alt;
    }
    FProgram->Signal(SIGTERM);
    EXPECT_EQ(FProgram->WaitExit(30s).value_or(-1), 0);
}

// One of each other kind from the shipped recording, each one post with its
// default template: long-period ground motion, a distant quake by its own
// name, and the Nankai Trough information, the 解説情報 in the 臨時情報's chain.
TEST_F(FeedInformationEndToEnd, LongPeriodADistantQuakeAndTheNankaiTroughPostByDefault) {
    FE2e.WriteSettings();
    FE2e.WriteSetting("Posting", "ReplyChain", "1");
    auto feed = StartReplayAndTobrel(
        SendaiFeedSettings(FE2e), std::string(TOBREL_FEED_SAMPLES) + "/dmdata-later-2020-2024.jsonl");
    const std::vector<std::string> starts = {
        "【長周期地震動に関する観測情報】第1報\r\n21日13時30分頃 宮城県沖 深さ50km M6.5 "
        "最大震度5弱\r\n最大長周期地震動階級3\r\n階級3：宮城県北部\r\n",
        "【遠地地震に関する情報】第1報\r\n",
        "【南海トラフ地震臨時情報（巨大地震注意）】19:15:00発表\r\n本日１６時４３分頃に",
        "【南海トラフ地震関連解説情報】17:00:00発表\r\n"};
    ASSERT_TRUE(PumpUntil([&] { return FE2e.Posts().size() >= starts.size(); }, 90s))
        << FeedLog();
    PumpUntil([] { return false; }, 1s); // nothing more comes
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0) << FeedLog();
    const auto posts = FE2e.Posts();
    ASSERT_EQ(posts.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::string status = posts[i].Field("status");
        EXPECT_EQ(status.rfind(starts[i], 0), 0u) << "post " << i + 1 << ": " << status;
    }
    EXPECT_TRUE(posts[2].Field("in_reply_to_status_id").empty());
    EXPECT_FALSE(posts[3].Field("in_reply_to_status_id").empty());
    FProgram->Signal(SIGTERM);
    EXPECT_EQ(FProgram->WaitExit(30s).value_or(-1), 0);
}

// JMA's telegrams (tests/jma/fixtures) as DM-D.S.S delivers them, one a
// second, as a replay file: data messages of the given head type, gzip and Base64.
std::string ReplayOf(const std::vector<std::pair<std::string, std::string>>& telegrams) {
    std::string replay;
    int second = 0;
    for (const auto& [type, fixture] : telegrams) {
        json message =
            json::parse(DmdataData(FixtureText(fixture),
                                   "gzip", "base64", type));
        const std::string at = "2024-01-01T07:10:" + std::string(second < 10 ? "0" : "") +
                               std::to_string(second) + ".000Z";
        message["head"]["time"] = at;
        message["passing"][0]["time"] = at;
        ++second;
        replay += message.dump() + "\n";
    }
    return replay;
}

// JMA's published telegrams, real-shaped, through tobrel-feed into tobrel as
// DM-D.S.S delivers them: each post says what JMA means. A warning carried
// by a 予報 is a warning; an assumed hypocentre and Ｍ不明 post 不明, never a
// lone "M" or "km", and no epicentre; the information's origin time has no
// made-up seconds; 「津波の情報」 is about tsunamis only; a quake abroad names
// its detailed place; 0.2 m is 「0.2m未満」; an area lowered from an advisory
// stands under 若干の海面変動.
TEST_F(FeedInformationEndToEnd, JmasTelegramsPostWhatJmaMeans) {
    FE2e.WriteSettings();
    FE2e.WriteSetting("Contents", "QuakeInfoBody",
                      "[【],情報の種類,[】],<改行>,[発生 ],地震発生時刻,<改行>,震央地名,<全角空白>,"
                      "詳細震央地名,<改行>,津波の情報,<改行>,その他の付加文");
    FE2e.WriteSetting("Contents", "TsunamiInfoBody",
                      "[【],津波情報の種類,[】],<改行>,[発生 ],地震発生時刻,<改行>,津波の地域");
    const std::string config = FE2e.File("feed-by-hand.ini");
    WriteWholeFile(config, "[Location]\r\nAreaCode=390\r\n");
    const std::string replay = FE2e.File("jma.jsonl");
    WriteWholeFile(replay, ReplayOf({{"VXSE44", "vxse44-2018-iburi.json"},
                                     {"VXSE45", "vxse45-assumed-hypocentre.json"},
                                     {"VXSE51", "vxse51-2021-fukushima.json"},
                                     {"VXSE53", "vxse53-2021-fukushima.json"},
                                     {"VXSE53", "vxse53-2021-abroad.json"},
                                     {"VTSE41", "vtse41-2021-advisory.json"},
                                     {"VTSE41", "vtse41-2021-lowered.json"}}));
    auto feed = StartReplayAndTobrel(config, replay);

    const std::vector<std::string> expected = {
        // The first line of a warning carries the time of composing.
        "第26報(終)　4地域に警報\r\n発生：03:07:59\r\n"
        "震源：胆振地方中東部　42.70N 142.00E　30km\r\n"
        "規模：M7.0　最大7\r\n予想：　　-",
        "第1報　2地域に警報\r\n発生：00:00:05\r\n震源：胆振地方中東部　　不明\r\n"
        "規模：M不明　最大5弱\r\n予想：-　-　-",
        "【震度速報】\r\n発生 23:08\r\n今後の情報に注意してください。",
        "【震源・震度に関する情報】\r\n発生 23:07\r\n福島県沖\r\n"
        "この地震により、日本の沿岸では若干の海面変動があるかもしれませんが、"
        "被害の心配はありません。\r\n"
        "この地震について、緊急地震速報を発表しています。",
        "【遠地地震に関する情報】\r\n発生 06:15\r\n中米　パナマ南方\r\n"
        "震源の近傍で津波発生の可能性があります。この地震による日本への津波の影響はありません。",
        "【津波注意報】\r\n発生 18:09\r\n津波注意報：宮城県\r\n"
        "津波予報（若干の海面変動）：岩手県、福島県",
        "【津波警報・注意報の解除】\r\n発生 18:09\r\n"
        "津波予報（若干の海面変動）：岩手県、宮城県、福島県\r\n解除：宮城県",
    };
    ASSERT_TRUE(PumpUntil([&] { return FE2e.Posts().size() >= expected.size(); }, 90s))
        << FeedLog();
    PumpUntil([] { return false; }, 1s); // nothing more comes
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0) << FeedLog();
    const auto posts = FE2e.Posts();
    ASSERT_EQ(posts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string status = posts[i].Field("status");
        if (i < 2)
            status = status.substr(status.find("\r\n") + 2);
        EXPECT_EQ(status, expected[i]) << "post " << i + 1;
    }
    // The forecast's heights in the record line the feed wrote.
    const std::string log = FeedLog();
    EXPECT_NE(log.find("岩手県;;0.2m未満/福島県;;0.2m未満"), std::string::npos) << log;
    EXPECT_EQ(log.find(";0.2m,"), std::string::npos) << log;
    EXPECT_EQ(log.find(";0.2m/"), std::string::npos) << log;
    FProgram->Signal(SIGTERM);
    EXPECT_EQ(FProgram->WaitExit(30s).value_or(-1), 0);
}

} // namespace
