// What the pictures of tsunami observations and long-period ground motion
// show, and where the stations go on their coasts.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed_samples.h"
#include "jma/later_information.h"
#include "map/area_marks.h"
#include "map/coast_stations.h"
#include "map/observation_scene.h"
#include "shape_probe.h"
#include "temp_folder.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

TTsunamiObservation Observation(const std::string& fixture) {
    const TFeedEvent event = ReadTsunamiObservation(FixtureText(fixture));
    EXPECT_EQ(event.Kind, TFeedEvent::feTsunamiObservation) << event.Text;
    return event.TsunamiObservation;
}

std::vector<TAreaPoint> ShippedPoints() {
    std::vector<std::string> problems;
    return ParseAreaPoints(ReadWholeFile(std::string(TOBREL_RESOURCES) + "/eew_area_points.csv"),
                           problems);
}

TTsunamiStation Station(std::string height, std::string condition = {}) {
    TTsunamiStation station;
    station.MaxHeight = std::move(height);
    station.MaxCondition = std::move(condition);
    return station;
}

std::vector<std::string> Labels(const TInfoScene& scene) {
    std::vector<std::string> labels;
    for (const TInfoGroup& group : scene.Groups)
        labels.push_back(group.Label);
    return labels;
}

// How far the pixel lies from the nearest segment of the mark's lines.
double DistanceToLines(TPixel p, const TShapeMark& mark) {
    double best = 1e9;
    for (const auto& part : mark.Parts)
        for (std::size_t k = 1; k < part.size(); ++k) {
            const TPixel a = part[k - 1], b = part[k];
            const double dx = b.X - a.X, dy = b.Y - a.Y;
            const double length2 = dx * dx + dy * dy;
            const double t =
                length2 > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2, 0.0, 1.0)
                            : 0.0;
            best = std::min(best, std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy)));
        }
    return best;
}

} // namespace

// The stations of one area go along its coast's lines, parts one after
// another, each in the middle of its share; a coast without length or
// without lines still gives what it can.
TEST(CoastStations, SpreadAlongTheCoastsLines) {
    TAreaShape coast;
    coast.Parts = {{{0, 0}, {10, 0}}, {{20, 0}, {20, 10}}}; // 20 long in two parts
    const struct {
        std::size_t Count;
        std::vector<TMercatorPoint> Expected;
    } cases[] = {
        {1, {{10, 0}}},
        {2, {{5, 0}, {20, 5}}},
        {4, {{2.5, 0}, {7.5, 0}, {20, 2.5}, {20, 7.5}}},
        {0, {}},
    };
    for (const auto& c : cases) {
        const std::vector<TMercatorPoint> points = PointsAlongCoast(coast, c.Count);
        ASSERT_EQ(points.size(), c.Expected.size()) << c.Count;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].X, c.Expected[i].X, 1e-9) << c.Count << " #" << i;
            EXPECT_NEAR(points[i].Y, c.Expected[i].Y, 1e-9) << c.Count << " #" << i;
        }
    }
    // Three hundred stations: all of them, in order along the coast.
    const std::vector<TMercatorPoint> many = PointsAlongCoast(coast, 300);
    ASSERT_EQ(many.size(), 300u);
    EXPECT_LT(many[149].X, 10.0 + 1e-9);
    EXPECT_NEAR(many[150].X, 20, 1e-9);
    EXPECT_LT(many[298].Y, many[299].Y);

    TAreaShape point;
    point.Parts = {{{3, 4}, {3, 4}}};
    const auto same = PointsAlongCoast(point, 2);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[1].X, 3);
    EXPECT_TRUE(PointsAlongCoast(TAreaShape{}, 3).empty());
}

// JMA's heights against the classes' bounds: over 3 m, over 1 m, 0.2 m and
// over; words where there is no height.
TEST(ObservationScene, WaveClassesAtTheirBounds) {
    const struct {
        std::string Height;
        std::string Condition;
        std::string Label;
    } cases[] = {
        {"3.2", "", "3m超"},     {"3", "", "1m超"},        {"1.1", "", "1m超"},
        {"1.0", "", "0.2m以上"}, {"0.2", "", "0.2m以上"},  {"0.1", "", "0.2m未満"},
        {"", "微弱", "微弱"},    {"", "観測中", "観測中"}, {"", "欠測", "欠測"},
        {"", "", "不明"},
    };
    int lastRank = 100;
    for (const auto& c : cases) {
        const TWaveClass klass = WaveClassOf(Station(c.Height, c.Condition));
        EXPECT_EQ(klass.Label, c.Label) << c.Height << c.Condition;
        EXPECT_LE(klass.Rank, lastRank) << c.Label;
        lastRank = klass.Rank;
    }
    EXPECT_EQ(WaveClassOf(Station("4")).Colours.Box,
              TsunamiGradeColours(TTsunamiInfo::ttMajorWarning).Box);
    TTsunamiStation rising = Station("3.2");
    rising.MaxOver = true;
    rising.Rising = true;
    EXPECT_EQ(WaveText(rising), "3.2m以上（上昇中）");
}

// 2011: each station a dot on its own area's coast (釜石 and 宮古 apart on
// 岩手県's), the strongest last and ringed for 重要; the panel by class with
// the highest in its box. Without shapes nothing is placed, and nothing is
// said about places.
TEST(ObservationScene, StationsOnTheirCoastsStrongestLast) {
    const TAreaShapes& shapes = ShippedShapes();
    const TTsunamiObservation info = Observation("vtse51-observation.json");
    ASSERT_EQ(info.Stations.size(), 5u);
    const TInfoScene scene = MakeTsunamiObservationScene(info, &shapes);
    EXPECT_EQ(scene.Title, "津波観測に関する情報");
    EXPECT_EQ(scene.Note, "第2報");
    EXPECT_EQ(scene.Band, TsunamiGradeColours(TTsunamiInfo::ttMajorWarning).Box);
    ASSERT_EQ(scene.Dots.size(), 5u);
    EXPECT_EQ(scene.Dots.back().Fill, TsunamiGradeColours(TTsunamiInfo::ttMajorWarning).Box);
    EXPECT_TRUE(scene.Dots.back().Ringed);
    EXPECT_EQ(scene.Dots.front().Fill, WaveClassOf(Station("", "欠測")).Colours.Box);
    for (std::size_t i = 0; i + 1 < scene.Dots.size(); ++i)
        EXPECT_FALSE(scene.Dots[i].Ringed) << i;

    // Each dot lies on the coast of its station's area, inside the map.
    const TMapProjection projection(scene.Extent, scene.Layout.MapArea());
    for (const TTsunamiStation& station : info.Stations) {
        const TShapeMark coast =
            AreaMark(*shapes.TsunamiCoast({}, station.Area), projection, false);
        int onIt = 0;
        for (const TInfoDot& dot : scene.Dots)
            if (DistanceToLines(dot.At, coast) < 1.5) {
                ++onIt;
                EXPECT_TRUE(scene.Layout.MapArea().Contains(dot.At)) << station.Name;
            }
        const auto sameArea = std::count_if(info.Stations.begin(), info.Stations.end(),
                                            [&](const auto& s) { return s.Area == station.Area; });
        EXPECT_EQ(onIt, sameArea) << station.Area;
    }
    EXPECT_GT(std::hypot(scene.Dots[4].At.X - scene.Dots[1].At.X,
                         scene.Dots[4].At.Y - scene.Dots[1].At.Y),
              20.0)
        << "釜石 and 宮古 on one spot";

    EXPECT_EQ(Labels(scene), (std::vector<std::string>{"3m超", "微弱", "観測中", "欠測"}));
    EXPECT_EQ(scene.Groups[0].Entries, std::vector<std::string>{"釜石 3.2m（上昇中） 重要"});
    EXPECT_EQ(scene.Groups[2].Entries, (std::vector<std::string>{"宮古", "石巻市鮎川"}));
    EXPECT_EQ(scene.MaxLabel + " " + scene.MaxText, "最大波 釜石 3.2m");
    EXPECT_EQ(scene.EntryUnit, "地点");
    EXPECT_EQ(scene.Credit, AreaShapesCredit);
    EXPECT_NE(scene.Disclaimer.find("沿岸上の目安"), std::string::npos);

    const TInfoScene bare = MakeTsunamiObservationScene(info);
    EXPECT_TRUE(bare.Dots.empty());
    EXPECT_EQ(Labels(bare), Labels(scene));
    EXPECT_EQ(bare.Disclaimer, "気象庁の発表をもとに描いています。");
    EXPECT_EQ(bare.Credit, CoastlineCredit);
}

// Offshore the stations have no coast: the coasts of the estimates are drawn
// in the colour of the warning their height calls for, and listed by height
// after the stations.
TEST(ObservationScene, OffshoreEstimatesColourTheirCoasts) {
    const TAreaShapes& shapes = ShippedShapes();
    TTsunamiObservation info = Observation("vtse52-offshore.json");
    ASSERT_EQ(info.Kind, TTsunamiObservation::toOffshore);
    TInfoScene scene = MakeTsunamiObservationScene(info, &shapes);
    EXPECT_TRUE(scene.Dots.empty());
    ASSERT_EQ(scene.Shapes.size(), 2u); // casing and line
    EXPECT_EQ(scene.Shapes.back().Line, TsunamiGradeColours(TTsunamiInfo::ttWarning).Box);
    EXPECT_EQ(Labels(scene), (std::vector<std::string>{"1m超", "沿岸の推定 3m"}));
    EXPECT_EQ(scene.Groups[1].Entries,
              std::vector<std::string>{"青森県太平洋沿岸 到達と推定 重要"});
    EXPECT_EQ(scene.MaxLabel, "沖合の最大波");

    const struct {
        std::string Height;
        TTsunamiInfo::TKind Grade;
    } heights[] = {{"巨大", TTsunamiInfo::ttMajorWarning}, {"10m超", TTsunamiInfo::ttMajorWarning},
                   {"5m", TTsunamiInfo::ttMajorWarning},   {"高い", TTsunamiInfo::ttWarning},
                   {"3m", TTsunamiInfo::ttWarning},        {"1m", TTsunamiInfo::ttAdvisory},
                   {"推定中", TTsunamiInfo::ttLifted}};
    info.Estimates.clear();
    for (const auto& h : heights)
        info.Estimates.push_back({"宮城県", "", h.Height, false});
    scene = MakeTsunamiObservationScene(info, &shapes);
    ASSERT_EQ(scene.Groups.size(), 1 + std::size(heights));
    for (std::size_t i = 0; i < std::size(heights); ++i) {
        EXPECT_EQ(scene.Groups[i + 1].Label, "沿岸の推定 " + heights[i].Height);
        EXPECT_EQ(scene.Groups[i + 1].Colours.Box, TsunamiGradeColours(heights[i].Grade).Box)
            << heights[i].Height;
    }
}

TEST(ObservationScene, TideTimesByAreaOnTheirCoasts) {
    const TTsunamiObservation info = Observation("vtse51-tide-times.json");
    ASSERT_EQ(info.Kind, TTsunamiObservation::toTideTimes);
    ASSERT_FALSE(info.TideStations.empty());
    const TInfoScene scene = MakeTsunamiObservationScene(info, &ShippedShapes());
    EXPECT_EQ(scene.Dots.size(), info.TideStations.size());
    EXPECT_EQ(scene.Groups.front().Label, info.TideStations.front().Area);
    EXPECT_EQ(scene.Groups.front().Entries.front(), "石巻市鮎川 満潮14:30 第1波15:00");
}

// 宮城県北部 階級3 of 2020 and the areas under it: filled in their class's
// colour, the strongest last; without a shape an area is a square at its
// point, one per point with the strongest class there. 階級0 is not drawn.
TEST(ObservationScene, LongPeriodAreasByClass) {
    const TFeedEvent event = ReadLongPeriodInformation(FixtureText("vxse62-long-period.json"));
    ASSERT_EQ(event.Kind, TFeedEvent::feLongPeriod) << event.Text;
    TLongPeriodInfo info = event.LongPeriod;
    const std::vector<TAreaPoint> points = ShippedPoints();
    const TInfoScene scene = MakeLongPeriodScene(info, points, &ShippedShapes());
    EXPECT_EQ(scene.Title, "長周期地震動に関する観測情報");
    ASSERT_EQ(scene.Shapes.size(), 4u);
    EXPECT_EQ(scene.Shapes.front().Fill, LongPeriodClassColours("1").Box);
    EXPECT_EQ(scene.Shapes.back().Fill, LongPeriodClassColours("3").Box);
    EXPECT_TRUE(scene.Badges.empty());
    EXPECT_EQ(Labels(scene), (std::vector<std::string>{"階級3", "階級2", "階級1"}));
    EXPECT_EQ(scene.Groups[2].Entries, (std::vector<std::string>{"宮城県南部", "岩手県内陸南部"}));
    EXPECT_EQ(scene.MaxLabel + " " + scene.MaxText, "最大階級 3");
    EXPECT_EQ(scene.MaxColours.Box, LongPeriodClassColours("3").Box);

    info.Areas.push_back({"250", "福島県中通り", "0"});
    info.Areas.push_back({"999", "", "x"});
    const TInfoScene squares = MakeLongPeriodScene(info, points);
    ASSERT_EQ(squares.Badges.size(), 2u); // 宮城県's areas share a point, 岩手県's is another
    EXPECT_EQ(squares.Badges.back().Text, "3");
    EXPECT_EQ(squares.Badges.back().Colours.Box, LongPeriodClassColours("3").Box);
    EXPECT_EQ(squares.Badges.front().Text, "1");
    EXPECT_EQ(Labels(squares), Labels(scene));
    EXPECT_NE(squares.Disclaimer.find("都道府県の位置"), std::string::npos);
    // JMA's colours rise from blue through yellow and red to purple.
    EXPECT_EQ(LongPeriodClassColours("4").Box, (TRgb{160, 0, 160}));
}
