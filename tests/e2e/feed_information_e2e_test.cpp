// After the warning through the real programs: tobrel-feed replays the
// shipped recording of a real sequence (two warnings, 震度速報, a tsunami
// advisory, 震源・震度情報 and the advisory's lifting) into the real tobrel,
// which posts each to X, Misskey, Mastodon and Bluesky on the test service,
// with the feed's picture, every post after the first a reply in the
// warning's chain.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "e2e_harness.h"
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

    std::string FeedLog() const { return ReadWholeFile(FE2e.File("TobrelFeed.log")); }

    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
    TMastodonStandIn FMastodon;
    TBlueskyStandIn FBluesky;
};

TEST_F(FeedInformationEndToEnd, TheReplayedSequenceIsOneChainWithItsPicturesEverywhere) {
    FE2e.WriteSettings();
    FE2e.WriteSetting("Posting", "ReplyChain", "1");
    FE2e.WriteFurtherDestinations(FMisskey, FMastodon, FBluesky);
    // The feed's settings of its own: Feed.ini beside tobrel would have it
    // start a feed as well.
    const std::string config = FE2e.File("feed-by-hand.ini");
    WriteWholeFile(config, "[Location]\r\nLatitude=38.27\r\nLongitude=140.87\r\nAreaCode=222\r\n");
    const std::string runtime = std::filesystem::path(FE2e.SocketPath()).parent_path().string();
    TChildProcess feed({TOBREL_FEED, "--config", config, "--log", FE2e.File("TobrelFeed.log"),
                        "--replay",
                        std::string(TOBREL_FEED_SAMPLES) + "/dmdata-fukushima-2022.jsonl",
                        "--speed", "20", "--pictures", FE2e.File("UpImages")},
                       {"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_TRUE(PumpUntil(
        [&] { return FeedLog().find("waiting for Tobrel's socket") != std::string::npos; }, 30s))
        << FeedLog();
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));

    constexpr std::size_t Posts = 6;
    ASSERT_TRUE(PumpUntil(
        [&] { return FE2e.EveryDestinationHolds(FMisskey, FMastodon, FBluesky, Posts); }, 90s))
        << FeedLog();
    PumpUntil([] { return false; }, 1s); // nothing more comes
    EXPECT_EQ(feed.WaitExit(30s).value_or(-1), 0) << FeedLog();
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

    const auto notes = FMisskey.Notes();
    const auto statuses = FMastodon.Statuses();
    const auto posts = FBluesky.Posts();
    ASSERT_EQ(notes.size(), Posts);
    ASSERT_EQ(statuses.size(), Posts);
    ASSERT_EQ(posts.size(), Posts);
    for (std::size_t i = 0; i < Posts; ++i) {
        SCOPED_TRACE("post " + std::to_string(i + 1));
        EXPECT_EQ(notes[i]["fileIds"].size(), 1u);
        EXPECT_EQ(statuses[i]["media_ids"].size(), 1u);
        EXPECT_EQ(posts[i]["record"]["embed"]["images"].size(), 1u);
        if (i == 0)
            continue;
        EXPECT_EQ(notes[i]["replyId"], notes[i - 1]["id"]);
        EXPECT_EQ(statuses[i]["in_reply_to_id"], statuses[i - 1]["id"]);
        EXPECT_EQ(posts[i]["record"]["reply"]["root"]["uri"], posts[0]["uri"]);
        EXPECT_EQ(posts[i]["record"]["reply"]["parent"]["uri"], posts[i - 1]["uri"]);
    }
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

} // namespace
