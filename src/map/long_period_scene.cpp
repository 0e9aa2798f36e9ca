// The picture of long-period ground motion observed.

#include "map/observation_scene.h"

#include <algorithm>
#include <map>
#include <optional>

#include "map/area_marks.h"
#include "map/scene_parts.h"

namespace tobrel {

namespace {

constexpr TRgb White{255, 255, 255};
constexpr TRgb Dark{32, 32, 32};

} // namespace

TIntensityColours LongPeriodClassColours(std::string_view longPeriodClass) {
    if (longPeriodClass == "4")
        return {{160, 0, 160}, White};
    if (longPeriodClass == "3")
        return {{255, 40, 0}, White};
    if (longPeriodClass == "2")
        return {{255, 230, 0}, Dark};
    if (longPeriodClass == "1")
        return {{120, 200, 255}, Dark};
    return {{200, 200, 200}, Dark};
}

TInfoScene MakeLongPeriodScene(const TLongPeriodInfo& info, const std::vector<TAreaPoint>& points,
                               const TAreaShapes* shapes, const TMapLayout& layout) {
    const std::optional<TGeoPoint> epicentre = MapEpicentre(info.Hypocentre);
    auto pointOf = [&](const std::string& code) -> const TAreaPoint* {
        const auto point = std::find_if(points.begin(), points.end(),
                                        [&](const TAreaPoint& p) { return p.Code == code; });
        return point != points.end() ? &*point : nullptr;
    };
    auto shapeOf = [&](const std::string& code) {
        return shapes ? shapes->QuakeArea(code) : nullptr;
    };
    auto rankOf = [](const std::string& klass) {
        return klass.size() == 1 && klass[0] >= '1' && klass[0] <= '4' ? klass[0] - '0' : 0;
    };

    std::vector<TGeoPoint> framed;
    if (epicentre)
        framed.push_back(*epicentre);
    for (const TAreaLongPeriod& area : info.Areas)
        AddAreaFrame(framed, area.Code, shapes, points);
    TInfoScene scene = FramedScene(framed, layout);
    const TMapProjection projection(scene.Extent, layout.MapArea());

    // Areas filled, squares for those without a shape (one per point, with
    // the strongest class there), the weakest first.
    std::vector<const TAreaLongPeriod*> order;
    for (const TAreaLongPeriod& area : info.Areas)
        if (rankOf(area.Class) > 0)
            order.push_back(&area);
    std::stable_sort(order.begin(), order.end(), [&](const auto* a, const auto* b) {
        return rankOf(a->Class) < rankOf(b->Class);
    });
    std::map<std::pair<double, double>, int> strongest;
    for (const TAreaLongPeriod* area : order) {
        if (const TAreaShape* shape = shapeOf(area->Code)) {
            TShapeMark mark = AreaMark(*shape, projection);
            if (mark.Parts.empty())
                continue;
            mark.Fill = LongPeriodClassColours(area->Class).Box;
            mark.Line = map_colours::AreaBorder;
            mark.LineWidth = 0.7;
            scene.Shapes.push_back(std::move(mark));
        } else if (const TAreaPoint* point = pointOf(area->Code)) {
            int& rank = strongest[{point->Point.Latitude, point->Point.Longitude}];
            rank = std::max(rank, rankOf(area->Class));
        }
    }
    std::vector<std::pair<int, TGeoPoint>> badges;
    for (const auto& [at, rank] : strongest)
        badges.push_back({rank, {at.first, at.second}});
    std::stable_sort(badges.begin(), badges.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, at] : badges) {
        const std::string klass(1, static_cast<char>('0' + rank));
        scene.Badges.push_back({projection.ToPixel(at), klass, LongPeriodClassColours(klass)});
    }
    if (!scene.Shapes.empty())
        scene.Credit = AreaShapesCredit;

    scene.Band = QuakeBand;
    scene.Ink = White;
    scene.Title = "長周期地震動に関する観測情報";
    ShowInfoHeader(scene, info.Marks, info.Serial);
    ShowInfoQuake(scene, info.Hypocentre, epicentre, projection);
    if (!info.MaxClass.empty()) {
        scene.MaxLabel = "最大階級";
        scene.MaxText = info.MaxClass;
        scene.MaxColours = LongPeriodClassColours(info.MaxClass);
    }
    // The areas of each class in JMA's order.
    scene.GroupsHeading = "各地の長周期地震動階級";
    for (int rank = 4; rank >= 1; --rank) {
        TInfoGroup group;
        for (const TAreaLongPeriod* area : order)
            if (rankOf(area->Class) == rank) {
                const TAreaPoint* point = pointOf(area->Code);
                group.Entries.push_back(!area->Name.empty() ? area->Name
                                        : point             ? point->Name
                                                            : area->Code);
            }
        if (group.Entries.empty())
            continue;
        const std::string klass(1, static_cast<char>('0' + rank));
        group.Label = "階級" + klass;
        group.Colours = LongPeriodClassColours(klass);
        scene.Groups.push_back(std::move(group));
    }
    scene.Disclaimer =
        info.Areas.empty() || scene.Badges.empty()
            ? std::string(FromJmaNote)
            : std::string("階級は各地域の都道府県の位置に示しています。") + FromJmaNote;
    return scene;
}

} // namespace tobrel
