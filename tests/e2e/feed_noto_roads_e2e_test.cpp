// The 2024 Noto sequence on three roads at once through the real programs:
// DM-D.S.S (its socket start, one endpoint, its telegram list and the
// listed bodies), Wolfx's early warnings and P2P地震情報 (its WebSocket and
// its history), each a stand-in, drive tobrel-feed, which drives the real
// tobrel. Each JMA report is on DM-D.S.S and on one of the others. With
// DM-D.S.S cut in the middle for a minute, every report is posted once,
// from the first road that had it; with every road cut for a minute, the
// information and tsunami telegrams of that minute are caught up from the
// telegram list, its early warnings are not.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_harness.h"
#include "feed_roads_fixture.h"
#include "feed/feed_status.h"
#include "feed_samples.h"
#include "feed_stand_in.h"
#include "json_schema_check.h"
#include "settings/service_settings.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

// How long a cut road stays away.
constexpr auto Cut = 60s;

constexpr const char* NotoEvent = "20240101161010";

// A message of P2P地震情報 from the reader's fixtures, on one line.
std::string P2P(const std::string& name) {
    return json::parse(FixtureText("p2pquake/" + name)).dump();
}

json NotoOrigin() {
    return {{"originTime", "2024-01-01T16:10:00+09:00"},
            {"arrivalTime", "2024-01-01T16:10:00+09:00"},
            {"hypocenter",
             {{"name", "石川県能登地方"},
              {"code", "390"},
              {"coordinate",
               {{"latitude", {{"text", "37.5˚N"}, {"value", "37.5000"}}},
                {"longitude", {{"text", "137.3˚E"}, {"value", "137.3000"}}},
                {"height", {{"type", "高さ"}, {"unit", "m"}, {"value", "-10000"}}},
                {"geodeticSystem", "日本測地系"}}},
              {"depth", {{"type", "深さ"}, {"unit", "km"}, {"value", "10"}}}}},
            {"magnitude", {{"type", "マグニチュード"}, {"unit", "Mj"}, {"value", "7.6"}}}};
}

// A forecast area of a tsunami warning; the first wave's arrival time where
// its condition needs one.
json TsunamiArea(const std::string& code, const std::string& name, const std::string& kindCode,
                 const std::string& kind, const std::string& lastCode, const std::string& last,
                 const std::string& condition, const std::string& height,
                 const std::string& arrival = "") {
    json firstHeight = {{"condition", condition}};
    if (!arrival.empty())
        firstHeight["arrivalTime"] = arrival;
    return {
        {"code", code},
        {"name", name},
        {"kind",
         {{"code", kindCode}, {"name", kind}, {"lastKind", {{"code", lastCode}, {"name", last}}}}},
        {"firstHeight", firstHeight},
        {"maxHeight", {{"height", {{"type", "津波の高さ"}, {"unit", "m"}, {"value", height}}}}}};
}

// One of the Noto quake's telegrams: one of the fixtures with the quake's
// event, times and areas.
json NotoDocument(const std::string& fixture, bool tsunami, const std::string& report,
                  const std::string& headline, const std::function<void(json&)>& body) {
    json document = json::parse(FixtureText(fixture));
    document["eventId"] = NotoEvent;
    document["pressDateTime"] = report;
    document["reportDateTime"] = report;
    document["targetDateTime"] = tsunami ? report : "2024-01-01T16:10:00+09:00";
    document["headline"] = headline;
    body(document["body"]);
    return document;
}

// The DM-D.S.S data message of a telegram of the given type, as the socket
// and the telegram list carry it.
std::string NotoMessage(const json& document, const std::string& type) {
    json message = json::parse(DmdataData(document.dump(), "gzip", "base64", type));
    message["classification"] = "telegram.earthquake";
    return message.dump();
}

json Vxse51Document() {
    return NotoDocument(
        "vxse51-2021-fukushima.json", false, "2024-01-01T16:12:00+09:00",
        "１日１６時１０分ころ、地震による強い揺れを感じました。震度３以上が観測された地域をお知らせ"
        "します。",
        [](json& body) {
            body["intensity"] = {
                {"maxInt", "7"},
                {"prefectures", {{{"code", "17"}, {"name", "石川県"}, {"maxInt", "7"}}}},
                {"regions", {{{"code", "390"}, {"name", "石川県能登"}, {"maxInt", "7"}}}}};
        });
}

json Vxse52Document() {
    return NotoDocument("vxse52-m8-shallow.json", false, "2024-01-01T16:14:00+09:00",
                        "１日１６時１０分ころ、地震がありました。",
                        [](json& body) { body["earthquake"] = NotoOrigin(); });
}

json Vtse41MajorDocument() {
    return NotoDocument("vtse41-major.json", true, "2024-01-01T16:22:00+09:00",
                        "能登半島に大津波警報を発表しました。", [](json& body) {
                            body["earthquakes"] = {NotoOrigin()};
                            body["tsunami"]["forecasts"] = {
                                TsunamiArea("391", "石川県能登", "52", "大津波警報", "51",
                                            "津波警報", "津波到達中と推測", "5"),
                                TsunamiArea("390", "富山県", "51", "津波警報", "62", "津波注意報",
                                            "ただちに津波来襲と予測", "3",
                                            "2024-01-01T16:22:00+09:00")};
                        });
}

json Vtse41LoweredDocument() {
    return NotoDocument(
        "vtse41-major.json", true, "2024-01-02T01:15:00+09:00",
        "能登半島の津波警報を津波注意報に切り替えました。", [](json& body) {
            body["earthquakes"] = {NotoOrigin()};
            body["tsunami"]["forecasts"] = {TsunamiArea("391", "石川県能登", "62", "津波注意報",
                                                        "51", "津波警報", "第１波の到達を確認",
                                                        "1"),
                                            TsunamiArea("390", "富山県", "62", "津波注意報", "51",
                                                        "津波警報", "第１波の到達を確認", "1")};
            body["comments"] = {
                {"warning",
                 {{"text", "＜津波注意報＞\n海の中や海岸付近は危険です。"}, {"codes", {"0149"}}}}};
        });
}

std::string Vxse51() {
    return NotoMessage(Vxse51Document(), "VXSE51");
}
std::string Vxse52() {
    return NotoMessage(Vxse52Document(), "VXSE52");
}
std::string Vtse41Major() {
    return NotoMessage(Vtse41MajorDocument(), "VTSE41");
}
std::string Vtse41Lowered() {
    return NotoMessage(Vtse41LoweredDocument(), "VTSE41");
}

class FeedNotoRoadsEndToEnd : public TFeedRoadsTest {
  protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    FeedNotoRoadsEndToEnd()
        : FFiles(MakeTestCertificates(FE2e.Folder(), "feed-")),
          FDmdata({false, true, "test-api-key", "dmdata.v2", FFiles}),
          FWolfx(TFeedStandIn::TOptions{}), FP2P([] {
              TFeedStandIn::TOptions options;
              options.History = true;
              return options;
          }()),
          // The early warnings of event 20240101161010: its first forecast,
          // its warning (serial 3), and the cancelled one of 16:11:33.
          FDmdataWarnings(SampleLines("dmdata-noto-2024.jsonl")),
          FWolfxWarnings(SampleLines("wolfx-noto-2024.jsonl")) {}

    // The feed on DM-D.S.S, Wolfx's early warnings and P2P地震情報, without
    // maps, once each road is up, the telegram list's cursor is taken and
    // P2P地震情報's newest item is known; then Tobrel.
    void Start() {
        ASSERT_EQ(FDmdataWarnings.size(), 5u);
        ASSERT_EQ(FWolfxWarnings.size(), 4u);
        // The newest item of P2P地震情報 at the start: a quake of 2019.
        FP2P.SetHistory({P2P("551-detail-scale.json")});
        FE2e.WriteSettings();
        WriteWholeFile(FeedConfig(),
                       "[Feed]\r\nSources=dmdata,wolfx,p2pquake\r\nCAFile=" + FFiles.CAFile +
                           "\r\n[Location]\r\nLatitude=37.39\r\nLongitude=136.90\r\nAreaCode=390"
                           "\r\n[Map]\r\nEnabled=0\r\n[DMData]\r\nApiKey=" +
                           tobrel::EncipherSecret("test-api-key") + "\r\nApiUrl=" +
                           FDmdata.TicketUrl() + "\r\nEndpoints=" + FDmdata.Endpoint() +
                           "\r\n[Wolfx]\r\nUrl=" + FWolfx.WebSocketUrl() +
                           "\r\nEqlistUrl=none\r\n[P2PQuake]\r\nUrl=" + FP2P.WebSocketUrl() +
                           "\r\nHistoryUrl=" + FP2P.HistoryUrl() + "\r\n");
        StartFeed();
        ASSERT_TRUE(PumpUntil(
            [&] {
                return FDmdata.Connections() == 1 && FWolfx.Connections() == 1 &&
                       FP2P.Connections() == 1 && FDmdata.ListQueries().size() == 1 &&
                       FP2P.HistoryQueries().size() == 1;
            },
            30s))
            << FeedLog();
        ASSERT_NO_FATAL_FAILURE(StartProgram("390"));
    }

    // Post count went out, and the status file names road as the road of
    // the report.
    void ExpectPost(std::size_t count, const std::string& road) {
        ASSERT_TRUE(PumpUntil([&] { return FE2e.Posts().size() >= count; }, 60s))
            << "post " << count << "\n"
            << FeedLog();
        // The status file hears of a report after it went out.
        const std::string before = FLastReport;
        ASSERT_TRUE(PumpUntil(
            [&] {
                const auto status = Status();
                return status && !status->LastReport.empty() && status->LastReport != before;
            },
            30s));
        FLastReport = Status()->LastReport;
        EXPECT_EQ(Status()->LastRoad, road) << "post " << count << ": " << FLastReport;
    }
    // The road is down, as the status file says.
    void WaitForDown(std::size_t road) {
        ASSERT_TRUE(PumpUntil(
            [&] {
                const auto status = Status();
                return status && status->Roads.size() == 3 &&
                       status->Roads[road].State != tobrel::TFeedStatus::TRoad::rsConnected;
            },
            30s))
            << FeedLog();
    }
    // The events of the test go on until the cut has lasted its time.
    static void WaitOutTheCut(std::chrono::steady_clock::time_point cut) {
        const auto end = cut + Cut;
        PumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, Cut);
    }
    // The posts' first lines, once nothing more comes.
    void ExpectPosts(const std::vector<std::string>& starts) {
        PumpUntil([] { return false; }, 1500ms);
        const auto posts = FE2e.Posts();
        ASSERT_EQ(posts.size(), starts.size()) << FeedLog();
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::string status = posts[i].Field("status");
            EXPECT_EQ(status.rfind(starts[i], 0), 0u) << "post " << i + 1 << ": " << status;
        }
    }

    static std::string Id(const std::string& message) { return json::parse(message)["id"]; }

    TCertificateFiles FFiles;
    TFeedStandIn FDmdata;
    TFeedStandIn FWolfx;
    TFeedStandIn FP2P;
    std::vector<std::string> FDmdataWarnings;
    std::vector<std::string> FWolfxWarnings;
    std::string FLastReport;
};

const std::string DM = "DM-D.S.S";
const std::string Wolfx = "Wolfx";
const std::string P2PQuake = "P2P地震情報";

} // namespace

// The telegrams built above are as JMA could send them: each valid against
// the published JSON Schema of its kind.
TEST(FeedNotoRoadsTelegrams, AreValidAgainstTheirSchemas) {
    EXPECT_EQ(JmaSchemaProblems({Vxse51Document(), Vxse52Document(), Vtse41MajorDocument(),
                                 Vtse41LoweredDocument()}),
              "");
}

TEST_F(FeedNotoRoadsEndToEnd, TheFirstRoadCutForAMinuteLosesNothingAndPostsNothingTwice) {
    ASSERT_NO_FATAL_FAILURE(Start());

    // The first forecast: DM-D.S.S first, Wolfx's copy dropped.
    FDmdata.Send(FDmdataWarnings[1]);
    ASSERT_NO_FATAL_FAILURE(ExpectPost(1, DM));
    FWolfx.Send(FWolfxWarnings[1]);
    ASSERT_TRUE(PumpUntil(
        [&] { return FeedLogHas("from Wolfx dropped: a copy of what DM-D.S.S brought"); }, 30s))
        << FeedLog();

    // DM-D.S.S is cut for a minute: the warning comes by Wolfx, the
    // information and the tsunami warning by P2P地震情報, none of them
    // waiting for the road that is down; DM-D.S.S lists them meanwhile.
    FDmdata.Cut();
    const auto cut = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(WaitForDown(0));
    FWolfx.Send(FWolfxWarnings[2]);
    ASSERT_NO_FATAL_FAILURE(ExpectPost(2, Wolfx));
    const std::vector<std::pair<std::string, std::string>> information = {
        {Vxse51(), "551-scale-prompt.json"},
        {Vxse52(), "551-destination.json"},
        {Vtse41Major(), "552-warning.json"}};
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < information.size(); ++i) {
        FDmdata.Publish(information[i].first);
        ids.push_back(Id(information[i].first));
        FP2P.Send(P2P(information[i].second));
        ASSERT_NO_FATAL_FAILURE(ExpectPost(3 + i, P2PQuake));
    }
    WaitOutTheCut(cut);
    ASSERT_TRUE(FDmdata.Restore());

    // Back, DM-D.S.S catches the minute up from its list: each telegram a
    // copy of what P2P地震情報 brought.
    ASSERT_TRUE(FDmdata.WaitForConnections(2, 60s)) << FeedLog();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return FeedLogCount("from DM-D.S.S dropped: a copy of what P2P地震情報 brought") == 3;
        },
        60s))
        << FeedLog();
    EXPECT_EQ(FDmdata.BodiesFetched(), ids);
    EXPECT_TRUE(FeedLogHas("3 telegrams published during the gap to fetch")) << FeedLog();

    // The next report comes by DM-D.S.S first again; P2P地震情報's copy is dropped.
    const std::string lowered = Vtse41Lowered();
    FDmdata.Publish(lowered);
    FDmdata.Send(lowered);
    ASSERT_NO_FATAL_FAILURE(ExpectPost(6, DM));
    FP2P.Send(P2P("552-lowered.json"));
    ASSERT_TRUE(PumpUntil(
        [&] { return FeedLogHas("from P2P地震情報 dropped: a copy of what DM-D.S.S brought"); },
        30s))
        << FeedLog();

    ASSERT_NO_FATAL_FAILURE(
        ExpectPosts({"[緊急地震速報]", "[緊急地震速報]", "【震度速報】", "【震源に関する情報】",
                     "【大津波警報】", "【津波注意報】"}));
    EXPECT_TRUE(FDmdata.TicketProblems().empty()) << FDmdata.TicketProblems().front();
    Stop();
}

TEST_F(FeedNotoRoadsEndToEnd, EveryRoadCutForAMinuteIsCaughtUpWithoutItsEarlyWarnings) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The early warnings of 16:10 by DM-D.S.S, Wolfx's copies dropped.
    for (std::size_t i : {1u, 2u}) {
        FDmdata.Send(FDmdataWarnings[i == 1 ? 1 : 3]);
        ASSERT_NO_FATAL_FAILURE(ExpectPost(i, DM));
        FWolfx.Send(FWolfxWarnings[i]);
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return FeedLogCount("from Wolfx dropped: a copy of what DM-D.S.S brought") == 2; },
        30s))
        << FeedLog();

    // Every road is cut for the minute from 16:11: the early warnings of
    // 16:11:33 reach no socket, and no road lists them; DM-D.S.S lists the
    // information and the tsunami warning, P2P地震情報's history holds its
    // copies (newest first).
    FDmdata.Cut();
    FWolfx.Cut();
    FP2P.Cut();
    const auto cut = std::chrono::steady_clock::now();
    for (std::size_t road = 0; road < 3; ++road)
        ASSERT_NO_FATAL_FAILURE(WaitForDown(road));
    FDmdata.Send(FDmdataWarnings[4]);
    FWolfx.Send(FWolfxWarnings[3]);
    std::vector<std::string> ids;
    for (const std::string& telegram : {Vxse51(), Vxse52(), Vtse41Major()}) {
        FDmdata.Publish(telegram);
        ids.push_back(Id(telegram));
    }
    FP2P.SetHistory({P2P("552-warning.json"), P2P("551-destination.json"),
                     P2P("551-scale-prompt.json"), P2P("551-detail-scale.json")});
    WaitOutTheCut(cut);

    // DM-D.S.S back first: the minute's telegrams from its list, oldest first.
    ASSERT_TRUE(FDmdata.Restore());
    ASSERT_TRUE(FDmdata.WaitForConnections(2, 60s)) << FeedLog();
    // They come at once: the status file names the road of the last; the
    // copies P2P地震情報 brings next name it for each.
    ASSERT_NO_FATAL_FAILURE(ExpectPost(5, DM));
    EXPECT_EQ(FDmdata.BodiesFetched(), ids);
    // Then the others, at their next try (their back-off has grown to a
    // minute): P2P地震情報's history brings copies only.
    ASSERT_TRUE(FWolfx.Restore());
    ASSERT_TRUE(FP2P.Restore());
    ASSERT_TRUE(FWolfx.WaitForConnections(2, 120s)) << FeedLog();
    ASSERT_TRUE(FP2P.WaitForConnections(2, 120s)) << FeedLog();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return FeedLogCount("from P2P地震情報 dropped: a copy of what DM-D.S.S brought") == 3;
        },
        60s))
        << FeedLog();
    EXPECT_TRUE(FeedLogHas("P2P地震情報: 3 items of the history are new")) << FeedLog();

    ASSERT_NO_FATAL_FAILURE(ExpectPosts({"[緊急地震速報]", "[緊急地震速報]", "【震度速報】",
                                         "【震源に関する情報】", "【大津波警報】"}));
    EXPECT_EQ(FDmdata.ListQueries().size(), 2u) << "one catch-up for the gap";
    EXPECT_TRUE(FDmdata.TicketProblems().empty()) << FDmdata.TicketProblems().front();
    Stop();
}
