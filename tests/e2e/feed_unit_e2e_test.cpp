// The feed run the user unit's way: tobrel-feed with no arguments in the
// user's folders (here a home, XDG folders and a runtime folder of the
// test's own), beside a Tobrel whose switch "Tobrel でフィードを動かす" is
// off, both as installed.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_harness.h"
#include "feed/feed_status.h"
#include "feed_samples.h"
#include "feed_stand_in.h"
#include "settings/ini_file.h"
#include "user_folders.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class FeedRunByTheUnit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    // The unit's command line: the program and nothing else.
    std::unique_ptr<TChildProcess> StartUnitFeed() {
        return std::make_unique<TChildProcess>(std::vector<std::string>{TOBREL_LAYOUT_FEED},
                                               FHome.Environment());
    }
    std::string FeedLog() const { return ReadWholeFile(FHome.File("state/tobrel/TobrelFeed.log")); }
    std::optional<tobrel::TFeedStatus> Status() const {
        std::string error;
        return tobrel::ParseFeedStatus(
            ReadWholeFile(FHome.Runtime() + "/" + tobrel::FeedStatusName), error);
    }
    std::vector<TReceivedRequest> Posts() {
        std::vector<TReceivedRequest> posts;
        for (TReceivedRequest& request : FService.Requests())
            if (request.Path == "/1.1/statuses/update_with_media.json")
                posts.push_back(std::move(request));
        return posts;
    }

    TUserFolders FHome;
    TTestService FService;
};

std::string Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return std::to_string(count);
}

} // namespace

TEST_F(FeedRunByTheUnit, TheUnitsFeedServesATobrelThatRunsNone) {
    // Tobrel's settings with its switch off; the feed's beside them.
    fs::create_directories(FHome.File("config/tobrel"));
    const std::string tobrelIni = FHome.File("config/tobrel/Tobrel.ini");
    WriteServiceSettings(FService, tobrelIni);
    {
        tobrel::TIniFile ini(tobrelIni);
        ini.WriteString("Feed", "RunFeed", "0");
        ini.UpdateFile();
    }
    TFeedStandIn source(TFeedStandIn::TOptions{});
    const std::string feedIni = FHome.File("config/tobrel/Feed.ini");
    WriteWholeFile(feedIni, "[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=37.39\r\n"
                            "Longitude=136.90\r\nAreaCode=390\r\n[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                                source.WebSocketUrl() + "\r\n");
    const std::string settingsBefore = ReadWholeFile(feedIni);

    // Told to end while it is still starting (its fonts loading): it ends
    // at once and says so in its status file.
    {
        auto early = StartUnitFeed();
        ASSERT_TRUE(PumpUntil([&] { return Status().has_value(); }, 30s)) << FeedLog();
        const auto asked = std::chrono::steady_clock::now();
        early->Signal(SIGTERM);
        ASSERT_EQ(early->WaitExit(10s).value_or(-1), 0) << FeedLog();
        std::cout << "[ figure ] a feed told to end while starting ended after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - asked)
                         .count()
                  << " ms\n";
        EXPECT_EQ(Status()->State, tobrel::TFeedStatus::fsStopped);
    }

    PumpUntil([] { return false; }, 500ms);
    const int earlier = source.Connections();

    TChildProcess program({TOBREL_LAYOUT_PROGRAM}, FHome.Environment());
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(FHome.SocketPath()); }, 30s));
    auto feed = StartUnitFeed();
    ASSERT_TRUE(source.WaitForConnections(earlier + 1, 30s)) << FeedLog();
    ASSERT_TRUE(PumpUntil(
        [&] { return Status() && Status()->State == tobrel::TFeedStatus::fsConnected; }, 30s));
    EXPECT_EQ(Status()->Pid, feed->Pid());

    // A warning reaches the post with the map the feed saved where Tobrel
    // reads pictures.
    source.Send(json::parse(SampleLines("wolfx-noto-2024.jsonl")[2]).dump());
    ASSERT_TRUE(PumpUntil([&] { return !Posts().empty(); }, 60s)) << FeedLog();
    const std::string picture = ReadWholeFile(FHome.File("data/tobrel/UpImages/Img0001.png"));
    ASSERT_FALSE(picture.empty()) << FeedLog();
    EXPECT_TRUE(Posts()[0].Field("media[]") == picture) << "the posted picture differs";
    EXPECT_EQ(ReadWholeFile(feedIni), settingsBefore);

    // The unit's feed ends: Tobrel, whose switch is off, starts none.
    feed->Signal(SIGTERM);
    EXPECT_EQ(feed->WaitExit(10s).value_or(-1), 0);
    PumpUntil([] { return false; }, 3s);
    EXPECT_EQ(source.Connections(), earlier + 1);
    EXPECT_EQ(Status()->State, tobrel::TFeedStatus::fsStopped);
    EXPECT_EQ(Count(FeedLog(), "-Start:tobrel-feed started"), "2") << FeedLog();
    EXPECT_EQ(FeedLog().find("another tobrel-feed is running"), std::string::npos) << FeedLog();

    // Settings it cannot start with (a URL with a key before "@"): it ends
    // with its own status, says why without the key, and the unit does not
    // restart it for that status.
    WriteWholeFile(feedIni, "[Feed]\r\nSource=wolfx\r\n[Wolfx]\r\n"
                            "Url=wss://me:the-secret-key@ws.example.jp/jma_eew\r\n");
    auto incomplete = StartUnitFeed();
    EXPECT_EQ(incomplete->WaitExit(30s).value_or(-1), tobrel::FeedExitIncompleteSettings);
    EXPECT_NE(FeedLog().find("[Wolfx] Url refused: no user or key before \"@\" in a URL: "
                             "wss://ws.example.jp/jma_eew; the feed ends until its settings are "
                             "mended"),
              std::string::npos)
        << FeedLog();
    EXPECT_EQ(FeedLog().find("the-secret-key"), std::string::npos);
    EXPECT_EQ(Status()->LastError,
              "Feed.ini の設定で受信を始められません: [Wolfx] Url を使えません: no user or key "
              "before \"@\" in a URL: wss://ws.example.jp/jma_eew");
    const std::string unit = ReadWholeFile(TOBREL_FEED_UNIT);
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/tobrel-feed\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nRestartPreventExitStatus=" +
                        std::to_string(tobrel::FeedExitAnotherFeed) + " " +
                        std::to_string(tobrel::FeedExitIncompleteSettings) + "\n"),
              std::string::npos)
        << unit;

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitExit(30s).value_or(-1), 0);
}
