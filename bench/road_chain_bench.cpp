// The feed's core path from a road's message to the record line, with one
// road and with three: the message decoded, passed through the merger of
// roads and taken by the receiver, whose line goes out (no socket, no
// picture). The same report then arrives on the other roads and is dropped
// as a copy. Each iteration starts with a fresh merger, receiver and
// reader, so that every report is new to them; only the path is timed.
//
// Counters: median_us and p99_us of the first road's message to its line,
// copy_us the median cost of one dropped copy (decoded and dropped).
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "common/jst_time.h"
#include "feed/feed_receiver.h"
#include "feed/road_merger.h"
#include "feed_samples.h"
#include "jma/dmdata_message.h"
#include "jma/p2pquake_message.h"
#include "jma/wolfx_message.h"

namespace {

using namespace tobrel;
using tobrel::test::SampleLines;
using TClock = std::chrono::steady_clock;

// "20220316233800" as P2P地震情報 writes a time: "2022/03/16 23:38:00".
std::string P2PTime(const std::string& digits) {
    return digits.substr(0, 4) + "/" + digits.substr(4, 2) + "/" + digits.substr(6, 2) + " " +
           digits.substr(8, 2) + ":" + digits.substr(10, 2) + ":" + digits.substr(12, 2);
}

// One night's report as each road sends it: the Fukushima quake of 16 March
// 2022 from the shipped recordings, DM-D.S.S's message first.
struct TMessages {
    std::string Dmdata;
    std::string Wolfx;
    std::string P2pquake; // empty: the road does not carry it
};

TMessages Warning() {
    const std::vector<std::string> dmdata = SampleLines("dmdata-fukushima-2022.jsonl");
    const std::vector<std::string> wolfx = SampleLines("wolfx-fukushima-2022.jsonl");
    TMessages messages;
    for (const std::string& line : wolfx)
        if (ReadWolfxMessage(line).Kind == TFeedEvent::feReport)
            messages.Wolfx = line;
    const int serial = ReadWolfxMessage(messages.Wolfx).Report.Serial;
    for (const std::string& line : dmdata) {
        const TFeedEvent event = ReadDmdataMessage(line);
        if (event.Kind == TFeedEvent::feReport && event.Report.Serial == serial)
            messages.Dmdata = line;
    }
    return messages;
}

// 震源・震度情報: DM-D.S.S's VXSE53, the newest entry of Wolfx's list and a
// P2P地震情報 551 (DetailScale) of the same issue.
TMessages Information() {
    TMessages messages;
    TFeedEvent info;
    for (const std::string& line : SampleLines("dmdata-fukushima-2022.jsonl")) {
        TFeedEvent event = ReadDmdataMessage(line);
        if (event.Kind == TFeedEvent::feQuakeInfo &&
            event.QuakeInfo.Kind == TQuakeInfo::qkHypocentreAndIntensity) {
            messages.Dmdata = line;
            info = std::move(event);
        }
    }
    if (messages.Dmdata.empty())
        return messages;
    messages.Wolfx = SampleLines("wolfx-fukushima-2022.jsonl").back();
    const std::string origin = info.QuakeInfo.Hypocentre.OriginTime.substr(0, 12) + "00";
    const nlohmann::json p2p = {
        {"id", "6231f8e1bench0000000001"},
        {"code", 551},
        {"time", P2PTime(info.QuakeInfo.Marks.ReportTime) + ".500"},
        {"issue",
         {{"source", "気象庁"},
          {"time", P2PTime(info.QuakeInfo.Marks.ReportTime)},
          {"type", "DetailScale"},
          {"correct", "None"}}},
        {"earthquake",
         {{"time", P2PTime(origin)},
          {"hypocenter",
           {{"name", "福島県沖"},
            {"latitude", 37.7},
            {"longitude", 141.6},
            {"depth", 60},
            {"magnitude", 7.4}}},
          {"maxScale", 60},
          {"domesticTsunami", "Warning"},
          {"foreignTsunami", "Unknown"}}},
        {"points",
         nlohmann::json::array(
             {{{"pref", "宮城県"}, {"addr", "宮城県南部"}, {"isArea", true}, {"scale", 60}},
              {{"pref", "福島県"}, {"addr", "福島県浜通り"}, {"isArea", true}, {"scale", 60}}})}};
    messages.P2pquake = p2p.dump();
    return messages;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile99(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

double MicrosecondsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::micro>(TClock::now() - start).count();
}

void BM_FirstRoadToLine(benchmark::State& state) {
    const int roads = static_cast<int>(state.range(0));
    const bool information = state.range(1) != 0;
    const TMessages messages = information ? Information() : Warning();
    if (messages.Dmdata.empty() || messages.Wolfx.empty()) {
        state.SkipWithError("the recordings hold no such report");
        return;
    }
    const auto quiet = [](const std::string&, const std::string&) {};
    const TSite site{37.75, 140.47, 1.0}; // Fukushima city
    std::vector<double> firsts;
    std::vector<double> copies;
    for (auto _ : state) {
        TRoadMerger merger(quiet);
        merger.SetConnected(TFeedSettings::fsDmdata, true, 0);
        if (roads == 3) {
            merger.SetConnected(TFeedSettings::fsWolfx, true, 0);
            merger.SetConnected(TFeedSettings::fsP2pquake, true, 0);
        }
        std::string line;
        TFeedReceiver receiver(TFeedReceiver::frDmdata, site, quiet,
                               [&line](const std::string& out) { line = out; });
        TP2PQuakeReader p2pquake;
        const TUnixMs now = UnixNowMs();

        const auto start = TClock::now();
        for (const auto& delivery :
             merger.Take(ReadDmdataMessage(messages.Dmdata), TFeedSettings::fsDmdata, now))
            receiver.Take(delivery.Event, TFeedReceiver::frDmdata);
        const double first = MicrosecondsSince(start);
        state.SetIterationTime(first / 1e6);
        firsts.push_back(first);
        if (line.empty()) {
            state.SkipWithError("no record line went out");
            return;
        }
        if (roads == 1)
            continue;

        const auto copyStart = TClock::now();
        std::size_t through =
            merger.Take(ReadWolfxMessage(messages.Wolfx), TFeedSettings::fsWolfx, now).size();
        int dropped = 1;
        if (!messages.P2pquake.empty()) {
            through +=
                merger.Take(p2pquake.Read(messages.P2pquake).Event, TFeedSettings::fsP2pquake, now)
                    .size();
            ++dropped;
        }
        copies.push_back(MicrosecondsSince(copyStart) / dropped);
        if (through != 0 || merger.HeldCount() != 0) {
            state.SkipWithError("a copy was not dropped");
            return;
        }
        benchmark::DoNotOptimize(line);
    }
    state.counters["median_us"] = Median(firsts);
    state.counters["p99_us"] = Percentile99(firsts);
    if (!copies.empty())
        state.counters["copy_us"] = Median(copies);
}
BENCHMARK(BM_FirstRoadToLine)
    ->ArgNames({"roads", "information"})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Args({3, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
