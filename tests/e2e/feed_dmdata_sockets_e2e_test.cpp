// DM-D.S.S on two endpoints through the real programs: a stand-in of the
// socket API (its tickets, its telegram list and the listed bodies) with a
// WebSocket server of its own and a second one as the other endpoint drive
// tobrel-feed, which drives the real tobrel. A cut of one socket loses
// nothing and posts nothing twice; a contract for one connection keeps one
// socket; a gap of both is caught up from the telegram list.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_harness.h"
#include "feed_roads_fixture.h"
#include "feed/feed_status.h"
#include "feed_samples.h"
#include "feed_stand_in.h"
#include "settings/service_settings.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

class FeedDmdataSocketsEndToEnd : public TFeedRoadsTest {
  protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    FeedDmdataSocketsEndToEnd()
        : FFiles(MakeTestCertificates(FE2e.Folder(), "feed-")),
          FTokyo({false, true, "test-api-key", "dmdata.v2", FFiles}),
          FOsaka({false, false, "", "dmdata.v2", {}}),
          // The whole sequence: two early warnings, 震度速報, a tsunami
          // advisory, 震源・震度に関する情報 and the advisory's lifting.
          FLines(SampleLines("dmdata-fukushima-2022.jsonl")) {}

    // The feed on both endpoints, without maps, once its sockets are up and
    // the telegram list's cursor is taken; with tobrel when posting.
    void Start(bool posting = true, int sockets = 2) {
        ASSERT_EQ(FLines.size(), 8u);
        FE2e.WriteSettings();
        WriteWholeFile(FeedConfig(),
                       "[Feed]\r\nSources=dmdata\r\nCAFile=" + FFiles.CAFile +
                           "\r\n[Location]\r\nLatitude=38.27\r\nLongitude=140.87\r\n"
                           "AreaCode=222\r\n[Map]\r\nEnabled=0\r\n[DMData]\r\nApiKey=" +
                           tobrel::EncipherSecret("test-api-key") +
                           "\r\nApiUrl=" + FTokyo.TicketUrl() +
                           "\r\nEndpoints=" + FTokyo.Endpoint() + "," + FOsaka.Endpoint() + "\r\n");
        StartFeed();
        ASSERT_TRUE(PumpUntil(
            [&] {
                return FTokyo.Connections() + FOsaka.Connections() >= sockets &&
                       !FTokyo.ListQueries().empty();
            },
            30s))
            << FeedLog();
        if (!posting)
            return;
        ASSERT_NO_FATAL_FAILURE(StartProgram("222"));
    }

    // DM-D.S.S sends each telegram on every socket.
    void SendBoth(const std::string& line) {
        FTokyo.Send(line);
        FOsaka.Send(line);
    }
    // Each post of the sequence once, in its order.
    void ExpectTheSequenceOnce() {
        PumpUntil([] { return false; }, 1500ms); // nothing more comes
        const auto posts = FE2e.Posts();
        const std::vector<std::string> starts = {"[緊急地震速報]",
                                                 "[緊急地震速報]",
                                                 "【震度速報】",
                                                 "【津波注意報】",
                                                 "【震源・震度に関する情報】",
                                                 "【津波警報・注意報の解除】"};
        ASSERT_EQ(posts.size(), starts.size()) << FeedLog();
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::string status = posts[i].Field("status");
            EXPECT_EQ(status.rfind(starts[i], 0), 0u) << "post " << i + 1 << ": " << status;
        }
    }

    std::string Id(std::size_t line) const { return json::parse(FLines[line])["id"]; }

    TCertificateFiles FFiles;
    TFeedStandIn FTokyo; // the socket API and one endpoint
    TFeedStandIn FOsaka; // the other endpoint
    std::vector<std::string> FLines;
};

} // namespace

TEST_F(FeedDmdataSocketsEndToEnd, OneSocketCutInTheMiddleLosesNothingAndPostsNothingTwice) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(FTokyo.TicketRequests(), 2);
    EXPECT_EQ(FTokyo.LastPath().rfind("/v2/websocket?ticket=T", 0), 0u);
    EXPECT_EQ(FOsaka.LastPath().rfind("/v2/websocket?ticket=T", 0), 0u);
    EXPECT_NE(FTokyo.LastPath(), FOsaka.LastPath()) << "a ticket of its own for each";

    SendBoth(FLines[1]);
    ASSERT_TRUE(WaitForPosts(1)) << FeedLog();
    SendBoth(FLines[2]);
    ASSERT_TRUE(WaitForPosts(2)) << FeedLog();
    // Tokyo restarts: Osaka alone brings what comes meanwhile.
    FTokyo.DropConnection();
    FOsaka.Send(FLines[4]);
    ASSERT_TRUE(WaitForPosts(3)) << FeedLog();
    FOsaka.Send(FLines[5]);
    ASSERT_TRUE(WaitForPosts(4)) << FeedLog();
    ASSERT_TRUE(FTokyo.WaitForConnections(2, 30s)) << FeedLog();
    SendBoth(FLines[6]);
    ASSERT_TRUE(WaitForPosts(5)) << FeedLog();
    SendBoth(FLines[7]);
    ASSERT_TRUE(WaitForPosts(6)) << FeedLog();
    ExpectTheSequenceOnce();

    EXPECT_GE(FeedLogCount("from DM-D.S.S dropped: a copy of what DM-D.S.S brought"), 4u)
        << FeedLog();
    // The road was never down: nothing to catch up.
    EXPECT_EQ(FTokyo.ListQueries().size(), 1u);
    EXPECT_TRUE(FTokyo.BodiesFetched().empty());
    EXPECT_TRUE(FTokyo.TicketProblems().empty()) << FTokyo.TicketProblems().front();
    EXPECT_FALSE(FeedLogHas("test-api-key"));
    EXPECT_FALSE(FeedLogHas("ticket=T"));
    Stop();
}

TEST_F(FeedDmdataSocketsEndToEnd, AContractForOneConnectionKeepsOneSocketWithoutALoop) {
    // Whichever socket asks second is refused: the contract allows one.
    FTokyo.RefuseTicket(2, 409);
    ASSERT_NO_FATAL_FAILURE(Start(false, 1));
    const std::string line = "the contract allows fewer WebSocket connections (409)";
    ASSERT_TRUE(PumpUntil([&] { return FeedLogHas(line); }, 30s)) << FeedLog();
    TFeedStandIn& kept = FTokyo.Connections() == 1 ? FTokyo : FOsaka;
    TFeedStandIn& refused = &kept == &FTokyo ? FOsaka : FTokyo;
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::string error;
            const auto status = tobrel::ParseFeedStatus(
                ReadWholeFile(Runtime() + "/" + tobrel::FeedStatusName), error);
            return status && status->Notice.find("契約で使える接続数") != std::string::npos;
        },
        30s))
        << ReadWholeFile(Runtime() + "/" + tobrel::FeedStatusName);

    // The kept socket is cut and comes back; the refused endpoint is not
    // asked for again.
    kept.DropConnection();
    ASSERT_TRUE(kept.WaitForConnections(2, 30s)) << FeedLog();
    EXPECT_EQ(FTokyo.TicketRequests(), 3);
    EXPECT_EQ(refused.Connections(), 0);
    EXPECT_EQ(FeedLogCount(line), 1u) << FeedLog();
    EXPECT_TRUE(FeedLogHas("no socket on " + refused.Endpoint() + " while the feed runs; keeping " +
                           kept.Endpoint()))
        << FeedLog();
    Stop();
}

TEST_F(FeedDmdataSocketsEndToEnd, AGapOfBothSocketsIsCaughtUpFromTheTelegramList) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(FTokyo.ListQueries().size(), 1u);
    EXPECT_EQ(FTokyo.ListQueries()[0].find("cursorToken"), std::string::npos);
    EXPECT_NE(FTokyo.ListQueries()[0].find("formatMode=json"), std::string::npos);
    SendBoth(FLines[1]);
    ASSERT_TRUE(WaitForPosts(1)) << FeedLog();
    SendBoth(FLines[2]);
    ASSERT_TRUE(WaitForPosts(2)) << FeedLog();
    // The list names what the sockets brought as well (the early warnings
    // are never listed).
    FTokyo.Publish(FLines[4]);
    SendBoth(FLines[4]);
    ASSERT_TRUE(WaitForPosts(3)) << FeedLog();

    // Both sockets are cut; meanwhile the tsunami advisory, the
    // information and the lifting are published.
    for (std::size_t line : {5u, 6u, 7u})
        FTokyo.Publish(FLines[line]);
    FTokyo.DropConnection();
    FOsaka.DropConnection();
    ASSERT_TRUE(WaitForPosts(6)) << FeedLog();
    ASSERT_TRUE(FTokyo.WaitForConnections(2, 30s)) << FeedLog();
    ASSERT_TRUE(FOsaka.WaitForConnections(2, 30s)) << FeedLog();
    // A live copy of a telegram the catch-up brought is dropped.
    SendBoth(FLines[6]);
    ExpectTheSequenceOnce();

    const auto queries = FTokyo.ListQueries();
    ASSERT_EQ(queries.size(), 2u) << "one catch-up for the gap";
    EXPECT_NE(queries[1].find("cursorToken=c0"), std::string::npos) << queries[1];
    // Oldest first, and not what came on a socket.
    EXPECT_EQ(FTokyo.BodiesFetched(), (std::vector<std::string>{Id(5), Id(6), Id(7)}));
    EXPECT_TRUE(FeedLogHas("3 telegrams published during the gap to fetch")) << FeedLog();
    EXPECT_TRUE(FTokyo.TicketProblems().empty()) << FTokyo.TicketProblems().front();
    Stop();
}

TEST_F(FeedDmdataSocketsEndToEnd, ASocketClosedFor4409IsGivenUpOnceAndTheOtherGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Osaka's server ends its socket: the contract allows fewer connections.
    FOsaka.CloseWith(4409, "Too many connections.");
    const std::string line = "the contract allows fewer WebSocket connections (4409)";
    ASSERT_TRUE(PumpUntil([&] { return FeedLogHas(line); }, 30s)) << FeedLog();
    EXPECT_TRUE(FeedLogHas("no socket on " + FOsaka.Endpoint() + " while the feed runs; keeping " +
                           FTokyo.Endpoint()))
        << FeedLog();
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::string error;
            const auto status = tobrel::ParseFeedStatus(
                ReadWholeFile(Runtime() + "/" + tobrel::FeedStatusName), error);
            return status && status->Notice.find("契約で使える接続数") != std::string::npos &&
                   status->Notice.find(FTokyo.Endpoint()) != std::string::npos;
        },
        30s))
        << ReadWholeFile(Runtime() + "/" + tobrel::FeedStatusName);

    // Tokyo's socket goes on; cut, it comes back alone.
    FTokyo.Send(FLines[1]);
    ASSERT_TRUE(WaitForPosts(1)) << FeedLog();
    FTokyo.DropConnection();
    ASSERT_TRUE(FTokyo.WaitForConnections(2, 30s)) << FeedLog();
    FTokyo.Send(FLines[2]);
    ASSERT_TRUE(WaitForPosts(2)) << FeedLog();
    EXPECT_EQ(FTokyo.TicketRequests(), 3);
    EXPECT_EQ(FOsaka.Connections(), 1);
    EXPECT_EQ(FeedLogCount(line), 1u) << FeedLog();
    EXPECT_EQ(FE2e.Posts().size(), 2u);
    Stop();
}
