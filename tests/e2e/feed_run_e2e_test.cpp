// Tobrel running its own feed: the real tobrel starts the real tobrel-feed
// from Feed.ini, against a local Wolfx stand-in, in a runtime folder of the
// test's own.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "common/jst_time.h"
#include "e2e_harness.h"
#include "feed/feed_lock.h"
#include "feed/feed_status.h"
#include "feed_samples.h"
#include "feed_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

std::string ReadText(const std::string& path) {
    return ReadWholeFile(path);
}

// Whether the process runs (a zombie does not).
bool ProcessRuns(long long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class FeedRunByTobrel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    std::string Runtime() const {
        return std::filesystem::path(FE2e.SocketPath()).parent_path().string();
    }
    std::string StatusPath() const { return Runtime() + "/" + tobrel::FeedStatusName; }
    std::string FeedLog() const { return ReadText(FE2e.File("TobrelFeed.log")); }

    // The status file as the feed last wrote it.
    std::optional<tobrel::TFeedStatus> Status() const {
        std::string error;
        return tobrel::ParseFeedStatus(ReadText(StatusPath()), error);
    }
    bool WaitForState(tobrel::TFeedStatus::TState state, std::chrono::milliseconds timeout) {
        return PumpUntil([&] { return Status() && Status()->State == state; }, timeout);
    }
    std::string PageState() const {
        std::string error;
        return tobrel::ReadFeedStatusView(
                   StatusPath(), tobrel::UnixNowMs(),
                   tobrel::FeedLockState(Runtime(), error) == tobrel::flsHeld)
            .State;
    }

    TEndToEnd FE2e;
};

} // namespace

TEST_F(FeedRunByTobrel, StartedByTobrelRestartedAfterAKillAlwaysAlone) {
    FE2e.WriteSettings();
    auto source = std::make_unique<TFeedStandIn>(TFeedStandIn::TOptions{});
    WriteWholeFile(FE2e.File("Feed.ini"),
                   "[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=37.39\r\nLongitude=136.90\r\n"
                   "AreaCode=390\r\n[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                       source->WebSocketUrl() + "\r\n");
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));

    // Tobrel has started the feed, which connects and says so.
    ASSERT_TRUE(source->WaitForConnections(1, 30s)) << FeedLog();
    ASSERT_TRUE(WaitForState(tobrel::TFeedStatus::fsConnected, 30s)) << ReadText(StatusPath());
    EXPECT_EQ(PageState(), "接続中");
    const long long firstPid = Status()->Pid;
    EXPECT_EQ(Status()->Source, "Wolfx");

    json warning = json::parse(SampleLines("wolfx-noto-2024.jsonl")[2]);
    source->Send(warning.dump());
    ASSERT_TRUE(PumpUntil([&] { return FE2e.Posts().size() >= 1; }, 60s)) << FeedLog();
    // Its map went where this Tobrel looks for pictures, and was posted.
    const std::string picture = ReadText(FE2e.File("UpImages/Img0001.png"));
    ASSERT_FALSE(picture.empty()) << FeedLog();
    EXPECT_EQ(FE2e.Posts()[0].Path, "/1.1/statuses/update_with_media.json");
    EXPECT_TRUE(FE2e.Posts()[0].Field("media[]") == picture) << "the posted picture differs";
    ASSERT_TRUE(PumpUntil([&] { return !Status()->LastReport.empty(); }, 10s));
    EXPECT_EQ(Status()->LastReport.rfind("第3報", 0), 0u) << Status()->LastReport;
    EXPECT_GT(Status()->LastMessageMs, 0);

    // A second feed in the same session refuses, and the first goes on.
    TChildProcess second({TOBREL_FEED, "--config", FE2e.File("Feed.ini"), "--log",
                          FE2e.File("second.log")},
                         {"XDG_RUNTIME_DIR=" + Runtime()});
    EXPECT_EQ(second.WaitExit(30s).value_or(-1), tobrel::FeedExitAnotherFeed);
    EXPECT_NE(ReadText(FE2e.File("second.log")).find("another tobrel-feed is running"),
              std::string::npos);
    EXPECT_EQ(Status()->Pid, firstPid);

    // Killed outright: Tobrel starts it again within about a second, and the
    // next report is posted.
    ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGKILL), 0);
    ASSERT_TRUE(source->WaitForConnections(2, 30s)) << FeedLog();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return Status() && Status()->Pid != firstPid &&
                   Status()->State == tobrel::TFeedStatus::fsConnected;
        },
        30s));
    warning["EventID"] = "20240101161099";
    source->Send(warning.dump());
    ASSERT_TRUE(PumpUntil([&] { return FE2e.Posts().size() >= 2; }, 60s)) << FeedLog();

    // The source goes away: the feed waits to connect again.
    const long long secondPid = Status()->Pid;
    source.reset();
    ASSERT_TRUE(WaitForState(tobrel::TFeedStatus::fsWaiting, 30s)) << ReadText(StatusPath());
    EXPECT_EQ(PageState().rfind("再接続待ち（あと ", 0), 0u) << PageState();
    EXPECT_FALSE(Status()->LastError.empty());

    // Tobrel's end ends its feed too.
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
    EXPECT_TRUE(PumpUntil([&] { return !ProcessRuns(secondPid); }, 10s));
    EXPECT_EQ(PageState(), "停止中");
    EXPECT_EQ(FE2e.Posts().size(), 2u);
}

// As people run it: Tobrel started at login runs its feed; every destination
// is on and Misskey takes each note without ever answering; the quake is one
// of the largest, a warning over 64 areas with the user's own area last.
TEST_F(FeedRunByTobrel, ALargeWarningReachesTheLiveDestinationsWithItsMapWhileOneNeverAnswers) {
    TMisskeyStandIn misskey(FE2e.Service());
    TMastodonStandIn mastodon(FE2e.Service());
    TBlueskyStandIn bluesky(FE2e.Service());
    FE2e.Service().SetAnswer("/api/notes/create", *TAnswer::Parse("delay:15000"));
    FE2e.WriteSettings();
    FE2e.WriteFurtherDestinations(misskey, mastodon, bluesky);
    TFeedStandIn source(TFeedStandIn::TOptions{});
    WriteWholeFile(FE2e.File("Feed.ini"),
                   "[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=38.27\r\nLongitude=140.87\r\n"
                   "AreaCode=263\r\n[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                       source.WebSocketUrl() + "\r\n");
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));
    ASSERT_TRUE(WaitForState(tobrel::TFeedStatus::fsConnected, 30s)) << FeedLog();

    // 64 warned areas, 200 to 263, in the telegram Wolfx passes on.
    json warning = json::parse(SampleLines("wolfx-noto-2024.jsonl")[2]);
    std::string areas;
    for (int code = 200; code < 264; ++code)
        areas += std::to_string(code) + " S5+5- ////// 11 ";
    std::string telegram = warning["OriginalText"];
    telegram = telegram.substr(0, telegram.find("EBI ") + 4) + areas + "9999=";
    warning["OriginalText"] = telegram;
    const auto sent = std::chrono::steady_clock::now();
    source.Send(warning.dump());

    const auto arrived = [&] {
        return mastodon.Statuses().size() >= 1 && bluesky.Posts().size() >= 1 &&
               FE2e.Posts().size() >= 1;
    };
    ASSERT_TRUE(PumpUntil(arrived, 60s)) << FeedLog();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s) << "a destination waited for Misskey";
    EXPECT_TRUE(misskey.Notes().empty());

    // Every area counted, the user's own among them, and the feed's map on each post.
    const std::string text = mastodon.Statuses()[0]["status"];
    EXPECT_NE(text.find("64地域に警報"), std::string::npos) << text;
    const std::string ownArea = "　警報"; // the template's last item: the user's area is warned
    EXPECT_EQ(text.compare(text.size() - std::min(text.size(), ownArea.size()), ownArea.size(),
                           ownArea),
              0)
        << text;
    EXPECT_EQ(bluesky.Posts()[0]["record"]["text"], text);
    EXPECT_EQ(mastodon.Statuses()[0]["media_ids"].size(), 1u);
    EXPECT_EQ(bluesky.Posts()[0]["record"]["embed"]["images"].size(), 1u);
    const std::string picture = ReadText(FE2e.File("UpImages/Img0001.png"));
    ASSERT_FALSE(picture.empty()) << FeedLog();
    EXPECT_TRUE(FE2e.Posts()[0].Field("media[]") == picture) << "the posted picture differs";

    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

// Settings the feed cannot start with (DM-D.S.S without its key): Tobrel's
// feed ends with a status of its own and is not started again; the status
// file keeps the reason for the page.
TEST_F(FeedRunByTobrel, AFeedThatCannotStartIsNotStartedAgain) {
    FE2e.WriteSettings();
    WriteWholeFile(FE2e.File("Feed.ini"), "[Feed]\r\nSource=dmdata\r\n");
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));
    ASSERT_TRUE(PumpUntil([&] { return Status() && !Status()->LastError.empty(); }, 30s))
        << FeedLog();
    EXPECT_EQ(Status()->LastError,
              "Feed.ini の設定で受信を始められません: DM-D.S.S の API キーがありません");
    PumpUntil([] { return false; }, 4s);
    const std::string log = FeedLog();
    const std::string ended = "no API key: store one with --store-api-key; the feed ends until its "
                              "settings are mended";
    const auto first = log.find(ended);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(ended, first + 1), std::string::npos) << "started again:\n" << log;
    EXPECT_EQ(PageState(), "停止中");

    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}
