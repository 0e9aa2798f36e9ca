// Several roads at once through the real programs: stand-ins of Wolfx (its
// early warnings and its earthquake list) and of P2P地震情報 (its WebSocket
// and its history) drive tobrel-feed, which drives the real tobrel. Each
// report is posted once, whichever road brings it, and what a road missed
// while it was down is caught up when it is back.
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

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

// A message of P2P地震情報 from the reader's fixtures, on one line.
std::string P2P(const std::string& name) {
    return json::parse(ReadWholeFile(std::string(TOBREL_FEED_FIXTURES) + "/p2pquake/" + name))
        .dump();
}

// Wolfx's earthquake list with one entry of the 2024 Noto quake.
std::string WolfxList(const std::string& title) {
    return json{{"type", "jma_eqlist"},
                {"md5", title},
                {"No1",
                 {{"Title", title},
                  {"EventID", "20240101161010"},
                  {"time", "2024/01/01 16:10"},
                  {"time_full", "2024/01/01 16:10:00"},
                  {"location", "石川県能登地方"},
                  {"magnitude", "7.6"},
                  {"shindo", "7"},
                  {"depth", "10km"},
                  {"latitude", "37.5"},
                  {"longitude", "137.3"},
                  {"info", "津波警報等を発表中です。"}}}}
        .dump();
}

class FeedRoadsEndToEnd : public TFeedRoadsTest {
  protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    FeedRoadsEndToEnd()
        : FWolfx(TFeedStandIn::TOptions{}), FList(TFeedStandIn::TOptions{}), FP2P([] {
              TFeedStandIn::TOptions options;
              options.History = true;
              return options;
          }()) {}

    // The feed on Wolfx and P2P地震情報, without maps, once each of its three
    // sockets is up and P2P地震情報's newest item is known; then Tobrel.
    void Start() {
        // At the first connection the list's newest entry counts as seen.
        FList.AnswerWith("query_jmaeqlist", WolfxList("震度速報"));
        FP2P.SetHistory({P2P("551-scale-prompt.json")});
        FE2e.WriteSettings();
        WriteWholeFile(FeedConfig(),
                       "[Feed]\r\nSources=wolfx,p2pquake\r\n[Location]\r\nLatitude=37.39\r\n"
                       "Longitude=136.90\r\nAreaCode=390\r\n[Map]\r\nEnabled=0\r\n[Wolfx]\r\nUrl=" +
                           FWolfx.WebSocketUrl() + "\r\nEqlistUrl=" + FList.WebSocketUrl() +
                           "\r\n[P2PQuake]\r\nUrl=" + FP2P.WebSocketUrl() +
                           "\r\nHistoryUrl=" + FP2P.HistoryUrl() + "\r\n");
        StartFeed();
        ASSERT_TRUE(FWolfx.WaitForConnections(1, 30s)) << FeedLog();
        ASSERT_TRUE(FList.WaitForConnections(1, 30s)) << FeedLog();
        ASSERT_TRUE(FP2P.WaitForConnections(1, 30s)) << FeedLog();
        ASSERT_TRUE(PumpUntil([&] { return FP2P.HistoryQueries().size() == 1; }, 30s));
        EXPECT_EQ(FP2P.HistoryQueries()[0], "codes=551&codes=552&limit=1");
        ASSERT_NO_FATAL_FAILURE(StartProgram("390"));
    }

    std::vector<std::string> Statuses() {
        std::vector<std::string> statuses;
        for (const TReceivedRequest& post : FE2e.Posts())
            statuses.push_back(post.Field("status"));
        return statuses;
    }

    TFeedStandIn FWolfx;
    TFeedStandIn FList;
    TFeedStandIn FP2P;
};

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(FeedRoadsEndToEnd, EachReportOnceFromEitherRoadAndNothingLostWhenOneIsCut) {
    ASSERT_NO_FATAL_FAILURE(Start());

    // Garbage on one road costs one log line; the roads go on.
    FP2P.Send("not json {");
    // The same report by both roads: posted once, from the first.
    FP2P.Send(P2P("551-destination.json"));
    ASSERT_TRUE(WaitForPosts(1)) << FeedLog();
    FList.Send(WolfxList("震源に関する情報"));
    ASSERT_TRUE(PumpUntil(
        [&] { return FeedLogHas("from Wolfx dropped: a copy of what P2P地震情報 brought"); }, 30s))
        << FeedLog();

    // The tsunami warning of the free road reaches the post.
    FP2P.Send(P2P("552-warning.json"));
    ASSERT_TRUE(WaitForPosts(2)) << FeedLog();
    ASSERT_TRUE(PumpUntil([&] { return Status() && Status()->LastRoad == "P2P地震情報"; }, 10s));
    const tobrel::TFeedStatus status = *Status();
    ASSERT_EQ(status.Roads.size(), 2u);
    EXPECT_EQ(status.Roads[0].Name, "Wolfx");
    EXPECT_EQ(status.Roads[1].Name, "P2P地震情報");
    for (const tobrel::TFeedStatus::TRoad& road : status.Roads)
        EXPECT_EQ(road.State, tobrel::TFeedStatus::TRoad::rsConnected) << road.Name;
    EXPECT_GT(status.Roads[1].LastMessageMs, 0);

    // P2P地震情報 is cut; what it published meanwhile is in its history,
    // newest first. Back, it reads the history once and posts what it
    // missed; the same item on its socket again is dropped by its id.
    FP2P.SetHistory({P2P("552-lowered.json"), P2P("552-warning.json"), P2P("551-destination.json"),
                     P2P("551-scale-prompt.json")});
    FP2P.DropConnection();
    ASSERT_TRUE(FP2P.WaitForConnections(2, 30s)) << FeedLog();
    ASSERT_TRUE(WaitForPosts(3)) << FeedLog();
    ASSERT_EQ(FP2P.HistoryQueries().size(), 2u);
    EXPECT_EQ(FP2P.HistoryQueries()[1], "codes=551&codes=552&limit=100");
    FP2P.Send(P2P("552-lowered.json"));
    // Wolfx's early warnings went on all the while.
    FWolfx.Send(SampleLines("wolfx-noto-2024.jsonl")[2]);
    ASSERT_TRUE(WaitForPosts(4)) << FeedLog();
    PumpUntil([] { return false; }, 1500ms); // nothing more comes

    const std::vector<std::string> statuses = Statuses();
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_TRUE(Holds(statuses[0], "震源に関する情報")) << statuses[0];
    EXPECT_TRUE(Holds(statuses[1], "津波警報")) << statuses[1];
    EXPECT_TRUE(Holds(statuses[2], "津波")) << statuses[2];
    EXPECT_NE(statuses[1], statuses[2]);
    EXPECT_TRUE(Holds(statuses[3], "緊急地震速報")) << statuses[3];
    EXPECT_TRUE(FeedLogHas("Decode:")) << FeedLog();
    EXPECT_TRUE(FeedLogHas("P2P地震情報: 1 items of the history are new")) << FeedLog();
    Stop();
}

TEST_F(FeedRoadsEndToEnd, AGapOfEveryRoadIsCaughtUpAndAHugeHistoryIsBounded) {
    ASSERT_NO_FATAL_FAILURE(Start());

    // Every socket is cut. Meanwhile JMA published the 震源に関する情報 and
    // a tsunami warning (and early warnings, which no road fetches again).
    FP2P.SetHistory(
        {P2P("552-warning.json"), P2P("551-destination.json"), P2P("551-scale-prompt.json")});
    FList.AnswerWith("query_jmaeqlist", WolfxList("震源に関する情報"));
    FWolfx.DropConnection();
    FList.DropConnection();
    FP2P.DropConnection();
    ASSERT_TRUE(FWolfx.WaitForConnections(2, 30s)) << FeedLog();
    ASSERT_TRUE(FList.WaitForConnections(2, 30s)) << FeedLog();
    ASSERT_TRUE(FP2P.WaitForConnections(2, 30s)) << FeedLog();
    ASSERT_TRUE(WaitForPosts(2)) << FeedLog();
    // The list was asked for again once it was back; its copy went no further.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::vector<std::string> received = FList.Received();
            return std::count(received.begin(), received.end(), "query_jmaeqlist") >= 1 &&
                   FeedLogHas("Wolfx: asking for the earthquake list");
        },
        30s));
    PumpUntil([] { return false; }, 1500ms);
    std::vector<std::string> statuses = Statuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(Holds(statuses[0], "震源に関する情報")) << statuses[0];
    EXPECT_TRUE(Holds(statuses[1], "津波警報")) << statuses[1];

    // A history of thousands of items: only the newest hundred are read,
    // the others counted; nothing of another code is posted, and the feed
    // goes on.
    std::string huge = "[";
    const json peers = json::parse(P2P("555-areapeers.json"));
    for (int i = 0; i < 5000; ++i) {
        json item = peers;
        item["id"] = "peers-" + std::to_string(i);
        huge += (i ? "," : "") + item.dump();
    }
    FP2P.SetHistoryBody(huge + "]");
    FP2P.DropConnection();
    ASSERT_TRUE(FP2P.WaitForConnections(3, 30s)) << FeedLog();
    ASSERT_TRUE(PumpUntil([&] { return FeedLogHas("4900 more were left out"); }, 30s)) << FeedLog();
    FWolfx.Send(SampleLines("wolfx-noto-2024.jsonl")[2]);
    ASSERT_TRUE(WaitForPosts(3)) << FeedLog();
    PumpUntil([] { return false; }, 1000ms);
    statuses = Statuses();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_TRUE(Holds(statuses[2], "緊急地震速報")) << statuses[2];
    Stop();
}
