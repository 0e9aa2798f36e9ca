// One check of a quake's values serves the record line, the map and the
// estimates: what it drops, neither of them shows.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feed/feed_receiver.h"
#include "jma/plausible_values.h"
#include "jma/record_line.h"
#include "map/map_scene.h"
#include "map_report_sample.h"

using namespace tobrel;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(PlausibleValues, EachValueWithinItsRange) {
    struct TCase {
        TQuakeValues Given;
        TQuakeValues Kept;
        std::vector<std::string> Dropped;
    };
    const TCase cases[] = {
        {{37.5, 137.2, 10, 7.4}, {37.5, 137.2, 10, 7.4}, {}},
        {{}, {}, {}},
        // The edges are kept.
        {{-90, -180, 0, -3}, {-90, -180, 0, -3}, {}},
        {{90, 180, 1000, 10}, {90, 180, 1000, 10}, {}},
        // Just past them is not; a place needs both its halves.
        {{90.01, 137.2, 1000.5, 10.1},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         {"latitude 90.01", "longitude 137.2", "depth 1000.5 km", "magnitude 10.1"}},
        {{37.5, -180.5, -0.5, -3.5},
         {},
         {"latitude 37.5", "longitude -180.5", "depth -0.5 km", "magnitude -3.5"}},
        {{37.5, std::nullopt, 10, 7.4}, {std::nullopt, std::nullopt, 10, 7.4}, {"latitude 37.5"}},
        // What no number is.
        {{NaN, 137.2, Infinity, -Infinity},
         {},
         {"latitude nan", "longitude 137.2", "depth inf km", "magnitude -inf"}},
        {{37.5, 137.2, 1e20, 7.4}, {37.5, 137.2, std::nullopt, 7.4}, {"depth 1e+20 km"}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> dropped;
        const TQuakeValues kept = CheckQuakeValues(c.Given, &dropped);
        EXPECT_EQ(kept, c.Kept) << (dropped.empty() ? "" : dropped[0]);
        EXPECT_EQ(dropped, c.Dropped);
    }
}

// A depth of 1e20 km once gave "S波まで -9223372036854775808秒" on the map.
TEST(PlausibleValues, NeitherTheLineNorTheMapBelievesAnImpossibleValue) {
    const TSite kanazawa{36.56, 136.65, 1.0};
    TFeedReport deep = test::NotoWarningReport();
    deep.DepthKm = 1e20;
    const TMapScene scene = MakeMapScene(deep, kanazawa);
    EXPECT_EQ(scene.SiteLines, std::vector<std::string>{"現在地"});
    EXPECT_EQ(scene.DepthText, "");
    EXPECT_EQ(scene.MagnitudeText, "M7.4");
    EXPECT_TRUE(scene.Epicentre && scene.PFront.empty() && scene.SFront.empty());

    TFeedReport misplaced = test::NotoWarningReport();
    misplaced.Longitude = 1e300;
    misplaced.Magnitude = 1e300;
    const TMapScene lost = MakeMapScene(misplaced, kanazawa);
    EXPECT_FALSE(lost.Epicentre);
    EXPECT_EQ(lost.MagnitudeText, "");
    EXPECT_EQ(lost.SiteLines, std::vector<std::string>{"現在地"});
    // The map still frames the user's place.
    EXPECT_LT(lost.Extent.West, kanazawa.Longitude);
    EXPECT_GT(lost.Extent.East, kanazawa.Longitude);

    // The record line leaves the same fields empty, estimates included.
    const std::string line = MakeRecordLine(misplaced, "20240101161029", kanazawa);
    EXPECT_EQ(line, "0,20240101161010,3,0,20240101161028,20240101161029,20240101161009,"
                    "石川県能登地方,,,,10,,6強程度以上,,,,390391380381,正常,,,,");
}

// The receiver checks once, before the picture and the line, and logs what
// it dropped.
TEST(PlausibleValues, TheReceiverHandsOnOnlyCheckedValues) {
    std::vector<std::string> log, lines;
    std::vector<TFeedReport> pictured;
    TFeedReceiver receiver(
        TFeedReceiver::frWolfx, std::nullopt,
        [&](const std::string& label, const std::string& text) { log.push_back(label + ":" + text); },
        [&](const std::string& line) { lines.push_back(line); });
    receiver.SetPictureMaker([&](const TFeedReport& report) {
        pictured.push_back(report);
        return std::string("0001");
    });
    receiver.HandleMessage(nlohmann::json{{"type", "jma_eew"},
                                          {"EventID", "20240101161010"},
                                          {"Serial", 1},
                                          {"AnnouncedTime", "2024/01/01 16:10:22"},
                                          {"Latitude", 37.5},
                                          {"Longitude", 137.2},
                                          {"Magunitude", 7.4},
                                          {"Depth", 1e20}}
                               .dump());
    ASSERT_EQ(pictured.size(), 1u);
    EXPECT_FALSE(pictured[0].DepthKm);
    EXPECT_EQ(pictured[0].Magnitude, 7.4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(",37.50N 137.20E,7.4,,"), std::string::npos) << lines[0];
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Decode:event 20240101161010 serial 1: depth 1e+20 km is not plausible and "
                      "counts as not known");
}
