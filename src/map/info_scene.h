#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jma/info_report.h"
#include "map/map_scene.h"

namespace tobrel {

// What the pictures of earthquake and tsunami information show, worked out
// without any drawing, in the frame of the early-warning map (1200 x 675,
// header, map, panel, footer).

// The point at which the maps show an area's intensity
// (resources/eew_area_points.csv).
struct TAreaPoint {
    std::string Code; // 3 digits
    std::string Name;
    TGeoPoint Point;
};

// Reads the table: a "code,name,prefecture,latitude,longitude" heading, then
// one area per line. A line that is not a 3-digit code, a name and a point
// in the map's region is skipped and adds one line to problems.
std::vector<TAreaPoint> ParseAreaPoints(std::string_view csv, std::vector<std::string>& problems);

// An intensity class in JMA's words: "5-" 5弱, "6+" 6強, "!5-" 5弱以上未入電.
std::string IntensityClassText(std::string_view intensityClass);

// A tsunami grade's colours: 大津波警報 purple, 津波警報 red, 津波注意報
// yellow, 津波予報 blue, 解除 grey.
TIntensityColours TsunamiGradeColours(TTsunamiInfo::TKind grade);
std::string TsunamiGradeText(TTsunamiInfo::TKind grade);

// One intensity on the map.
struct TInfoBadge {
    TPixel At;
    std::string Text; // "6強", "5弱?" for 5弱以上未入電
    TIntensityColours Colours;
};

// One station on the map: a dot in the colour of what it observed; a ringed
// one is what JMA marks 重要.
struct TInfoDot {
    TPixel At;
    TRgb Fill;
    bool Ringed = false;
};

// One group of the panel: its label in its colours and the entries under it.
struct TInfoGroup {
    std::string Label;
    TIntensityColours Colours;
    std::vector<std::string> Entries;
    bool Hatched = false; // its areas are hatched on the map (5弱以上未入電)
};

struct TInfoScene {
    TMapLayout Layout;
    TMapExtent Extent;
    int GraticuleStep = 1;
    // Header
    TRgb Band;
    TRgb Ink;
    std::string Title;      // "震度速報", "津波注意報", ...
    std::string Note;       // "訂正", "第2報"
    std::string TimeText;   // "2022/03/16 23:38 発表"
    std::string Overlay;    // "訓練", "テスト" or empty
    // Map
    std::vector<TShapeMark> Shapes; // JMA's areas and coasts, in the order of drawing
    std::optional<TPixel> Epicentre;
    std::vector<TInfoBadge> Badges; // weakest first: the strongest is drawn last
    std::vector<TInfoDot> Dots;     // likewise
    // Panel
    std::string EpicentreName; // empty: no hypocentre section
    std::string SizeText;      // "M7.4　深さ 57km"
    std::string MaxLabel;      // "最大震度"; empty: none
    std::string MaxText;
    TIntensityColours MaxColours;
    std::string GroupsHeading; // "各地の震度", "津波予報区"
    std::vector<TInfoGroup> Groups;
    std::string EntryUnit = "地域"; // of the entries that do not fit: "ほか 12 地域"
    // Footer
    std::string Disclaimer;
    std::string Credit = CoastlineCredit;
};

// The picture of earthquake information (not a cancellation): each area
// filled in its intensity's colour where shapes has the area, otherwise its
// intensity as a square at its point from points (areas without either are
// only listed).
TInfoScene MakeQuakeScene(const TQuakeInfo& info, const std::vector<TAreaPoint>& points,
                          const TAreaShapes* shapes = nullptr, const TMapLayout& layout = {});
// The picture of a tsunami telegram (not a cancellation). With shapes each
// area's coast is drawn in its grade's colour, on a map that fits the areas
// in force (the lifted ones when nothing is in force) and the epicentre.
TInfoScene MakeTsunamiScene(const TTsunamiInfo& info, const TAreaShapes* shapes = nullptr,
                            const TMapLayout& layout = {});

} // namespace tobrel
