// The feed's map picture: drawing and saving the picture of a warning with
// 40 warned areas, as the feed does for each report before its line goes
// out; and the parts of it (the scene, the painting, the PNG). Likewise the
// pictures of earthquake information (every area from code 200 to 599 with
// an intensity, and all 188 areas), and of a tsunami telegram (25 coasts
// over four grades), each with JMA's area shapes as the feed draws them; of
// tsunami observations (150 stations on 30 coasts) and of long-period ground
// motion (all 188 areas with a class).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <QGuiApplication>

#include "feed_pictures.h"
#include "map/info_scene.h"
#include "map/map_scene.h"
#include "map/observation_scene.h"
#include "map_painter.h"
#include "map_report_sample.h"

namespace {

using namespace tobrel;

const TAreaShapes& Shapes() {
    static const TAreaShapes shapes = [] {
        std::string error;
        auto read = TFeedPictures::ShippedAreaShapes(error);
        if (!read) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return *read;
    }();
    return shapes;
}

// 40 warned areas (those of the shapes from code 300 on), each with an
// estimate.
TFeedReport FortyAreaWarning() {
    TFeedReport report = test::NotoWarningReport();
    report.WarnedAreas.clear();
    report.WarnedAreaNames.clear();
    const char* classes[] = {"6+", "6-", "5+", "5-", "4"};
    for (const TAreaShape& area : Shapes().QuakeAreas)
        if (area.Code >= "300" && report.WarnedAreaNames.size() < 40) {
            report.WarnedAreas += area.Code;
            report.WarnedAreaNames.push_back(area.Name);
            report.AreaEstimates.push_back(
                {area.Code, area.Name, classes[report.AreaEstimates.size() % 5]});
        }
    return report;
}

const TSite Tokyo{35.69, 139.69, 1.0};

TCoastline Coastline() {
    std::string error;
    auto coastline = TFeedPictures::ShippedCoastline(error);
    if (!coastline) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return *coastline;
}

// The whole job per report: scene, painting, PNG, saved and renamed into
// place in the pictures folder. png_kb_max is the largest picture written.
template <typename TInfo>
void DrawAndSave(benchmark::State& state, const TInfo& info,
                 std::string (TFeedPictures::*make)(const TInfo&)) {
    std::string folder = "/tmp/tobrel-map-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    TFeedPictures pictures(Coastline(), folder, Tokyo, [](const std::string&, const std::string&) {});
    pictures.WarmUp();
    std::uintmax_t largest = 0;
    for (auto _ : state) {
        const std::string number = (pictures.*make)(info);
        if (number.empty()) {
            state.SkipWithError("no picture");
            break;
        }
        largest = std::max(largest, std::filesystem::file_size(folder + "/Img" + number + ".png"));
    }
    state.counters["png_kb_max"] = static_cast<double>(largest) / 1024.0;
    std::filesystem::remove_all(folder);
}

void BM_DrawAndSaveFortyAreaWarning(benchmark::State& state) {
    DrawAndSave(state, FortyAreaWarning(), &TFeedPictures::Make);
}
BENCHMARK(BM_DrawAndSaveFortyAreaWarning)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Every area from code 200 to 599 (Tohoku to Kinki and Chugoku) with an
// intensity from 7 down to 1: many squares and a full panel.
TQuakeInfo WideQuake() {
    std::string error;
    TQuakeInfo info;
    info.Kind = TQuakeInfo::qkHypocentreAndIntensity;
    info.Title = "震源・震度情報";
    info.Marks.EventId = "20220316233634";
    info.Marks.ReportTime = "20220316234400";
    info.Hypocentre = {
        "20220316233600", "福島県沖", "289", 37.70, 141.62, 57.0, false, 7.4, false, ""};
    info.MaxIntensity = "7";
    const char* classes[] = {"7", "6+", "6-", "5+", "5-", "4", "3", "2", "1"};
    int n = 0;
    for (const TAreaPoint& point : TFeedPictures::ShippedAreaPoints(error))
        if (point.Code >= "200" && point.Code < "600")
            info.Areas.push_back({point.Code, point.Name, classes[n++ * 9 / 120 % 9]});
    return info;
}

TTsunamiInfo WideTsunami() {
    TTsunamiInfo info;
    info.Kind = TTsunamiInfo::ttMajorWarning;
    info.Marks.ReportTime = "20110311151400";
    info.Hypocentre = {
        "20110311144600", "三陸沖", "288", 38.10, 142.86, 24.0, false, 7.9, false, ""};
    for (int i = 0; i < 25; ++i) {
        const TAreaShape& coast = Shapes().TsunamiCoasts[static_cast<std::size_t>(i) * 2];
        TTsunamiArea area{coast.Code, coast.Name, "20110311150000", i < 5 ? "10m超" : "3m"};
        (i < 3 ? info.MajorWarning : i < 8 ? info.Warning : i < 18 ? info.Advisory : info.Forecast)
            .push_back(area);
    }
    return info;
}

void BM_DrawAndSaveQuakeInformation(benchmark::State& state) {
    DrawAndSave(state, WideQuake(), &TFeedPictures::MakeQuake);
}
BENCHMARK(BM_DrawAndSaveQuakeInformation)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Every one of the 188 areas with an intensity, 5弱以上未入電 among them.
TQuakeInfo AllAreasQuake() {
    TQuakeInfo info = WideQuake();
    info.Areas.clear();
    const char* classes[] = {"7", "6+", "6-", "5+", "5-", "4", "3", "2", "1", "!5-"};
    std::size_t n = 0;
    for (const TAreaShape& area : Shapes().QuakeAreas)
        info.Areas.push_back({area.Code, area.Name, classes[n++ % 10]});
    return info;
}

void BM_DrawAndSaveAllAreasFilled(benchmark::State& state) {
    DrawAndSave(state, AllAreasQuake(), &TFeedPictures::MakeQuake);
}
BENCHMARK(BM_DrawAndSaveAllAreasFilled)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_DrawAndSaveTsunami(benchmark::State& state) {
    DrawAndSave(state, WideTsunami(), &TFeedPictures::MakeTsunami);
}
BENCHMARK(BM_DrawAndSaveTsunami)->Unit(benchmark::kMillisecond)->Repetitions(5);

// 150 stations, five on each of 30 coasts, from 観測中 to 10 m, some 重要.
TTsunamiObservation WideObservation() {
    TTsunamiObservation info;
    info.Kind = TTsunamiObservation::toCoast;
    info.Grade = TTsunamiInfo::ttMajorWarning;
    info.Serial = "3";
    info.Marks.ReportTime = "20110311153100";
    info.Hypocentre = {
        "20110311144600", "三陸沖", "288", 38.10, 142.86, 24.0, false, 7.9, false, ""};
    const char* heights[] = {"", "0.1", "0.5", "1.8", "9.3"};
    for (int coast = 0; coast < 30; ++coast)
        for (int i = 0; i < 5; ++i) {
            TTsunamiStation station;
            station.Name = "観測点" + std::to_string(coast * 5 + i);
            station.Area = Shapes().TsunamiCoasts[static_cast<std::size_t>(coast) * 2].Name;
            station.FirstTime = "20110311150000";
            station.MaxHeight = heights[i];
            station.MaxCondition = i == 0 ? "観測中" : "";
            station.Important = i == 4;
            info.Stations.push_back(station);
        }
    return info;
}

// Every one of the 188 areas with a class from 4 down to 1.
TLongPeriodInfo AllAreasLongPeriod() {
    TLongPeriodInfo info;
    info.Marks.ReportTime = "20201121134100";
    info.Hypocentre = {
        "20201121133400", "宮城県沖", "287", 38.3, 141.9, 50.0, false, 6.5, false, ""};
    info.MaxClass = "4";
    const char* classes[] = {"4", "3", "2", "1"};
    std::size_t n = 0;
    for (const TAreaShape& area : Shapes().QuakeAreas)
        info.Areas.push_back({area.Code, area.Name, classes[n++ % 4]});
    return info;
}

void BM_DrawAndSaveTsunamiObservation(benchmark::State& state) {
    DrawAndSave(state, WideObservation(), &TFeedPictures::MakeTsunamiObservation);
}
BENCHMARK(BM_DrawAndSaveTsunamiObservation)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_DrawAndSaveLongPeriod(benchmark::State& state) {
    DrawAndSave(state, AllAreasLongPeriod(), &TFeedPictures::MakeLongPeriod);
}
BENCHMARK(BM_DrawAndSaveLongPeriod)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_TsunamiObservationScene(benchmark::State& state) {
    const TTsunamiObservation info = WideObservation();
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeTsunamiObservationScene(info, &Shapes()));
}
BENCHMARK(BM_TsunamiObservationScene)->Unit(benchmark::kMicrosecond);

void BM_QuakeScene(benchmark::State& state) {
    std::string error;
    const std::vector<TAreaPoint> points = TFeedPictures::ShippedAreaPoints(error);
    const TQuakeInfo info = WideQuake();
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeQuakeScene(info, points, &Shapes()));
}
BENCHMARK(BM_QuakeScene)->Unit(benchmark::kMicrosecond);

void BM_PaintQuakeInformation(benchmark::State& state) {
    std::string error;
    const TMapPainter painter(Coastline());
    const TInfoScene scene =
        MakeQuakeScene(WideQuake(), TFeedPictures::ShippedAreaPoints(error), &Shapes());
    for (auto _ : state)
        benchmark::DoNotOptimize(painter.PaintInfo(scene));
}
BENCHMARK(BM_PaintQuakeInformation)->Unit(benchmark::kMillisecond);

void BM_EncodeQuakePng(benchmark::State& state) {
    std::string error;
    const TMapPainter painter(Coastline());
    const QImage image =
        painter.PaintInfo(MakeQuakeScene(WideQuake(), TFeedPictures::ShippedAreaPoints(error), &Shapes()));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePng(image));
}
BENCHMARK(BM_EncodeQuakePng)->Unit(benchmark::kMillisecond);

// The tsunami picture's painting and PNG, with its coasts (range 1) or
// without (range 0, the map as it was before the areas' shapes).
void BM_PaintTsunami(benchmark::State& state) {
    const TMapPainter painter(Coastline());
    const TInfoScene scene = MakeTsunamiScene(WideTsunami(), state.range(0) ? &Shapes() : nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(painter.PaintInfo(scene));
}
BENCHMARK(BM_PaintTsunami)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EncodeTsunamiPng(benchmark::State& state) {
    const TMapPainter painter(Coastline());
    const QImage image =
        painter.PaintInfo(MakeTsunamiScene(WideTsunami(), state.range(0) ? &Shapes() : nullptr));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePng(image));
}
BENCHMARK(BM_EncodeTsunamiPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Scene(benchmark::State& state) {
    const TFeedReport report = FortyAreaWarning();
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeMapScene(report, Tokyo, &Shapes()));
}
BENCHMARK(BM_Scene)->Unit(benchmark::kMicrosecond);

void BM_Paint(benchmark::State& state) {
    const TMapPainter painter(Coastline());
    const TMapScene scene = MakeMapScene(FortyAreaWarning(), Tokyo, &Shapes());
    for (auto _ : state)
        benchmark::DoNotOptimize(painter.Paint(scene));
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
    const TMapPainter painter(Coastline());
    const QImage image = painter.Paint(MakeMapScene(FortyAreaWarning(), Tokyo, &Shapes()));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePng(image));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
