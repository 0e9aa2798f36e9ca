// The feed's map picture: drawing and saving the picture of a warning with
// 40 warned areas, as the feed does for each report before its line goes
// out; and the parts of it (the scene, the painting, the PNG).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <QGuiApplication>

#include "feed/map_scene.h"
#include "feed_pictures.h"
#include "map_painter.h"
#include "map_report_sample.h"

namespace {

using namespace tobrel;

TFeedReport FortyAreaWarning() {
    TFeedReport report = test::NotoWarningReport();
    report.WarnedAreas.clear();
    report.WarnedAreaNames.clear();
    for (int i = 0; i < 40; ++i) {
        report.WarnedAreas += std::to_string(300 + i);
        report.WarnedAreaNames.push_back("警報地域" + std::to_string(i + 1));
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
void BM_DrawAndSaveFortyAreaWarning(benchmark::State& state) {
    std::string folder = "/tmp/tobrel-map-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    TFeedPictures pictures(Coastline(), folder, Tokyo, [](const std::string&, const std::string&) {});
    pictures.WarmUp();
    const TFeedReport report = FortyAreaWarning();
    std::uintmax_t largest = 0;
    for (auto _ : state) {
        const std::string number = pictures.Make(report);
        if (number.empty()) {
            state.SkipWithError("no picture");
            break;
        }
        largest = std::max(largest, std::filesystem::file_size(folder + "/Img" + number + ".png"));
    }
    state.counters["png_kb_max"] = static_cast<double>(largest) / 1024.0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DrawAndSaveFortyAreaWarning)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_Scene(benchmark::State& state) {
    const TFeedReport report = FortyAreaWarning();
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeMapScene(report, Tokyo));
}
BENCHMARK(BM_Scene)->Unit(benchmark::kMicrosecond);

void BM_Paint(benchmark::State& state) {
    const TMapPainter painter(Coastline());
    const TMapScene scene = MakeMapScene(FortyAreaWarning(), Tokyo);
    for (auto _ : state)
        benchmark::DoNotOptimize(painter.Paint(scene));
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
    const TMapPainter painter(Coastline());
    const QImage image = painter.Paint(MakeMapScene(FortyAreaWarning(), Tokyo));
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
