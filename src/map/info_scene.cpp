#include "map/info_scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "common/comma_fields.h"
#include "common/jst_time.h"
#include "jma/info_record_line.h"
#include "jma/site_estimate.h"
#include "map/area_marks.h"
#include "map/scene_parts.h"

namespace tobrel {

namespace {

constexpr TRgb White{255, 255, 255};
constexpr TRgb Dark{32, 32, 32};

std::optional<double> Decimal(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::vector<TAreaPoint> ParseAreaPoints(std::string_view csv, std::vector<std::string>& problems) {
    std::vector<TAreaPoint> points;
    std::size_t start = 0;
    int number = 0;
    while (start < csv.size()) {
        std::size_t end = csv.find('\n', start);
        if (end == std::string_view::npos)
            end = csv.size();
        std::string_view line = csv.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (++number == 1 || line.empty())
            continue; // the heading
        const std::vector<std::string> fields = SplitCommaFields(line);
        const auto latitude = fields.size() == 5 ? Decimal(fields[3]) : std::nullopt;
        const auto longitude = fields.size() == 5 ? Decimal(fields[4]) : std::nullopt;
        const bool code = fields[0].size() == 3 &&
                          fields[0].find_first_not_of("0123456789") == std::string::npos;
        if (!code || !latitude || !longitude || fields[1].empty() ||
            !InMapRegion({*latitude, *longitude})) {
            problems.push_back("line " + std::to_string(number) + " is not an area's point: " +
                               std::string(line.substr(0, 80)));
            continue;
        }
        points.push_back({fields[0], fields[1], {*latitude, *longitude}});
    }
    return points;
}

std::string IntensityClassText(std::string_view intensityClass) {
    if (intensityClass == "!5-")
        return "5弱以上未入電";
    if (intensityClass.size() == 2 && (intensityClass[1] == '-' || intensityClass[1] == '+'))
        return std::string(1, intensityClass[0]) + (intensityClass[1] == '-' ? "弱" : "強");
    return std::string(intensityClass);
}

TIntensityColours TsunamiGradeColours(TTsunamiInfo::TKind grade) {
    switch (grade) {
    case TTsunamiInfo::ttMajorWarning:
        return {{150, 0, 200}, White};
    case TTsunamiInfo::ttWarning:
        return {{220, 0, 30}, White};
    case TTsunamiInfo::ttAdvisory:
        return {{250, 225, 0}, Dark};
    case TTsunamiInfo::ttForecast:
        return {{30, 110, 230}, White};
    case TTsunamiInfo::ttLifted:
        break;
    }
    return {{130, 130, 130}, White};
}

std::string TsunamiGradeText(TTsunamiInfo::TKind grade) {
    switch (grade) {
    case TTsunamiInfo::ttMajorWarning:
        return "大津波警報";
    case TTsunamiInfo::ttWarning:
        return "津波警報";
    case TTsunamiInfo::ttAdvisory:
        return "津波注意報";
    case TTsunamiInfo::ttForecast:
        return "津波予報（若干の海面変動）";
    case TTsunamiInfo::ttLifted:
        break;
    }
    return "解除";
}

TInfoScene MakeQuakeScene(const TQuakeInfo& info, const std::vector<TAreaPoint>& points,
                          const TAreaShapes* shapes, const TMapLayout& layout) {
    const std::optional<TGeoPoint> epicentre = MapEpicentre(info.Hypocentre);
    auto pointOf = [&](const std::string& code) -> const TAreaPoint* {
        for (const TAreaPoint& point : points)
            if (point.Code == code)
                return &point;
        return nullptr;
    };
    auto shapeOf = [&](const std::string& code) {
        return shapes ? shapes->QuakeArea(code) : nullptr;
    };

    // The frame: the epicentre and the areas of 3 or more (all areas when
    // none is that strong).
    std::vector<TGeoPoint> framed;
    if (epicentre)
        framed.push_back(*epicentre);
    const bool anyStrong = std::any_of(info.Areas.begin(), info.Areas.end(), [](const auto& area) {
        return IntensityRank(area.Class) >= IntensityRank("3");
    });
    for (const TAreaIntensity& area : info.Areas) {
        if (anyStrong && IntensityRank(area.Class) < IntensityRank("3"))
            continue;
        AddAreaFrame(framed, area.Code, shapes, points);
    }
    TInfoScene scene = FramedScene(framed, layout);
    const TMapProjection projection(scene.Extent, layout.MapArea());
    if (shapes)
        scene.Shapes = IntensityMarks(info.Areas, *shapes, projection);
    const bool hatching = std::any_of(scene.Shapes.begin(), scene.Shapes.end(),
                                      [](const TShapeMark& mark) { return mark.Hatched; });
    if (!scene.Shapes.empty())
        scene.Credit = AreaShapesCredit;

    scene.Band = QuakeBand;
    scene.Ink = White;
    scene.Title = info.Title.empty() ? "地震情報" : info.Title;
    scene.Note = SerialNote(info.Marks, info.Serial);
    scene.TimeText = ReportTimeText(info.Marks.ReportTime);
    scene.Overlay = OverlayText(info.Marks);
    if (epicentre)
        scene.Epicentre = projection.ToPixel(*epicentre);

    // One badge per point (areas may share one) of the areas without a shape,
    // with the strongest class there; the strongest badges last, so that they
    // stay on top.
    std::map<std::pair<double, double>, int> strongest;
    for (const TAreaIntensity& area : info.Areas)
        if (const TAreaPoint* point = shapeOf(area.Code) ? nullptr : pointOf(area.Code)) {
            int& rank = strongest.try_emplace({point->Point.Latitude, point->Point.Longitude}, -1)
                            .first->second;
            rank = std::max(rank, IntensityRank(area.Class));
        }
    std::vector<std::pair<int, TGeoPoint>> badges;
    for (const auto& [at, rank] : strongest)
        if (rank >= 0)
            badges.push_back({rank, {at.first, at.second}});
    std::stable_sort(badges.begin(), badges.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    static constexpr const char* classes[] = {"!5-", "1", "2", "3", "4", "5-", "5+", "6-", "6+", "7"};
    for (const auto& [rank, at] : badges) {
        const std::string klass = classes[rank];
        const bool unreported = klass == "!5-";
        scene.Badges.push_back({projection.ToPixel(at),
                                unreported ? "5弱?" : IntensityClassText(klass),
                                unreported ? TIntensityColours{White, Dark}
                                           : IntensityColours(IntensityClassText(klass))});
    }

    if (info.Kind != TQuakeInfo::qkIntensity) {
        scene.EpicentreName = info.Hypocentre.Name.empty() ? "震源 不明" : info.Hypocentre.Name;
        scene.SizeText = QuakeSizeText(info.Hypocentre);
    }
    if (!info.MaxIntensity.empty()) {
        scene.MaxLabel = "最大震度";
        scene.MaxText = IntensityClassText(info.MaxIntensity);
        scene.MaxColours = IntensityColours(scene.MaxText);
    }
    scene.GroupsHeading = "各地の震度";
    for (int rank = 9; rank >= 0; --rank) {
        TInfoGroup group;
        for (const TAreaIntensity& area : info.Areas) {
            if (IntensityRank(area.Class) != rank)
                continue;
            const TAreaPoint* point = pointOf(area.Code);
            std::string name = !area.Name.empty() ? area.Name : point ? point->Name : area.Code;
            if (std::find(group.Entries.begin(), group.Entries.end(), name) == group.Entries.end())
                group.Entries.push_back(std::move(name));
        }
        if (group.Entries.empty())
            continue;
        const std::string klass = classes[rank];
        group.Label = "震度" + IntensityClassText(klass);
        group.Colours = klass == "!5-" ? TIntensityColours{White, Dark}
                                       : IntensityColours(IntensityClassText(klass));
        group.Hatched = klass == "!5-" && hatching;
        scene.Groups.push_back(std::move(group));
    }
    if (!info.TsunamiComment.empty() && scene.Groups.empty())
        scene.Groups.push_back({"津波", {{230, 230, 230}, Dark}, {info.TsunamiComment}});
    scene.Disclaimer = info.Areas.empty() || (shapes && scene.Badges.empty())
                           ? "気象庁の発表をもとに描いています。"
                           : "震度は各地域の都道府県の位置に示しています。気象庁の発表をもとに描いています。";
    return scene;
}

TInfoScene MakeTsunamiScene(const TTsunamiInfo& info, const TAreaShapes* shapes,
                            const TMapLayout& layout) {
    const std::optional<TGeoPoint> epicentre = MapEpicentre(info.Hypocentre);
    const std::vector<TGradedCoast> coasts =
        shapes ? TsunamiCoasts(info, *shapes) : std::vector<TGradedCoast>{};
    std::vector<TGeoPoint> framed;
    if (epicentre)
        framed.push_back(*epicentre);
    for (const TGradedCoast& coast : coasts)
        AddFrame(framed, *coast.Shape);
    TInfoScene scene = FramedScene(framed, layout);
    const TMapProjection projection(scene.Extent, layout.MapArea());
    scene.Shapes = CoastMarks(coasts, projection);
    if (!scene.Shapes.empty())
        scene.Credit = AreaShapesCredit;
    const TIntensityColours colours = TsunamiGradeColours(info.Kind);
    scene.Band = colours.Box;
    scene.Ink = colours.Text;
    scene.Title = info.Kind == TTsunamiInfo::ttLifted   ? "津波警報・注意報の解除"
                  : info.Kind == TTsunamiInfo::ttForecast ? "津波予報"
                                                          : TsunamiGradeText(info.Kind);
    if (info.Marks.InfoType == TInfoMarks::itCorrected)
        scene.Note = "訂正";
    scene.TimeText = ReportTimeText(info.Marks.ReportTime);
    scene.Overlay = OverlayText(info.Marks);
    if (epicentre)
        scene.Epicentre = projection.ToPixel(*epicentre);
    if (!info.Hypocentre.Name.empty()) {
        scene.EpicentreName = info.Hypocentre.Name;
        scene.SizeText = QuakeSizeText(info.Hypocentre);
    }
    scene.GroupsHeading = "津波予報区";
    for (const TGradeAreas& grade : AreasByGrade(info)) {
        if (grade.Areas->empty())
            continue;
        TInfoGroup group{TsunamiGradeText(grade.Grade), TsunamiGradeColours(grade.Grade), {}};
        for (const TTsunamiArea& area : *grade.Areas) {
            std::string entry = area.Name;
            if (ParseJst14(area.Arrival))
                entry += " " + area.Arrival.substr(8, 2) + ":" + area.Arrival.substr(10, 2);
            else if (!area.Arrival.empty())
                entry += " " + area.Arrival;
            if (!area.Height.empty())
                entry += " " + area.Height;
            group.Entries.push_back(std::move(entry));
        }
        scene.Groups.push_back(std::move(group));
    }
    scene.Disclaimer = "気象庁の発表をもとに描いています。時刻は第1波の到達予想、高さは予想される最大の高さです。";
    return scene;
}

} // namespace tobrel
