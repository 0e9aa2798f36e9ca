#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jma/info_report.h"
#include "map/area_shapes.h"
#include "map/info_scene.h"

namespace tobrel {

// The parts the pictures of JMA's information share: the header's time and
// overlay, the epicentre and the quake's size, and the frame of the map.

constexpr TRgb QuakeBand{18, 52, 110}; // the header of earthquake information
constexpr const char* FromJmaNote = "気象庁の発表をもとに描いています。";

bool InMapRegion(TGeoPoint point);

// "2022/03/16 23:38 発表" from 14 digits; empty for anything else.
std::string ReportTimeText(const std::string& jst14);
// "訓練", "テスト" or empty.
std::string OverlayText(const TInfoMarks& marks);
// "訂正", "第2報" (not for the first), or empty.
std::string SerialNote(const TInfoMarks& marks, const std::string& serial);
// The epicentre on the map; none when it is not known or lies off the region.
std::optional<TGeoPoint> MapEpicentre(const TInfoHypocentre& hypocentre);
// "M7.4　深さ 57km", with JMA's words where there is no value.
std::string QuakeSizeText(const TInfoHypocentre& hypocentre);
// "15:01" of a 14-digit time; empty for anything else.
std::string ClockText(const std::string& jst14);
// The header's note, time and overlay.
void ShowInfoHeader(TInfoScene& scene, const TInfoMarks& marks, const std::string& serial);
// The epicentre on the map, and the hypocentre and size in the panel when
// the hypocentre has a name.
void ShowInfoQuake(TInfoScene& scene, const TInfoHypocentre& hypocentre,
                   const std::optional<TGeoPoint>& epicentre, const TMapProjection& projection);
// The corners of the shape's frame added to the points a map must fit.
void AddFrame(std::vector<TGeoPoint>& framed, const TAreaShape& shape);
// The frame of one of JMA's 細分区域 by its code: its shape's when shapes
// has it, otherwise its point from points, otherwise nothing.
void AddAreaFrame(std::vector<TGeoPoint>& framed, const std::string& code,
                  const TAreaShapes* shapes, const std::vector<TAreaPoint>& points);
// A scene whose map fits the points.
TInfoScene FramedScene(const std::vector<TGeoPoint>& framed, const TMapLayout& layout);

} // namespace tobrel
