#include "map/observation_scene.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "map/area_marks.h"
#include "map/coast_stations.h"
#include "map/scene_parts.h"

namespace tobrel {

namespace {

constexpr TRgb White{255, 255, 255};
constexpr TRgb Dark{32, 32, 32};
constexpr TIntensityColours Neutral{{230, 230, 230}, Dark};
constexpr TRgb TideDot{30, 110, 230};

// "3.2" as a number; JMA's heights are digits with at most one point.
std::optional<double> Metres(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

double HeightOf(const TTsunamiStation& station) {
    return Metres(station.MaxHeight).value_or(-1);
}

// The height an offshore observation gives a coast ("3m", "10m超", 巨大,
// 高い; 推定中 while JMA estimates it), as the grade of warning such a
// height calls for; 解除's grey while it is being estimated.
TTsunamiInfo::TKind EstimateGrade(const std::string& height) {
    if (height == "巨大")
        return TTsunamiInfo::ttMajorWarning;
    if (height == "高い")
        return TTsunamiInfo::ttWarning;
    // "3m" (1 to 3 m) calls for a warning, "5m" and more for a major one.
    const std::size_t unit = height.find('m');
    const auto metres =
        unit == std::string::npos ? std::nullopt : Metres(std::string_view(height).substr(0, unit));
    if (!metres)
        return TTsunamiInfo::ttLifted;
    return *metres > 3   ? TTsunamiInfo::ttMajorWarning
           : *metres > 1 ? TTsunamiInfo::ttWarning
                         : TTsunamiInfo::ttAdvisory;
}

TGeoPoint GeoOf(TMercatorPoint point) {
    return {LatitudeOfMercatorY(point.Y), point.X};
}

// Each station's place on its area's coast (none where the area has no
// coast in shapes), the stations of one area spread along it in order.
template <typename TStation>
std::vector<std::optional<TMercatorPoint>> PlaceOnCoasts(const std::vector<TStation>& stations,
                                                         const TAreaShapes* shapes) {
    std::vector<std::optional<TMercatorPoint>> places(stations.size());
    if (shapes == nullptr)
        return places;
    std::map<std::string, std::vector<std::size_t>> byArea;
    for (std::size_t i = 0; i < stations.size(); ++i)
        if (!stations[i].Area.empty())
            byArea[stations[i].Area].push_back(i);
    for (const auto& [area, members] : byArea) {
        const TAreaShape* coast = shapes->TsunamiCoast({}, area);
        if (coast == nullptr)
            continue;
        const std::vector<TMercatorPoint> points = PointsAlongCoast(*coast, members.size());
        for (std::size_t k = 0; k < points.size(); ++k)
            places[members[k]] = points[k];
    }
    return places;
}

// The stations in groups by class, strongest first, the highest first
// within a class; the highest of all in the box above them.
void ListStations(TInfoScene& scene, const std::vector<TTsunamiStation>& stations) {
    std::vector<std::pair<TWaveClass, const TTsunamiStation*>> classed;
    for (const TTsunamiStation& station : stations)
        classed.push_back({WaveClassOf(station), &station});
    std::stable_sort(classed.begin(), classed.end(), [](const auto& a, const auto& b) {
        if (a.first.Rank != b.first.Rank)
            return a.first.Rank > b.first.Rank;
        return HeightOf(*a.second) > HeightOf(*b.second);
    });
    for (const auto& [klass, station] : classed) {
        if (scene.Groups.empty() || scene.Groups.back().Label != klass.Label)
            scene.Groups.push_back({klass.Label, klass.Colours, {}});
        std::string entry = station->Name;
        if (!station->MaxHeight.empty())
            entry += " " + WaveText(*station);
        if (station->Important)
            entry += " 重要";
        scene.Groups.back().Entries.push_back(std::move(entry));
    }
    if (!classed.empty() && !classed.front().second->MaxHeight.empty()) {
        const TTsunamiStation& highest = *classed.front().second;
        scene.MaxLabel = "最大波";
        scene.MaxText =
            highest.Name + " " + highest.MaxHeight + "m" + (highest.MaxOver ? "以上" : "");
        scene.MaxColours = classed.front().first.Colours;
    }
}

void ListTideStations(TInfoScene& scene, const std::vector<TTideStation>& stations) {
    for (const TTideStation& station : stations) {
        const std::string label = station.Area.empty() ? "その他" : station.Area;
        auto group = std::find_if(scene.Groups.begin(), scene.Groups.end(),
                                  [&](const TInfoGroup& g) { return g.Label == label; });
        if (group == scene.Groups.end())
            group = scene.Groups.insert(scene.Groups.end(), {label, Neutral, {}});
        std::string entry = station.Name;
        if (const std::string tide = ClockText(station.HighTide); !tide.empty())
            entry += " 満潮" + tide;
        const std::string arrival = ClockText(station.Arrival);
        if (!arrival.empty() || !station.Arrival.empty())
            entry += " 第1波" + (arrival.empty() ? station.Arrival : arrival);
        group->Entries.push_back(std::move(entry));
    }
}

// The coasts' estimates in groups by the height estimated, the highest first.
void ListEstimates(TInfoScene& scene, const std::vector<TTsunamiEstimate>& estimates) {
    std::vector<const TTsunamiEstimate*> order;
    for (const TTsunamiEstimate& estimate : estimates)
        order.push_back(&estimate);
    // Grades count down from 大津波警報 (1) to 解除 (5).
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return EstimateGrade(a->Height) < EstimateGrade(b->Height);
    });
    for (const TTsunamiEstimate* estimate : order) {
        const std::string label =
            "沿岸の推定 " + (estimate->Height.empty() ? std::string("不明") : estimate->Height);
        auto group = std::find_if(scene.Groups.begin(), scene.Groups.end(),
                                  [&](const TInfoGroup& g) { return g.Label == label; });
        if (group == scene.Groups.end())
            group = scene.Groups.insert(
                scene.Groups.end(),
                {label, TsunamiGradeColours(EstimateGrade(estimate->Height)), {}});
        std::string entry = estimate->Area;
        const std::string arrival = ClockText(estimate->Arrival);
        if (!arrival.empty() || !estimate->Arrival.empty())
            entry += " " + (arrival.empty() ? estimate->Arrival : arrival);
        if (estimate->Important)
            entry += " 重要";
        group->Entries.push_back(std::move(entry));
    }
}

} // namespace

TWaveClass WaveClassOf(const TTsunamiStation& station) {
    if (const auto height = Metres(station.MaxHeight)) {
        if (*height > 3)
            return {7, "3m超", TsunamiGradeColours(TTsunamiInfo::ttMajorWarning)};
        if (*height > 1)
            return {6, "1m超", TsunamiGradeColours(TTsunamiInfo::ttWarning)};
        if (*height >= 0.2)
            return {5, "0.2m以上", TsunamiGradeColours(TTsunamiInfo::ttAdvisory)};
        return {4, "0.2m未満", TsunamiGradeColours(TTsunamiInfo::ttForecast)};
    }
    if (station.MaxCondition == "微弱")
        return {3, "微弱", {{170, 205, 245}, Dark}};
    if (station.MaxCondition == "観測中")
        return {2, "観測中", {White, Dark}};
    if (station.MaxCondition == "欠測")
        return {1, "欠測", {{130, 130, 130}, White}};
    return {0, "不明", {{130, 130, 130}, White}};
}

std::string WaveText(const TTsunamiStation& station) {
    if (station.MaxHeight.empty())
        return station.MaxCondition;
    return station.MaxHeight + "m" + (station.MaxOver ? "以上" : "") +
           (station.Rising ? "（上昇中）" : "");
}

TInfoScene MakeTsunamiObservationScene(const TTsunamiObservation& info, const TAreaShapes* shapes,
                                       const TMapLayout& layout) {
    const std::optional<TGeoPoint> epicentre = MapEpicentre(info.Hypocentre);
    const bool tides = info.Kind == TTsunamiObservation::toTideTimes;
    const bool offshore = info.Kind == TTsunamiObservation::toOffshore;
    // Offshore stations belong to no coast: their estimates' coasts are drawn.
    const auto places = tides      ? PlaceOnCoasts(info.TideStations, shapes)
                        : offshore ? std::vector<std::optional<TMercatorPoint>>()
                                   : PlaceOnCoasts(info.Stations, shapes);
    std::vector<TGradedCoast> coasts;
    if (offshore && shapes)
        for (const TTsunamiEstimate& estimate : info.Estimates)
            if (const TAreaShape* coast = shapes->TsunamiCoast({}, estimate.Area))
                coasts.push_back({coast, EstimateGrade(estimate.Height)});

    std::vector<TGeoPoint> framed;
    if (epicentre)
        framed.push_back(*epicentre);
    for (const auto& place : places)
        if (place)
            framed.push_back(GeoOf(*place));
    for (const TGradedCoast& coast : coasts)
        AddFrame(framed, *coast.Shape);
    TInfoScene scene = FramedScene(framed, layout);
    const TMapProjection projection(scene.Extent, layout.MapArea());
    scene.Shapes = CoastMarks(coasts, projection);

    // The dots, the weakest first so that the strongest lie on top.
    std::vector<std::pair<std::pair<int, double>, TInfoDot>> dots;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!places[i])
            continue;
        const TPixel at = projection.MercatorToPixel(*places[i]);
        if (tides) {
            dots.push_back({{0, 0}, {at, TideDot, false}});
            continue;
        }
        const TTsunamiStation& station = info.Stations[i];
        const TWaveClass klass = WaveClassOf(station);
        dots.push_back(
            {{klass.Rank, HeightOf(station)}, {at, klass.Colours.Box, station.Important}});
    }
    std::stable_sort(dots.begin(), dots.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& dot : dots)
        scene.Dots.push_back(dot.second);
    if (!scene.Dots.empty() || !scene.Shapes.empty())
        scene.Credit = AreaShapesCredit;

    const TIntensityColours band =
        info.Grade >= TTsunamiInfo::ttMajorWarning && info.Grade <= TTsunamiInfo::ttLifted
            ? TsunamiGradeColours(static_cast<TTsunamiInfo::TKind>(info.Grade))
            : TIntensityColours{QuakeBand, White};
    scene.Band = band.Box;
    scene.Ink = band.Text;
    scene.Title = tides      ? "各地の満潮時刻・津波到達予想時刻に関する情報"
                  : offshore ? "沖合の津波観測に関する情報"
                             : "津波観測に関する情報";
    ShowInfoHeader(scene, info.Marks, info.Serial);
    ShowInfoQuake(scene, info.Hypocentre, epicentre, projection);

    scene.EntryUnit = "地点";
    if (tides) {
        scene.GroupsHeading = "満潮時刻と第1波の到達予想時刻";
        ListTideStations(scene, info.TideStations);
    } else {
        scene.GroupsHeading = offshore ? "沖合の観測と沿岸の推定" : "これまでの最大波";
        ListStations(scene, info.Stations);
        if (offshore) {
            scene.MaxLabel = scene.MaxLabel.empty() ? "" : "沖合の最大波";
            ListEstimates(scene, info.Estimates);
            scene.EntryUnit = "件";
        }
    }
    scene.Disclaimer =
        !scene.Dots.empty() ? std::string("観測点の位置は予報区の沿岸上の目安です。") + FromJmaNote
        : !coasts.empty()
            ? std::string("沿岸の色は沖合の観測から推定される津波の高さです。") + FromJmaNote
            : FromJmaNote;
    return scene;
}

} // namespace tobrel
