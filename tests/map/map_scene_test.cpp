#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jma/record_line.h"
#include "map/area_shapes.h"
#include "map/map_scene.h"
#include "map_report_sample.h"
#include "shape_probe.h"

using namespace tobrel;

namespace {

TFeedReport NotoWarning() { return test::NotoWarningReport(); }

double DistanceToPolyline(TPixel p, const std::vector<TPixel>& line) {
    double best = 1e18;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const TPixel a = line[i - 1], b = line[i];
        const double dx = b.X - a.X, dy = b.Y - a.Y;
        const double t = std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / (dx * dx + dy * dy),
                                    0.0, 1.0);
        best = std::min(best, std::hypot(a.X + t * dx - p.X, a.Y + t * dy - p.Y));
    }
    return best;
}

TEST(MapScene, WarningWithPlace) {
    const TSite kanazawa{36.56, 136.65, 1.0};
    const TMapScene scene = MakeMapScene(NotoWarning(), kanazawa);
    EXPECT_EQ(scene.Title, "緊急地震速報（警報）");
    EXPECT_TRUE(scene.Warning);
    EXPECT_EQ(scene.ReportText, "第3報");
    EXPECT_EQ(scene.TimeText, "2024/01/01 16:10:28 発表");
    EXPECT_EQ(scene.Overlay, "");
    EXPECT_EQ(scene.MagnitudeText, "M7.4");
    EXPECT_EQ(scene.DepthText, "深さ 10km");
    EXPECT_FALSE(scene.Assumed);
    EXPECT_EQ(scene.MaxIntensityColours.Box, (TRgb{165, 0, 33}));
    EXPECT_EQ(scene.WarnedAreaCount, 4u);
    const TPixelRect area = scene.Layout.MapArea();
    ASSERT_TRUE(scene.Epicentre && scene.Site);
    EXPECT_TRUE(area.Contains(*scene.Epicentre));
    EXPECT_TRUE(area.Contains(*scene.Site));
    // 19 s after a 10 km deep origin both fronts are out; P ahead of S.
    ASSERT_FALSE(scene.PFront.empty());
    ASSERT_FALSE(scene.SFront.empty());
    EXPECT_GT(std::hypot(scene.PFront[0].X - scene.Epicentre->X, scene.PFront[0].Y - scene.Epicentre->Y),
              std::hypot(scene.SFront[0].X - scene.Epicentre->X, scene.SFront[0].Y - scene.Epicentre->Y));
    // Kanazawa is about 110 km away: the S wave is there after some 31 s.
    ASSERT_EQ(scene.SiteLines.size(), 3u);
    EXPECT_EQ(scene.SiteLines[0], "現在地");
    EXPECT_EQ(scene.SiteLines[1].rfind("推定震度 ", 0), 0u) << scene.SiteLines[1];
    EXPECT_EQ(scene.SiteLines[2].rfind("S波まで ", 0), 0u) << scene.SiteLines[2];

    // When the report comes as the S wave reaches the place, its front runs through it.
    TFeedReport atSite = NotoWarning();
    const long whole = std::lround(EstimateAtSite(kanazawa, 37.5, 137.2, 10, 7.4).SSeconds);
    atSite.ReportTime = "202401011610" + std::to_string(9 + whole).substr(0, 2);
    ASSERT_LT(9 + whole, 60);
    const TMapScene arriving = MakeMapScene(atSite, kanazawa);
    // Rounding to whole seconds leaves up to half a second of 3.5 km/s.
    const double kmPerPixel = 111.0 * (arriving.Extent.East - arriving.Extent.West) /
                              arriving.Layout.MapArea().Width * std::cos(36.56 * M_PI / 180);
    EXPECT_LT(DistanceToPolyline(*arriving.Site, arriving.SFront), 2.0 / kmPerPixel + 1);
}

TEST(MapScene, KindsMarksAndAssumedHypocentre) {
    TFeedReport forecast = NotoWarning();
    forecast.Warning = false;
    forecast.Last = true;
    forecast.Status = TFeedReport::rsDrill;
    const TMapScene drill = MakeMapScene(forecast, std::nullopt);
    EXPECT_EQ(drill.Title, "緊急地震速報（予報）");
    EXPECT_EQ(drill.ReportText, "第3報（最終報）");
    EXPECT_EQ(drill.Overlay, "訓練");
    EXPECT_FALSE(drill.Site);
    EXPECT_TRUE(drill.SiteLines.empty());

    forecast.Status = TFeedReport::rsTest;
    EXPECT_EQ(MakeMapScene(forecast, std::nullopt).Overlay, "テスト");

    // PLUM: the place is framed, but no ✕, no fronts, no M and no depth.
    TFeedReport plum = NotoWarning();
    plum.AssumedHypocentre = true;
    plum.Magnitude = 1.0;
    const TMapScene assumed = MakeMapScene(plum, TSite{36.56, 136.65, 1.0});
    EXPECT_TRUE(assumed.Assumed);
    EXPECT_FALSE(assumed.Epicentre);
    EXPECT_TRUE(assumed.PFront.empty() && assumed.SFront.empty());
    EXPECT_EQ(assumed.MagnitudeText + assumed.DepthText, "");
    EXPECT_EQ(assumed.SiteLines, (std::vector<std::string>{"現在地"}));

    // Before the P wave reaches the surface: no circles yet.
    TFeedReport early = NotoWarning();
    early.DepthKm = 400;
    early.ReportTime = "20240101161028";
    EXPECT_TRUE(MakeMapScene(early, std::nullopt).PFront.empty());
    // No position: the widest map, no marks.
    TFeedReport unplaced = NotoWarning();
    unplaced.Latitude.reset();
    const TMapScene nowhere = MakeMapScene(unplaced, std::nullopt);
    EXPECT_FALSE(nowhere.Epicentre);
    EXPECT_DOUBLE_EQ(nowhere.Extent.East - nowhere.Extent.West, MaxMapDegrees);
}

TEST(MapScene, IntensityColoursAndClasses) {
    const struct {
        const char* Words;
        TRgb Box;
    } colours[] = {{"1", {242, 242, 255}},      {"3", {0, 65, 255}},     {"4", {250, 230, 150}},
                   {"5弱", {255, 230, 0}},      {"5強", {255, 153, 0}},  {"6弱", {255, 40, 0}},
                   {"6強程度以上", {165, 0, 33}}, {"7", {180, 0, 104}},   {"不明", {200, 200, 200}},
                   {"", {200, 200, 200}}};
    for (const auto& row : colours)
        EXPECT_EQ(IntensityColours(row.Words).Box, row.Box) << row.Words;

    const struct {
        double Value;
        const char* Words;
    } classes[] = {{-1.0, "0"}, {0.5, "1"}, {3.4, "3"}, {4.5, "5弱"}, {4.9, "5弱"},
                   {5.0, "5強"}, {5.9, "6弱"}, {6.4, "6強"}, {6.5, "7"}};
    for (const auto& row : classes)
        EXPECT_EQ(IntensityClassWords(row.Value), row.Words) << row.Value;
}

TEST(MapScene, WarnedAreaLines) {
    const std::vector<std::string> four = {"a", "b", "c", "d"};
    const struct {
        const char* Description;
        std::vector<std::string> Names;
        std::size_t Count;
        int MaxLines;
        std::vector<std::string> Lines;
    } cases[] = {
        {"names that fit", four, 4, 4, four},
        {"more names than lines", four, 4, 3, {"a", "b", "ほか2地域"}},
        {"codes only: the count", {}, 12, 3, {"12地域"}},
        {"none", {}, 0, 3, {"なし"}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(WarnedAreaLines(row.Names, row.Count, row.MaxLines), row.Lines) << row.Description;
}

} // namespace

namespace {

// With JMA's area shapes: a warning's 府県予報区 shaded under the estimated
// intensities and outlined over them, and framed whole; a forecast shades
// nothing; without shapes the map is as it was.
TEST(MapScene, AWarningsAreasAndEstimatesWithShapes) {
    TFeedReport report = NotoWarning();
    report.AreaEstimates = {{"390", "石川県能登", "6+"}, {"391", "石川県加賀", "5-"},
                            {"380", "富山県東部", "4"}};
    const TAreaShapes& shapes = test::ShippedShapes();
    const TMapScene scene = MakeMapScene(report, TSite{35.69, 139.70, 1.0}, &shapes);
    // 石川 and 富山 shaded, three estimates, the two outlines.
    ASSERT_EQ(scene.Shapes.size(), 7u);
    for (int i : {0, 1}) {
        EXPECT_EQ(scene.Shapes[i].Fill, map_colours::WarningBand);
        EXPECT_LT(scene.Shapes[i].FillAlpha, 255);
        EXPECT_FALSE(scene.Shapes[i].Line.has_value());
    }
    EXPECT_EQ(scene.Shapes[2].Fill, IntensityColours("4").Box);
    EXPECT_EQ(scene.Shapes[4].Fill, IntensityColours("6強").Box);
    for (int i : {5, 6}) {
        EXPECT_FALSE(scene.Shapes[i].Fill.has_value());
        EXPECT_EQ(scene.Shapes[i].Line, map_colours::WarningBand);
    }
    EXPECT_EQ(scene.Credit, AreaShapesCredit);
    // 石川's frame lies on the map: 舳倉島 in the north to the south of 加賀.
    const TMapProjection projection(scene.Extent, scene.Layout.MapArea());
    const TAreaShape& ishikawa = *shapes.WarningArea("9170");
    for (const TGeoPoint& corner : FrameCorners(ishikawa))
        EXPECT_TRUE(scene.Layout.MapArea().Contains(projection.ToPixel(corner)));

    TFeedReport forecast = report;
    forecast.Warning = false;
    const TMapScene quiet = MakeMapScene(forecast, std::nullopt, &shapes);
    ASSERT_EQ(quiet.Shapes.size(), 3u);
    EXPECT_EQ(quiet.Shapes[0].Fill, IntensityColours("4").Box);

    const TMapScene bare = MakeMapScene(report, std::nullopt);
    EXPECT_TRUE(bare.Shapes.empty());
    EXPECT_EQ(bare.Credit, CoastlineCredit);
    EXPECT_EQ(MakeMapScene(NotoWarning(), std::nullopt, &shapes).Credit, AreaShapesCredit);
    TFeedReport nothing = forecast;
    nothing.AreaEstimates.clear();
    EXPECT_EQ(MakeMapScene(nothing, std::nullopt, &shapes).Credit, CoastlineCredit);
}

} // namespace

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
