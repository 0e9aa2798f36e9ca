#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jma/later_report.h"
#include "map/area_shapes.h"
#include "map/info_scene.h"

namespace tobrel {

// What the pictures of the observations after a quake show, in the frame of
// the other information pictures: the tsunami at the tide stations (and
// offshore, and the tide times), and long-period ground motion by area.

// How the pictures class a station's highest wave: over 3 m purple, over
// 1 m red, 0.2 m and over yellow, less blue (the colours of the warnings
// such heights call for), then 微弱, 観測中, 欠測 and a station without a
// word on it (不明). Rank: the stronger, the higher.
struct TWaveClass {
    int Rank = 0;
    std::string Label; // "3m超", "1m超", "0.2m以上", "0.2m未満", "微弱", "観測中", "欠測", "不明"
    TIntensityColours Colours;
};
TWaveClass WaveClassOf(const TTsunamiStation& station);
// The highest wave as the panel lists it: "3.2m（上昇中）", "1.2m以上", or
// JMA's word for it when it has no height ("観測中").
std::string WaveText(const TTsunamiStation& station);

// JMA's colours for the long-period ground motion classes "1" to "4" (grey
// for anything else).
TIntensityColours LongPeriodClassColours(std::string_view longPeriodClass);

// The picture of tsunami observations, offshore observations or tide times
// (not a cancellation). With shapes each station is a dot on its forecast
// area's coast (the telegrams give no places; the stations of an area are
// spread along it in JMA's order), coloured by its highest wave, the
// strongest drawn last; offshore, the coasts in the colour of the height
// estimated there. The panel lists the stations by class, strongest first.
TInfoScene MakeTsunamiObservationScene(const TTsunamiObservation& info,
                                       const TAreaShapes* shapes = nullptr,
                                       const TMapLayout& layout = {});

// The picture of long-period ground motion observed (not a cancellation):
// each area filled in its class's colour where shapes has the area,
// otherwise its class as a square at its point from points; the panel lists
// the areas by class, 階級4 first.
TInfoScene MakeLongPeriodScene(const TLongPeriodInfo& info, const std::vector<TAreaPoint>& points,
                               const TAreaShapes* shapes = nullptr, const TMapLayout& layout = {});

} // namespace tobrel
