#include "map/scene_parts.h"

#include <algorithm>
#include <cmath>

#include "common/jst_time.h"
#include "jma/site_estimate.h"

namespace tobrel {

bool InMapRegion(TGeoPoint point) {
    return point.Longitude >= MapRegion.West && point.Longitude <= MapRegion.East &&
           point.Latitude >= MapRegion.South && point.Latitude <= MapRegion.North;
}

std::string ReportTimeText(const std::string& jst14) {
    if (!ParseJst14(jst14))
        return {};
    return jst14.substr(0, 4) + "/" + jst14.substr(4, 2) + "/" + jst14.substr(6, 2) + " " +
           jst14.substr(8, 2) + ":" + jst14.substr(10, 2) + " 発表";
}

std::string OverlayText(const TInfoMarks& marks) {
    return marks.Status == TInfoMarks::isDrill  ? "訓練"
           : marks.Status == TInfoMarks::isTest ? "テスト"
                                                : "";
}

std::string SerialNote(const TInfoMarks& marks, const std::string& serial) {
    if (marks.InfoType == TInfoMarks::itCorrected)
        return "訂正";
    if (!serial.empty() && serial != "1")
        return "第" + serial + "報";
    return {};
}

std::optional<TGeoPoint> MapEpicentre(const TInfoHypocentre& h) {
    if (!h.Latitude || !h.Longitude)
        return std::nullopt;
    const TGeoPoint point{*h.Latitude, *h.Longitude};
    // A quake far away stays off the map; the panel names it.
    return InMapRegion(point) ? std::optional(point) : std::nullopt;
}

std::string QuakeSizeText(const TInfoHypocentre& h) {
    std::string size = h.MagnitudeOver8 ? "M8を超える巨大地震"
                       : h.Magnitude    ? "M" + OneDecimal(*h.Magnitude)
                                        : "";
    std::string depth;
    if (h.DeeperThan700)
        depth = "深さ 700km以上";
    else if (h.DepthKm && *h.DepthKm == 0)
        depth = "深さ ごく浅い";
    else if (h.DepthKm)
        depth = "深さ " + std::to_string(static_cast<long>(std::lround(*h.DepthKm))) + "km";
    if (!depth.empty())
        size += (size.empty() ? "" : "　") + depth;
    return size.empty() ? "M・深さ 不明" : size;
}

std::string ClockText(const std::string& jst14) {
    return ParseJst14(jst14) ? jst14.substr(8, 2) + ":" + jst14.substr(10, 2) : std::string();
}

void ShowInfoHeader(TInfoScene& scene, const TInfoMarks& marks, const std::string& serial) {
    scene.Note = SerialNote(marks, serial);
    scene.TimeText = ReportTimeText(marks.ReportTime);
    scene.Overlay = OverlayText(marks);
}

void ShowInfoQuake(TInfoScene& scene, const TInfoHypocentre& hypocentre,
                   const std::optional<TGeoPoint>& epicentre, const TMapProjection& projection) {
    if (epicentre)
        scene.Epicentre = projection.ToPixel(*epicentre);
    if (!hypocentre.Name.empty()) {
        scene.EpicentreName = hypocentre.Name;
        scene.SizeText = QuakeSizeText(hypocentre);
    }
}

void AddFrame(std::vector<TGeoPoint>& framed, const TAreaShape& shape) {
    const std::vector<TGeoPoint> corners = FrameCorners(shape);
    framed.insert(framed.end(), corners.begin(), corners.end());
}

void AddAreaFrame(std::vector<TGeoPoint>& framed, const std::string& code,
                  const TAreaShapes* shapes, const std::vector<TAreaPoint>& points) {
    if (const TAreaShape* shape = shapes ? shapes->QuakeArea(code) : nullptr) {
        AddFrame(framed, *shape);
        return;
    }
    const auto point = std::find_if(points.begin(), points.end(),
                                    [&](const TAreaPoint& p) { return p.Code == code; });
    if (point != points.end())
        framed.push_back(point->Point);
}

TInfoScene FramedScene(const std::vector<TGeoPoint>& framed, const TMapLayout& layout) {
    TInfoScene scene;
    scene.Layout = layout;
    const TPixelRect area = layout.MapArea();
    scene.Extent = ChooseExtent(framed, area.Width / area.Height);
    scene.GraticuleStep = scene.Extent.East - scene.Extent.West <= 12 ? 1 : 2;
    return scene;
}

} // namespace tobrel
