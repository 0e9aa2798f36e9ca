// What the receiver adds to the readers of JMA's information: repeats
// dropped, Wolfx's first earthquake list, the kind of a cancelled tsunami
// telegram, the later kinds delivered whole and once, and the one check of
// a quake's values before the picture and the line.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/comma_fields.h"
#include "common/jst_time.h"
#include "feed/feed_receiver.h"
#include "feed_samples.h"
#include "jma/feed_report.h"
#include "recorded_messages.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

struct TReceiverRun {
    std::vector<std::string> Lines;
    std::vector<std::string> Log;
    TUnixMs Now = *ParseJst14("20220316233900");
    TFeedReceiver Receiver;

    explicit TReceiverRun(TFeedReceiver::TSource source)
        : Receiver(
              source, std::nullopt,
              [this](const std::string& label, const std::string& text) {
                  Log.push_back(label + ":" + text);
              },
              [this](const std::string& line) { Lines.push_back(line); }, [this] { return Now; }) {}
};

} // namespace

TEST(InfoLine, ReceiverDropsRepeatsAndNamesTheKindOfACancelledTelegram) {
    TReceiverRun run(TFeedReceiver::frDmdata);
    int pictures = 0;
    run.Receiver.SetInfoPictureMakers(
        [&](const TQuakeInfo&) { return std::to_string(++pictures); },
        [&](const TTsunamiInfo&) { return std::to_string(++pictures); });
    const std::string advisory = SampleMessage("VTSE41");
    EXPECT_TRUE(run.Receiver.HandleMessage(advisory).Line.has_value());
    EXPECT_FALSE(run.Receiver.HandleMessage(advisory).Line.has_value());
    EXPECT_NE(run.Log.back().find("already taken"), std::string::npos) << run.Log.back();
    run.Receiver.HandleMessage(
        DmdataData(FixtureText("vtse41-cancel.json"), "gzip", "base64", "VTSE41"));
    ASSERT_EQ(run.Lines.size(), 2u);
    EXPECT_EQ(run.Lines[0].substr(run.Lines[0].rfind(',')), ",1"); // the picture's number
    // The advisory's kind; a cancellation has no picture.
    EXPECT_EQ(run.Lines[1], "7,3,0,2,20220316233634,20220316234200,,,,,,,,,,");
    EXPECT_EQ(pictures, 1);
}

TEST(InfoLine, WolfxFirstListCountsAsSeenUnlessFreshOrReplayed) {
    const std::vector<std::string> lines = SampleLines("wolfx-fukushima-2022.jsonl");
    const struct {
        const char* Name;
        long long MinutesAfterQuake;
        bool Replay;
        std::size_t Taken;
    } cases[] = {
        {"live, started a day later: the first list is the past", 24 * 60, false, 1},
        {"live, started a minute after the quake: its entry goes out", 1, false, 2},
        {"replay: every list is taken", 24 * 60, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TReceiverRun run(TFeedReceiver::frWolfx);
        run.Now = *ParseJst14("20220316233600") + c.MinutesAfterQuake * 60 * 1000;
        if (c.Replay)
            run.Receiver.TakeFirstEarthquakeList();
        run.Receiver.HandleMessage(lines[2]);
        run.Receiver.HandleMessage(lines[2]); // the list again after a reconnect
        run.Receiver.HandleMessage(lines[3]);
        ASSERT_EQ(run.Lines.size(), c.Taken);
        // The list has no report time: the feed's clock gives it.
        const std::string start = "6,3,0,0,20220316233634,," + FormatJst14(run.Now) + ",2022031623";
        EXPECT_EQ(run.Lines.back().rfind(start, 0), 0u) << run.Lines.back();
    }
}

// The one plausibility check of the feed serves the information too.
TEST(InfoLine, ImplausibleValuesCountAsNotKnownWithALogLine) {
    TReceiverRun run(TFeedReceiver::frWolfx);
    run.Receiver.TakeFirstEarthquakeList();
    run.Receiver.HandleMessage(
        R"({"type":"jma_eqlist","No1":{"Title":"震源・震度情報","EventID":"20220316233634",
            "time_full":"2022/03/16 23:36:00","location":"福島県沖","magnitude":"12.5",
            "shindo":"6+","depth":"1200km","latitude":"37.7","longitude":"141.6"}})");
    ASSERT_EQ(run.Lines.size(), 1u);
    EXPECT_EQ(run.Lines[0], "6,3,0,0,20220316233634,,20220316233900,20220316233600,福島県沖,,"
                            "37.70N 141.60E,,,6+,,,,,");
    EXPECT_NE(
        std::find(run.Log.begin(), run.Log.end(),
                  "Decode:震源・震度に関する情報 of event 20220316233634: magnitude 12.5 is not "
                  "plausible and counts as not known"),
        run.Log.end());
}

TEST(LaterInfo, ReceiverDeliversEachOnceWithoutCapOrBrokenField) {
    std::vector<std::string> lines;
    std::vector<std::string> log;
    TFeedReceiver receiver(
        TFeedReceiver::frDmdata, std::nullopt,
        [&](const std::string& label, const std::string& text) {
            log.push_back(label + ":" + text);
        },
        [&](const std::string& line) { lines.push_back(line); },
        [] { return *ParseJst14("20110311151500"); });
    int pictures = 0;
    receiver.SetObservationPictureMakers(
        [&](const TTsunamiObservation&) { return std::to_string(++pictures); },
        [&](const TLongPeriodInfo&) { return std::to_string(++pictures); });
    const std::string observation = RecordedMessage("dmdata-tohoku-2011.jsonl", 3);
    receiver.HandleMessage(observation);
    receiver.HandleMessage(observation);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(log.back().find("already taken"), std::string::npos) << log.back();
    EXPECT_EQ(lines[0].substr(lines[0].rfind(',')), ",1");

    // Three hundred stations, names with the separators of the fields in them.
    nlohmann::json doc = nlohmann::json::parse(FixtureText("vtse51-observation.json"));
    auto& observations = doc["body"]["tsunami"]["observations"];
    observations.erase(observations.begin() + 1, observations.end());
    auto& stations = observations[0]["stations"];
    stations.clear();
    for (int i = 0; i < 300; ++i)
        stations.push_back({{"code", std::to_string(i)},
                            {"name", "港" + std::to_string(i) + ",/;"},
                            {"firstHeight", {{"status", "欠測"}}}});
    receiver.HandleMessage(DmdataData(doc.dump(), "gzip", "base64", "VTSE51"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), ','), 14);
    const std::string field = SplitCommaFields(lines[1])[8];
    EXPECT_EQ(std::count(field.begin(), field.end(), '/'), 299);
    EXPECT_EQ(field.substr(0, field.find('/')), "港0、;岩手県;欠測;;;;;");

    receiver.HandleMessage(DmdataData(FixtureText("vyse50-cancel.json"), "", "utf-8", "VYSE50"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(pictures, 2) << "the Nankai Trough information has no picture";
}

// The receiver checks once, before the picture and the line, and logs what
// it dropped.
TEST(PlausibleValues, TheReceiverHandsOnOnlyCheckedValues) {
    std::vector<std::string> log, lines;
    std::vector<TFeedReport> pictured;
    TFeedReceiver receiver(
        TFeedReceiver::frWolfx, std::nullopt,
        [&](const std::string& label, const std::string& text) {
            log.push_back(label + ":" + text);
        },
        [&](const std::string& line) { lines.push_back(line); });
    receiver.SetPictureMaker([&](const TFeedReport& report) {
        pictured.push_back(report);
        return std::string("0001");
    });
    receiver.HandleMessage(nlohmann::json{
        {"type", "jma_eew"},
        {"EventID", "20240101161010"},
        {"Serial", 1},
        {"AnnouncedTime", "2024/01/01 16:10:22"},
        {"Latitude", 37.5},
        {"Longitude", 137.2},
        {"Magunitude", 7.4},
        {"Depth", 1e20}}.dump());
    ASSERT_EQ(pictured.size(), 1u);
    EXPECT_FALSE(pictured[0].DepthKm);
    EXPECT_EQ(pictured[0].Magnitude, 7.4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(",37.50N 137.20E,7.4,,"), std::string::npos) << lines[0];
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Decode:event 20240101161010 serial 1: depth 1e+20 km is not plausible and "
                      "counts as not known");
}
