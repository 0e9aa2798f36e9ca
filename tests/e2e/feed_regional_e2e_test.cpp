// A regional account through the real programs on both roads: tobrel-feed
// replays a 相模湾 quake forecast at 4 in 神奈川県, a 千葉県東方沖 quake
// forecast at 5弱 in 千葉県 and lower in 神奈川県, and the cancellation of the
// first, as DM-D.S.S and as Wolfx deliver them; the real tobrel posts to a
// Misskey account of 神奈川県 from intensity 4 exactly the forecast of its
// area and its cancellation, and everything to X.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/scrambling.h"
#include "e2e_harness.h"
#include "feed_replay.h"
#include "feed_samples.h"
#include "misskey_stand_in.h"
#include "settings/service_settings.h"

using namespace std::chrono_literals;
using namespace tobrel;
using namespace tobrel::test;
using nlohmann::json;

namespace {

// A DM-D.S.S data message of a fixture, passed on at the given time.
std::string DmdataLine(const std::string& fixture, const std::string& type,
                       const std::string& passed) {
    json message = json::parse(DmdataData(FixtureText(fixture), "gzip", "base64", type));
    message["passing"][0]["time"] = passed;
    message["head"]["time"] = passed;
    return message.dump();
}

// A Wolfx early warning: the fields the feed reads and JMA's code telegram.
std::string WolfxLine(const std::string& event, int serial, const std::string& announced,
                      const std::string& origin, const std::string& epicentre, double latitude,
                      double longitude, double magnitude, int depth, const std::string& maximum,
                      bool warning, bool cancel, const std::string& telegram) {
    return json{{"type", "jma_eew"},
                {"Title", warning ? "緊急地震速報（警報）" : "緊急地震速報（予報）"},
                {"Issue", {{"Source", "東京"}, {"Status", "通常"}}},
                {"EventID", event},
                {"Serial", serial},
                {"AnnouncedTime", announced},
                {"OriginTime", origin},
                {"Hypocenter", epicentre},
                {"Latitude", latitude},
                {"Longitude", longitude},
                {"Magunitude", magnitude},
                {"Depth", depth},
                {"MaxIntensity", maximum},
                {"isTraining", false},
                {"isAssumption", false},
                {"isWarn", warning},
                {"isFinal", cancel},
                {"isCancel", cancel},
                {"OriginalText", telegram}}
        .dump();
}

std::string DmdataRecording() {
    return DmdataLine("vxse44-sagami-forecast.json", "VXSE45", "2024-03-01T03:00:15.300Z") +
           "\n" +
           DmdataLine("vxse44-chiba-warning.json", "VXSE43", "2024-03-01T03:00:35.300Z") +
           "\n" +
           DmdataLine("vxse44-sagami-cancel.json", "VXSE45", "2024-03-01T03:00:55.300Z") + "\n";
}

std::string WolfxRecording() {
    return WolfxLine("20240301120005", 1, "2024/03/01 12:00:15", "2024/03/01 12:00:05", "相模湾",
                     35.2, 139.3, 5.9, 20, "4", false, false,
                     "37 03 00 240301120015 C11 240301120005 ND20240301120005 NCN001 "
                     "JD////////////// JN/// 349 N352 E1393 020 59 04 RK44204 RT00/// RC0//// "
                     "EBI 360 S0404 120020 00 9999=") +
           "\n" +
           WolfxLine("20240302130010", 3, "2024/03/01 12:00:35", "2024/03/01 12:00:25",
                     "千葉県東方沖", 35.7, 140.9, 5.6, 40, "5弱", true, false,
                     "37 03 00 240301120035 C11 240301120025 ND20240302130010 NCN003 "
                     "JD////////////// JN/// 341 N357 E1409 040 56 5- RK44204 RT10/// RC0//// "
                     "EBI 340 S5-5- 120040 10 341 S5-04 120045 10 301 S0404 120045 10 9999=") +
           "\n" +
           WolfxLine("20240301120005", 3, "2024/03/01 12:00:55", "2024/03/01 12:00:05", "相模湾",
                     35.2, 139.3, 5.9, 20, "4", false, true,
                     "39 03 10 240301120055 C11 240301120005 ND20240301120005 NCN003 "
                     "JD////////////// JN/// 9999=") +
           "\n";
}

class FeedRegionalEndToEnd : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    FeedRegionalEndToEnd() : FMisskey(FE2e.Service()) {}

    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
};

TEST_P(FeedRegionalEndToEnd, AKanagawaAccountGetsItsOwnAreasForecastAndItsCancellation) {
    const std::string road = GetParam();
    FE2e.WriteSettings();
    FE2e.WriteSetting("Misskey", "Enabled", "1");
    FE2e.WriteSetting("Misskey", "Host", FE2e.Service().Host());
    FE2e.WriteSetting("Misskey", "Token", EncipherSecret(FMisskey.Token()));
    FE2e.WriteSetting("Misskey", "Areas", "神奈川県");
    FE2e.WriteSetting("Misskey", "MinIntensity", "4");
    const std::string recording = FE2e.File("regional-" + road + ".jsonl");
    WriteWholeFile(recording, road == "dmdata" ? DmdataRecording() : WolfxRecording());
    const auto feed = StartReplay(FE2e, SendaiFeedSettings(FE2e), recording);
    ASSERT_TRUE(feed) << ReplayLog(FE2e);
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));

    ASSERT_TRUE(PumpUntil(
        [&] { return FE2e.Posts().size() >= 3 && FMisskey.Notes().size() >= 2; }, 90s))
        << ReplayLog(FE2e);
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0) << ReplayLog(FE2e);
    PumpUntil([] { return false; }, 1s); // nothing more comes
    for (const auto& request : FE2e.Service().Requests())
        EXPECT_EQ(request.Problem, "") << request.Path;

    // The national account: all three.
    EXPECT_EQ(FE2e.Posts().size(), 3u);
    // 神奈川県 from 4: the 相模湾 forecast and its cancellation, nothing of
    // the quake off Chiba.
    const auto notes = FMisskey.Notes();
    ASSERT_EQ(notes.size(), 2u);
    const std::string first = notes[0]["text"].get<std::string>();
    EXPECT_NE(first.find("相模湾"), std::string::npos) << first;
    EXPECT_NE(first.find("第1報"), std::string::npos) << first;
    EXPECT_EQ(notes[1]["text"].get<std::string>().rfind("【キャンセル】", 0), 0u)
        << notes[1]["text"];
    const std::string info = ReadWholeFile(FE2e.File("TobrelInfo.log"));
    EXPECT_NE(info.find(": Misskey: 対象地域で震度4未満"), std::string::npos) << info;
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, FeedRegionalEndToEnd, ::testing::Values("dmdata", "wolfx"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
