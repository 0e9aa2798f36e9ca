// After the warning, through the real program, the stand-in sibling and the
// test service standing in for X, Misskey, Mastodon and Bluesky: a warning,
// then 震度速報, 震源・震度情報, a tsunami advisory and its lifting, each with
// its picture, every post of the event a reply in the warning's chain, and
// the long list of areas cut to each destination's limit.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "common/eew_area_table.h"
#include "e2e_harness.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "services/common/destination_text.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

using TClock = std::chrono::steady_clock;

const char Event[] = "20240101161010";
const char XPost[] = "/1.1/statuses/update_with_media.json";

// Every area of the table, strongest first, as a 震源・震度情報 of a great
// quake names them: far more than a short post holds.
std::string EveryArea() {
    const char* classes[] = {"7", "6+", "6-", "5+", "5-", "4", "3", "2", "1"};
    std::vector<std::string> codes;
    for (int code = 0; code < 1000; ++code)
        if (!tobrel::EewAreaName(code).empty()) {
            char text[4];
            std::snprintf(text, sizeof text, "%03d", code);
            codes.push_back(text);
        }
    std::string groups;
    const std::size_t perClass = codes.size() / 9 + 1;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i % perClass == 0)
            groups += std::string(groups.empty() ? "" : "/") + classes[i / perClass] + ":";
        groups += codes[i];
    }
    return groups;
}

class InformationEndToEnd : public ::testing::Test {
  protected:
    InformationEndToEnd()
        : FMisskey(FE2e.Service()), FMastodon(FE2e.Service()), FBluesky(FE2e.Service()) {}

    void Run() {
        FE2e.WriteSettings();
        FE2e.WriteSetting("Posting", "ReplyChain", "1");
        FE2e.WriteFurtherDestinations(FMisskey, FMastodon, FBluesky);
        FSibling = &FE2e.StartSibling();
        FProgram = FE2e.StartProgram();
        ASSERT_TRUE(FE2e.WaitReady(30s));
    }

    // Sends a record and waits until every destination holds count posts.
    bool SendAndWait(const std::string& record, std::size_t count) {
        FSibling->WriteLine("post " + record);
        return WaitFor(60s, [&] {
            return FE2e.EveryDestinationHolds(FMisskey, FMastodon, FBluesky, count);
        });
    }

    void TearDown() override {
        if (FProgram) {
            FProgram->Signal(SIGTERM);
            EXPECT_EQ(FProgram->WaitExit(30s).value_or(-1), 0);
        }
    }

    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
    TMastodonStandIn FMastodon;
    TBlueskyStandIn FBluesky;
    TChildProcess* FSibling = nullptr;
    std::unique_ptr<TChildProcess> FProgram;
};

TEST_F(InformationEndToEnd, TheInformationAfterAWarningGoesOutInItsChainWithItsPictures) {
    std::vector<std::string> pictures;
    for (const char* number : {"0001", "0002", "0003", "0004", "0005"})
        pictures.push_back(FE2e.WritePicture(number));
    Run();

    ASSERT_TRUE(SendAndWait(SampleRecordOfReport(Event, 1), 1));
    ASSERT_TRUE(SendAndWait("6,1,0,0,20240101161010,,20240101161200,20240101161000,,,,,,7,"
                            "7:390/6-:371/5+:370372375380381391400,,0002",
                            2));
    ASSERT_TRUE(
        SendAndWait("6,3,0,0,20240101161010,1,20240101161800,20240101161010,"
                    "石川県能登地方,390,37.50N 137.30E,10,7.6,7," +
                        EveryArea() +
                        ",津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。"
                        ",0003",
                    3));
    ASSERT_TRUE(
        SendAndWait("7,3,0,0,20240101161010,20240101162200,,,"
                    "山形県;20240101163000;1m/新潟県上中下越;到達;1m/佐渡;20240101163000;1m,"
                    "北海道日本海沿岸南部;;,,海の中や海岸付近は危険です。,20240101161010,"
                    "石川県能登地方,7.6,0004",
                    4));
    ASSERT_TRUE(
        SendAndWait("7,5,0,0,20240101161010,20240102100000,,,,北海道日本海沿岸南部;;,"
                    "山形県;;/新潟県上中下越;;/佐渡;;,,20240101161010,石川県能登地方,7.6,0005",
                    5));

    for (const auto& request : FE2e.Service().Requests())
        EXPECT_EQ(request.Problem, "") << request.Path;

    // X: each post with its own picture, each after the first a reply to the
    // one before it, and none over X's 280.
    const auto xPosts = FE2e.Posts();
    ASSERT_EQ(xPosts.size(), 5u);
    for (std::size_t i = 0; i < xPosts.size(); ++i) {
        SCOPED_TRACE("X post " + std::to_string(i + 1));
        EXPECT_EQ(xPosts[i].Path, XPost);
        EXPECT_EQ(xPosts[i].Field("media[]"), pictures[i]);
        EXPECT_LE(tobrel::XWeightedLength(xPosts[i].Field("status")), 280u);
        if (i == 0)
            EXPECT_EQ(xPosts[i].Field("in_reply_to_status_id"), "");
        else
            EXPECT_NE(xPosts[i].Field("in_reply_to_status_id"), "");
    }
    const std::string xDetail = xPosts[2].Field("status");
    EXPECT_EQ(
        xDetail.rfind("【震源・震度に関する情報】第1報\r\n1日16時10分頃 石川県能登地方 深さ10km "
                      "M7.6 最大震度7\r\n震度7：",
                      0),
        0u)
        << xDetail;
    EXPECT_NE(xDetail.find("地域\r\n津波警報等"), std::string::npos) << xDetail;
    EXPECT_NE(xDetail.find(" ほか"), std::string::npos) << xDetail;
    EXPECT_EQ(xPosts[1].Field("status").rfind(
                  "【震度速報】\r\n1日16時10分頃 最大震度7 震源は調査中\r\n", 0),
              0u);
    EXPECT_EQ(xPosts[3].Field("status").rfind("【津波注意報】16:22:00発表\r\n", 0), 0u);
    EXPECT_NE(xPosts[4].Field("status").find("解除：山形県、新潟県上中下越、佐渡"),
              std::string::npos);

    // Misskey, Mastodon and Bluesky: the same chain, each post with a
    // picture; Misskey holds every area, Mastodon and Bluesky cut to theirs.
    const auto notes = FMisskey.Notes();
    const auto statuses = FMastodon.Statuses();
    const auto posts = FBluesky.Posts();
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("post " + std::to_string(i + 1));
        EXPECT_EQ(notes[i]["fileIds"].size(), 1u);
        EXPECT_EQ(statuses[i]["media_ids"].size(), 1u);
        EXPECT_EQ(posts[i]["record"]["embed"]["images"].size(), 1u);
        EXPECT_LE(tobrel::GraphemeCount(statuses[i]["status"]), 500u);
        EXPECT_LE(tobrel::GraphemeCount(posts[i]["record"]["text"]), 300u);
        if (i == 0) {
            EXPECT_FALSE(notes[i].contains("replyId"));
            EXPECT_FALSE(statuses[i].contains("in_reply_to_id"));
            EXPECT_FALSE(posts[i]["record"].contains("reply"));
            continue;
        }
        EXPECT_EQ(notes[i]["replyId"], notes[i - 1]["id"]);
        EXPECT_EQ(statuses[i]["in_reply_to_id"], statuses[i - 1]["id"]);
        EXPECT_EQ(posts[i]["record"]["reply"]["root"]["uri"], posts[0]["uri"]);
        EXPECT_EQ(posts[i]["record"]["reply"]["parent"]["uri"], posts[i - 1]["uri"]);
    }
    const std::string note = notes[2]["text"];
    EXPECT_EQ(note.find(" ほか"), std::string::npos);
    EXPECT_NE(note.find(tobrel::EewAreaName(807)), std::string::npos); // the last area
    EXPECT_NE(std::string(statuses[2]["status"]).find(" ほか"), std::string::npos);
    EXPECT_NE(std::string(posts[2]["record"]["text"]).find(" ほか"), std::string::npos);
}

// Tobrel started again between the warning and the information, as after a
// reboot or an update: the information still replies in the warning's chain
// on every destination, and nothing is posted twice.
TEST_F(InformationEndToEnd, AfterARestartTheInformationStillRepliesInTheWarningsChain) {
    FE2e.WritePicture("0001");
    FE2e.WritePicture("0002");
    Run();
    ASSERT_TRUE(SendAndWait(SampleRecordOfReport(Event, 1), 1));
    FProgram->Signal(SIGTERM);
    ASSERT_EQ(FProgram->WaitExit(30s).value_or(-1), 0);
    FProgram = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));
    // As the feed does when Tobrel's socket is new: the block starts empty.
    FSibling->WriteLine("clear");
    FSibling->WriteLine("init");
    ASSERT_TRUE(SendAndWait("6,1,0,0,20240101161010,,20240101161200,20240101161000,,,,,,7,"
                            "7:390/6-:371/5+:370372375380381391400,,0002",
                            2));
    std::this_thread::sleep_for(1s); // time for a post twice to arrive

    const auto xPosts = FE2e.Posts();
    ASSERT_EQ(xPosts.size(), 2u);
    EXPECT_EQ(xPosts[1].Field("in_reply_to_status_id"),
              json::parse(xPosts[0].AnswerBody)["id_str"]);
    const auto notes = FMisskey.Notes();
    const auto statuses = FMastodon.Statuses();
    const auto posts = FBluesky.Posts();
    ASSERT_EQ(notes.size(), 2u);
    ASSERT_EQ(statuses.size(), 2u);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(notes[1]["replyId"], notes[0]["id"]);
    EXPECT_EQ(statuses[1]["in_reply_to_id"], statuses[0]["id"]);
    EXPECT_EQ(posts[1]["record"]["reply"]["root"]["uri"], posts[0]["uri"]);
    EXPECT_EQ(posts[1]["record"]["reply"]["parent"]["cid"], posts[0]["cid"]);
}

} // namespace
