// The feed's cost of the areas' forecasts of an early warning: the estimate
// for every one of JMA's 188 areas (nine points each) from the hypocentre,
// and the whole record line with them, for each report that comes in.
#include <benchmark/benchmark.h>

#include "jma/area_forecast.h"
#include "jma/record_line.h"

namespace {

using namespace tobrel;

// A warning of a large quake off Fukushima: JMA names three areas, the feed
// estimates the other 185.
TFeedReport Warning() {
    TFeedReport report;
    report.EventId = "20220316233634";
    report.Serial = 4;
    report.ReportTime = "20220316233700";
    report.OriginTime = "20220316233634";
    report.EpicentreName = "福島県沖";
    report.EpicentreCode = "289";
    report.Latitude = 37.7;
    report.Longitude = 141.6;
    report.DepthKm = 60;
    report.Magnitude = 7.4;
    report.MaxIntensity = "6強";
    report.WarnedAreas = "220221250251";
    report.AreaEstimates = {{"251", "", "6+"}, {"220", "", "6+"}, {"221", "", "6+"}};
    return report;
}

void AllAreasForecast(benchmark::State& state) {
    const TFeedReport report = Warning();
    const std::vector<TForecastPoint>& points = ForecastPoints();
    for (auto _ : state) {
        const std::vector<TAreaForecast> forecasts = AreaForecasts(report, points);
        benchmark::DoNotOptimize(forecasts.data());
    }
}
BENCHMARK(AllAreasForecast)->Unit(benchmark::kMicrosecond);

void RecordLineWithForecasts(benchmark::State& state) {
    const TFeedReport report = Warning();
    const TSite site{35.69, 139.69, 1.0};
    for (auto _ : state) {
        const std::string line = MakeRecordLine(report, "20220316233701", site, "0001");
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(RecordLineWithForecasts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
