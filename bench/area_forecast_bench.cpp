// The feed's cost of the areas' forecasts of an early warning: the estimate
// for every one of JMA's 188 areas (nine points each) from the hypocentre,
// and the whole record line with them, for each report that comes in.
#include <benchmark/benchmark.h>

#include "jma/area_forecast.h"
#include "jma/record_line.h"
#include "map_report_sample.h"

namespace {

using namespace tobrel;

// The Noto warning with JMA's estimates for three of its areas: the feed
// estimates the other 185.
TFeedReport Warning() {
    TFeedReport report = test::NotoWarningReport();
    report.AreaEstimates = {{"390", "", "6+"}, {"391", "", "5+"}, {"380", "", "5+"}};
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
        const std::string line = MakeRecordLine(report, "20240101161029", site, "0001");
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(RecordLineWithForecasts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
