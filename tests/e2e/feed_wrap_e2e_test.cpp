// A burst of reports through the real tobrel-feed into the real tobrel, past
// the block's 31 lines: every report reaches the service exactly once; the
// same with the feed started before Tobrel, early warnings of a thousand
// characters each and information mixed, and Tobrel restarted in the middle.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "e2e_harness.h"
#include "feed_samples.h"
#include "feed_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "settings/service_settings.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

constexpr int BurstSize = 40;
constexpr long long FirstEventId = 20240101160000;

class FeedWrap : public ::testing::TestWithParam<bool> {
  protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    std::string FeedLog() const { return ReadWholeFile(FE2e.File("TobrelFeed.log")); }

    TEndToEnd FE2e;
};

// The event id in each post's text (the template puts it first), counted.
std::map<long long, int> PostsPerEvent(TEndToEnd& e2e) {
    std::map<long long, int> counts;
    for (const TReceivedRequest& post : e2e.Posts()) {
        const std::string status = post.Field("status");
        ++counts[std::atoll(status.substr(0, status.find(' ')).c_str())];
    }
    return counts;
}

TEST_P(FeedWrap, ABurstPastTheBlocksLinesIsPostedExactlyOnceEach) {
    const bool pictures = GetParam();
    FE2e.WriteSettings("地震 ID,<半角空白>,報番号,メイン画像URL");
    TFeedStandIn source(TFeedStandIn::TOptions{});
    // The feed reads settings of its own, as one the user runs by hand.
    const std::string config = FE2e.File("feed-by-hand.ini");
    WriteWholeFile(config, "[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=35.69\r\n"
                           "Longitude=139.69\r\nAreaCode=350\r\n[Map]\r\nEnabled=" +
                               std::string(pictures ? "1" : "0") + "\r\n[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                               source.WebSocketUrl() + "\r\n");
    const std::string runtime = std::filesystem::path(FE2e.SocketPath()).parent_path().string();
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));
    TChildProcess feed({TOBREL_FEED, "--config", config, "--log", FE2e.File("TobrelFeed.log"),
                        "--pictures", FE2e.File("UpImages")},
                       {"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_TRUE(source.WaitForConnections(1, 30s)) << FeedLog();

    // Distinct quakes, sent back to back.
    json warning = json::parse(SampleLines("wolfx-noto-2024.jsonl")[2]);
    for (int i = 0; i < BurstSize; ++i) {
        warning["EventID"] = std::to_string(FirstEventId + i);
        source.Send(warning.dump());
    }
    ASSERT_TRUE(PumpUntil([&] { return FE2e.Posts().size() >= BurstSize; }, 90s))
        << FE2e.Posts().size() << " posts\n"
        << FeedLog();
    // A report read twice would come a tick or two later.
    PumpUntil([] { return false; }, 1500ms);

    const std::map<long long, int> counts = PostsPerEvent(FE2e);
    EXPECT_EQ(FE2e.Posts().size(), static_cast<std::size_t>(BurstSize));
    for (int i = 0; i < BurstSize; ++i) {
        const auto found = counts.find(FirstEventId + i);
        EXPECT_EQ(found == counts.end() ? 0 : found->second, 1) << "event " << FirstEventId + i;
    }
    if (pictures) {
        // The feed's maps went with them (one that is late goes without, by design).
        std::size_t withMap = 0;
        for (const TReceivedRequest& post : FE2e.Posts())
            withMap += post.Path == "/1.1/statuses/update_with_media.json";
        EXPECT_GT(withMap, 0u);
    }
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

// The event id that begins each text (the templates put it first), counted.
std::map<long long, int> TextsPerEvent(const std::vector<std::string>& texts) {
    std::map<long long, int> counts;
    for (const std::string& text : texts)
        ++counts[std::atoll(text.substr(0, text.find(' ')).c_str())];
    return counts;
}

// DM-D.S.S, the feed started first: 30 reports of the burst (M9 warnings
// naming 66 areas, whose lines of 909 characters fill the block in 17, and
// 震源・震度に関する情報, in turns), Tobrel restarted, the other 10 at once. Each report is posted
// exactly once on X, Misskey, Mastodon and Bluesky.
TEST_P(FeedWrap, AMixedBurstAcrossARestartOfTobrelIsPostedExactlyOnceEach) {
    const bool pictures = GetParam();
    FE2e.WriteSettings("地震 ID,<半角空白>,報番号");
    FE2e.WriteSetting("Contents", "QuakeInfoBody", "地震 ID,<半角空白>,情報の種類");
    TMisskeyStandIn misskey(FE2e.Service());
    TMastodonStandIn mastodon(FE2e.Service());
    TBlueskyStandIn bluesky(FE2e.Service());
    FE2e.WriteFurtherDestinations(misskey, mastodon, bluesky);
    const TCertificateFiles files = MakeTestCertificates(FE2e.Folder(), "feed-");
    TFeedStandIn source({false, true, "test-api-key", "dmdata.v2", files});
    const std::string config = FE2e.File("feed-by-hand.ini");
    WriteWholeFile(config, "[Feed]\r\nSources=dmdata\r\nCAFile=" + files.CAFile +
                               "\r\n[Location]\r\nLatitude=38.27\r\nLongitude=140.87\r\n"
                               "AreaCode=222\r\n[Map]\r\nEnabled=" +
                               std::string(pictures ? "1" : "0") +
                               "\r\n[DMData]\r\nApiKey=" + tobrel::EncipherSecret("test-api-key") +
                               "\r\nApiUrl=" + source.TicketUrl() +
                               "\r\nEndpoints=" + source.Endpoint() + "\r\n");
    const std::string runtime = std::filesystem::path(FE2e.SocketPath()).parent_path().string();
    TChildProcess feed({TOBREL_FEED, "--config", config, "--log", FE2e.File("TobrelFeed.log"),
                        "--pictures", FE2e.File("UpImages")},
                       {"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_TRUE(source.WaitForConnections(1, 30s)) << FeedLog();
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));

    const json warning = json::parse(FixtureText("vxse43-m9-sanriku-warning.json"));
    const json information = json::parse(FixtureText("vxse53-2021-fukushima.json"));
    auto report = [&](int i) {
        const std::string event = std::to_string(FirstEventId + i);
        json document = i % 2 == 0 ? warning : information;
        document["eventId"] = event;
        return DmdataData(document.dump(), "gzip", "base64", i % 2 == 0 ? "VXSE43" : "VXSE53");
    };
    auto texts = [&] {
        std::vector<std::vector<std::string>> all(4);
        for (const auto& post : FE2e.Posts())
            all[0].push_back(post.Field("status"));
        for (const auto& note : misskey.Notes())
            all[1].push_back(note["text"]);
        for (const auto& status : mastodon.Statuses())
            all[2].push_back(status["status"]);
        for (const auto& post : bluesky.Posts())
            all[3].push_back(post["record"]["text"]);
        return all;
    };
    auto everywhere = [&](std::size_t count) {
        return PumpUntil(
            [&] { return FE2e.EveryDestinationHolds(misskey, mastodon, bluesky, count); }, 90s);
    };
    constexpr int BeforeRestart = 30;
    for (int i = 0; i < BeforeRestart; ++i)
        source.Send(report(i));
    ASSERT_TRUE(everywhere(BeforeRestart)) << FE2e.Posts().size() << " posts\n" << FeedLog();
    program->Signal(SIGTERM);
    ASSERT_EQ(program->WaitExit(30s).value_or(-1), 0);
    program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));
    for (int i = BeforeRestart; i < BurstSize; ++i)
        source.Send(report(i));
    ASSERT_TRUE(everywhere(BurstSize)) << FE2e.Posts().size() << " posts\n" << FeedLog();
    PumpUntil([] { return false; }, 1500ms); // a report read twice would come now

    EXPECT_NE(FeedLog().find("the block is full"), std::string::npos) << FeedLog();
    for (const std::vector<std::string>& posted : texts()) {
        EXPECT_EQ(posted.size(), static_cast<std::size_t>(BurstSize));
        const std::map<long long, int> counts = TextsPerEvent(posted);
        for (int i = 0; i < BurstSize; ++i) {
            const auto found = counts.find(FirstEventId + i);
            EXPECT_EQ(found == counts.end() ? 0 : found->second, 1) << "event " << FirstEventId + i;
        }
    }
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(MapsOffAndOn, FeedWrap, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithMaps")
                                               : std::string("WithoutMaps");
                         });

} // namespace
