// Cost of the feed's merger of several roads: a copy of a report that
// another road brought first, dropped against a memory of that many reports
// (the copy of the newest, the usual case: the search runs through them all).
#include <string>

#include <benchmark/benchmark.h>

#include "feed/road_merger.h"

namespace {

using namespace tobrel;

TFeedEvent Warning(int event, int serial) {
    TFeedEvent e;
    e.Kind = TFeedEvent::feReport;
    e.Report.EventId = "20240101" + std::to_string(161010 + event);
    e.Report.Serial = serial;
    e.Report.ReportTime = "20240101161022";
    return e;
}

TFeedEvent Information(int event) {
    TFeedEvent e;
    e.Kind = TFeedEvent::feQuakeInfo;
    e.QuakeInfo.Kind = TQuakeInfo::qkHypocentreAndIntensity;
    e.QuakeInfo.Marks.EventId = "20240101" + std::to_string(161010 + event);
    e.QuakeInfo.Marks.ReportTime = "20240101161800";
    e.QuakeInfo.Serial = "1";
    e.QuakeInfo.Hypocentre.OriginTime = "20240101161000";
    return e;
}

void BM_DroppedCopy(benchmark::State& state) {
    const int remembered = static_cast<int>(state.range(0));
    const bool information = state.range(1) != 0;
    TRoadMerger merger([](const std::string&, const std::string&) {});
    merger.SetConnected(TFeedSettings::fsDmdata, true, 0);
    merger.SetConnected(TFeedSettings::fsWolfx, true, 0);
    for (int i = 0; i < remembered; ++i)
        merger.Take(information ? Information(i) : Warning(i, 1), TFeedSettings::fsDmdata, 0);
    const TFeedEvent copy = information ? Information(remembered - 1) : Warning(remembered - 1, 1);
    for (auto _ : state) {
        auto out = merger.Take(copy, TFeedSettings::fsWolfx, 1);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DroppedCopy)
    ->ArgNames({"remembered", "information"})
    ->Args({16, 0})
    ->Args({4096, 0})
    ->Args({16, 1})
    ->Args({4096, 1});

} // namespace

BENCHMARK_MAIN();
