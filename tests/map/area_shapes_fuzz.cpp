// libFuzzer target: arbitrary bytes as the file of JMA's area shapes. A file
// that reads must hold only what the maps can draw: codes rising within each
// layer, parts of enough points, every point inside the map region; its
// shapes, projected and made into the pictures of earthquake and tsunami
// information and of the observations after them, give finite pixels only
// (stations spread along each coast, however short). Built with clang when
// TOBREL_FUZZ is on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "map/area_shapes.h"
#include "map/info_scene.h"
#include "map/observation_scene.h"

using namespace tobrel;

namespace {

bool Finite(const TPixel& pixel) {
    return std::isfinite(pixel.X) && std::isfinite(pixel.Y);
}

void CheckMarks(const std::vector<TShapeMark>& marks) {
    for (const TShapeMark& mark : marks)
        for (const auto& part : mark.Parts)
            TOBREL_FUZZ_CHECK(part.size() >= 2 && std::all_of(part.begin(), part.end(), Finite));
}

void CheckLayer(const std::vector<TAreaShape>& shapes, std::size_t leastPoints) {
    const double south = MercatorY(MapRegion.South) - 1e-4;
    const double north = MercatorY(MapRegion.North) + 1e-4;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const TAreaShape& shape = shapes[i];
        TOBREL_FUZZ_CHECK(i == 0 || shapes[i - 1].Code < shape.Code);
        TOBREL_FUZZ_CHECK(!shape.Parts.empty());
        for (const auto& part : shape.Parts) {
            TOBREL_FUZZ_CHECK(part.size() >= leastPoints);
            for (const TMercatorPoint& point : part)
                TOBREL_FUZZ_CHECK(point.X >= MapRegion.West - 1e-4 &&
                                  point.X <= MapRegion.East + 1e-4 && point.Y >= south &&
                                  point.Y <= north);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto shapes = ReadAreaShapes(bytes, error);
    if (!shapes) {
        TOBREL_FUZZ_CHECK(!error.empty());
        return 0;
    }
    CheckLayer(shapes->QuakeAreas, 3);
    CheckLayer(shapes->WarningAreas, 3);
    CheckLayer(shapes->TsunamiCoasts, 2);

    // Every area and coast of the file on the pictures.
    TQuakeInfo quake;
    quake.Hypocentre.Latitude = 37.7;
    quake.Hypocentre.Longitude = 141.6;
    const char* classes[] = {"7", "!5-", "3", "1"};
    for (std::size_t i = 0; i < shapes->QuakeAreas.size(); ++i)
        quake.Areas.push_back({shapes->QuakeAreas[i].Code, "", classes[i % 4]});
    CheckMarks(MakeQuakeScene(quake, {}, &*shapes).Shapes);
    TTsunamiInfo tsunami;
    tsunami.Kind = TTsunamiInfo::ttWarning;
    for (const TAreaShape& coast : shapes->TsunamiCoasts)
        tsunami.Warning.push_back({coast.Code, coast.Name, "", ""});
    CheckMarks(MakeTsunamiScene(tsunami, &*shapes).Shapes);
    TTsunamiObservation observation;
    for (const TAreaShape& coast : shapes->TsunamiCoasts)
        for (int i = 0; i < 3; ++i) {
            TTsunamiStation station;
            station.Name = "X";
            station.Area = coast.Name;
            station.MaxHeight = i == 0 ? "1.5" : "";
            observation.Stations.push_back(station);
        }
    const TInfoScene stations = MakeTsunamiObservationScene(observation, &*shapes);
    for (const TInfoDot& dot : stations.Dots)
        TOBREL_FUZZ_CHECK(Finite(dot.At));
    TLongPeriodInfo longPeriod;
    for (const TAreaShape& area : shapes->QuakeAreas)
        longPeriod.Areas.push_back({area.Code, "", "3"});
    CheckMarks(MakeLongPeriodScene(longPeriod, {}, &*shapes).Shapes);
    // And a warning over every area, each with an estimate.
    TFeedReport warning;
    warning.Warning = true;
    warning.Latitude = 37.5;
    warning.Longitude = 137.2;
    for (const TAreaShape& area : shapes->QuakeAreas)
        if (area.Code.size() == 3) {
            warning.WarnedAreas += area.Code;
            warning.AreaEstimates.push_back({area.Code, "", "5+"});
        }
    CheckMarks(MakeMapScene(warning, std::nullopt, &*shapes).Shapes);
    return 0;
}
