// A burst of reports through the real tobrel-feed into the real tobrel, past
// the block's 31 lines: every report reaches the service exactly once.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_harness.h"
#include "feed_samples.h"
#include "feed_stand_in.h"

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

INSTANTIATE_TEST_SUITE_P(MapsOffAndOn, FeedWrap, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithMaps")
                                               : std::string("WithoutMaps");
                         });

} // namespace
