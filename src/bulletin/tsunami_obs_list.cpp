/*
 * Builds the field list for a tsunami observation record in the same guarded, append-in-order way
 * as the information list. Station lines follow StrongestFirst, which stable-sorts a copy by
 * Strength. Under that order a readable height ranks above 観測中, which ranks above 微弱, which ranks
 * above anything else, and equal ranks keep the record's order. HighestWords and FirstWords word
 * each station's maximum and first wave; Estimates and TideTimes give one line per coastal
 * estimate and per tide station. Highest takes the front of the same ordering.
 */
#include "bulletin/tsunami_obs_list.h"

#include <algorithm>

#include "bulletin/image_path.h"
#include "bulletin/info_wording.h"
#include "bulletin/record_helpers.h"
#include "bulletin/tsunami_info_list.h"

namespace tobrel {

namespace {

constexpr const char* ListLabel = "TOptionsForm.MakeTsunamiObsList";

// Where a station stands in StrongestFirst: its height in tenths, or below
// every height 観測中, 微弱 and the rest.
int Strength(const TTsunamiStationRecord& station) {
    // A height MaxTenths can read ranks as its tenths (3.2m gives 32), so every height, even 0,
    // ranks above the text states below.
    if (const std::optional<int> tenths = station.MaxTenths())
        return *tenths;
    // Text states take fixed negative ranks: 観測中 -1, 微弱 -2, and any other text, empty included,
    // -3.
    if (station.Max == "観測中")
        return -1;
    if (station.Max == "微弱")
        return -2;
    return -3;
}

// "最大波 3.2m 上昇中 14:58", "最大波 観測中", "最大波 微弱 15:02".
std::string HighestWords(const TTsunamiStationRecord& station, TDateTime reportTime) {
    // With no maximum the rising flag and the time are dropped too.
    if (station.Max.empty())
        return {};
    // Empty parts drop out, so a station still observing gives "最大波 観測中" with no time.
    return "最大波 " + JoinNonEmpty({station.Max, station.Rising ? "上昇中" : "",
                                     ObservedTime(StrToDateTimeEx2(station.MaxTime), reportTime)},
                                    " ");
}

// "第1波 14:46 引き", "第1波 識別不能".
std::string FirstWords(const TTsunamiStationRecord& station, TDateTime reportTime) {
    const TDateTime at = StrToDateTimeEx2(station.FirstTime);
    // A time that parses to a nonzero value is worded against the report time; otherwise the raw
    // text is kept, which is how 識別不能 comes through.
    const std::string when = at != 0 ? ObservedTime(at, reportTime) : station.FirstTime;
    // A direction with no first-wave time is not shown.
    if (when.empty())
        return {};
    return "第1波 " + JoinNonEmpty({when, station.Direction}, " ");
}

// "釜石：最大波 3.2m 上昇中 14:58 重要、第1波 14:46 引き", one line per station.
TAreaList Stations(const TTsunamiObsRecord& record) {
    TAreaList list("\r\n", "\r\n", TListUnit::Stations);
    std::vector<std::string> lines;
    // StrongestFirst works on a copy, so record.Stations keeps its own order.
    for (const TTsunamiStationRecord& station : StrongestFirst(record.Stations)) {
        const std::string highest = JoinNonEmpty(
            {HighestWords(station, record.ReportTime), station.Important ? "重要" : ""}, " ");
        // The maximum-wave words with 重要 come first and the first wave after 、. A station with
        // only a first wave reads "釜石：第1波 14:46 引き".
        const std::string words =
            JoinNonEmpty({highest, FirstWords(station, record.ReportTime)}, "、");
        lines.push_back(words.empty() ? station.Name : station.Name + "：" + words);
    }
    list.AddGroup({}, std::move(lines));
    return list;
}

// "釜石 3.2m": the station with the highest wave that has a height.
std::string Highest(const TTsunamiObsRecord& record) {
    const std::vector<TTsunamiStationRecord> stations = StrongestFirst(record.Stations);
    // Any height ranks above every text state, so if the front after sorting has no height, no
    // station has one and the item stays empty.
    if (stations.empty() || !stations.front().MaxTenths())
        return {};
    return stations.front().Name + " " + stations.front().Max;
}

// "青森県太平洋沿岸：既に到達と推定 3m 重要", one line per area.
TAreaList Estimates(const TTsunamiObsRecord& record) {
    TAreaList list("\r\n", "\r\n");
    std::vector<std::string> lines;
    for (const TTsunamiEstimateRecord& estimate : record.Estimates) {
        // The bare 到達と推定 is reworded as 既に到達と推定; any other arrival goes through ArrivalWords.
        const std::string arrival = estimate.Arrival == "到達と推定"
                                        ? "既に到達と推定"
                                        : ArrivalWords(estimate.Arrival, record.ReportTime);
        const std::string words =
            JoinNonEmpty({arrival, estimate.Height, estimate.Important ? "重要" : ""}, " ");
        lines.push_back(words.empty() ? estimate.Area : estimate.Area + "：" + words);
    }
    list.AddGroup({}, std::move(lines));
    return list;
}

// "釜石：満潮 14:26、到達予想 15時0分", one line per tide station.
TAreaList TideTimes(const TTsunamiObsRecord& record) {
    TAreaList list("\r\n", "\r\n", TListUnit::Stations);
    std::vector<std::string> lines;
    for (const TTideStationRecord& station : record.TideStations) {
        const std::string highTide =
            ObservedTime(StrToDateTimeEx2(station.HighTide), record.ReportTime);
        // Each part gets its label only when it has words, so a tide station with neither shows
        // just its name.
        const std::string words =
            JoinNonEmpty({highTide.empty() ? "" : "満潮 " + highTide,
                          station.Arrival.empty()
                              ? ""
                              : "到達予想 " + ArrivalWords(station.Arrival, record.ReportTime)},
                         "、");
        lines.push_back(words.empty() ? station.Name : station.Name + "：" + words);
    }
    list.AddGroup({}, std::move(lines));
    return list;
}

} // namespace

// Kinds 1 to 3 index Names as kind − 1; any other kind gives 津波情報.
std::string TsunamiObsKindName(int kind) {
    static constexpr const char* Names[] = {"各地の満潮時刻・津波到達予想時刻に関する情報",
                                            "津波観測に関する情報", "沖合の津波観測に関する情報"};
    return kind >= 1 && kind <= 3 ? Names[kind - 1] : "津波情報";
}

std::vector<TTsunamiStationRecord> StrongestFirst(std::vector<TTsunamiStationRecord> stations) {
    // A stable sort with a strict greater-than keeps equal ranks as they came: two stations at
    // 3.2m stay in record order.
    std::stable_sort(stations.begin(), stations.end(),
                     [](const TTsunamiStationRecord& a, const TTsunamiStationRecord& b) {
                         return Strength(a) > Strength(b);
                     });
    return stations;
}

void MakeTsunamiObsList(const TTsunamiObsRecord& record, TFieldList& list,
                        const TInfoListInputs& inputs) {
    MakeGuardedList(ListLabel, [&] {
        const std::string magnitude = MagnitudeWords(record.Magnitude, "");
        // Counts every station whatever its reading; zero leaves the item empty rather than 0地点.
        const std::size_t stations = record.Stations.size();

        list.Add("ToolType", record.ToolType);
        list.Add("津波情報の種類", TsunamiObsKindName(record.Kind));
        list.Add("地震 ID", record.EventId);
        // A serial "3" becomes 第3報; an empty serial leaves the item empty.
        list.Add("報番号", record.Serial.empty() ? "" : "第" + record.Serial + "報");
        list.Add("発表時刻", ClockTime(record.ReportTime));
        // Only grades 1 to 4 are worded, from 大津波警報 through 津波予報. Any other grade leaves the item
        // empty, so the lifting name never appears here.
        list.Add("発表中の津波警報等",
                 record.Grade >= 1 && record.Grade <= 4 ? TsunamiInfoKindName(record.Grade) : "");
        list.AddList("観測点の一覧", Stations(record));
        list.Add("最も高い津波", Highest(record));
        list.Add("観測点の数", stations > 0 ? std::to_string(stations) + "地点" : "");
        list.AddList("沿岸の推定", Estimates(record));
        list.AddList("満潮時刻と到達予想", TideTimes(record));
        list.Add("地震発生時刻", MinuteTime(record.OriginTime));
        list.Add("地震発生日時", OriginWords(record.OriginTime));
        list.Add("震央地名", record.Epicentre);
        list.Add("マグニチュード", magnitude);
        list.Add("地震の概要", QuakeSummary(record.OriginTime, record.Epicentre, "", magnitude, ""));
        AddNowItems(list, inputs.Clock);
        list.Add("メイン画像URL", MakeImagePath(inputs.DataFolder, record.Picture, ListLabel));
        AddSeparatorItems(list);
    });
}

} // namespace tobrel
