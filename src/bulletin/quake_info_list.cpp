/*
 * Builds the field list for a type 6 earthquake information record. It also holds helpers the
 * other information lists share: MakeGuardedList logs failures, AddNowItems adds the clock's now,
 * InfoAreaName names area codes, and QuakeSummary joins a quake's worded parts. MakeQuakeInfoList
 * words the depth, magnitude and intensity once. It uses those words both for their own items and
 * for the summary, so the two cannot disagree.
 */
#include "bulletin/quake_info_list.h"

#include <exception>

#include "bulletin/eew_list.h"
#include "bulletin/image_path.h"
#include "bulletin/info_wording.h"
#include "bulletin/intensity_class.h"
#include "common/eew_area_table.h"
#include "common/log_files.h"

namespace tobrel {

namespace {

constexpr const char* ListLabel = "TOptionsForm.MakeQuakeInfoList";

// "震度7：石川県能登" lines, strongest first, as the record orders them.
TAreaList IntensityList(const TQuakeInfoRecord& record) {
    TAreaList list("、", "\r\n");
    for (const TIntensityGroup& group : record.Intensities) {
        // A class text ReadIntensityClass cannot read gets the heading "震度5弱以上未入電：" instead of a
        // rank.
        const std::optional<int> rank = ReadIntensityClass(group.Class);
        const std::string heading =
            rank ? "震度" + IntensityWords(*rank) + "：" : std::string("震度5弱以上未入電：");
        std::vector<std::string> areas;
        for (const int code : group.Codes)
            areas.push_back(InfoAreaName(code));
        list.AddGroup(heading, std::move(areas));
    }
    return list;
}

// One line about the quake: when, where, how deep, how large, how strong.
std::string Summary(const TQuakeInfoRecord& record, const std::string& depth,
                    const std::string& magnitude, const std::string& maxIntensity) {
    // A 震度速報 summary leaves out the epicentre, depth and magnitude and ends with 震源は調査中.
    if (record.Kind == 1)
        return JoinNonEmpty({OriginWords(record.OriginTime),
                             maxIntensity.empty() ? "" : "最大震度" + maxIntensity, "震源は調査中"},
                            " ");
    return QuakeSummary(record.OriginTime, record.Epicentre, depth, magnitude, maxIntensity);
}

} // namespace

void MakeGuardedList(const char* label, const std::function<void()>& make) {
    // std::exception and any other throw are both logged and not rethrown. Because make appends to
    // a list the caller still owns, the items added before the throw remain.
    try {
        make();
    } catch (const std::exception& e) {
        WriteErrorLog(label, e.what());
    } catch (...) {
        WriteErrorLog(label, "unknown error");
    }
}

void AddNowItems(TFieldList& list, const TClock& clock) {
    // The clock is read once so that the date and time items show the same moment.
    const TDateTime now = clock();
    list.Add("現在日時", FormatDateTime(now));
    list.Add("現在時間", FormatTime(now));
}

std::string InfoAreaName(int code) {
    const std::string& name = EewAreaName(code);
    // An empty name from EewAreaName means the table lacks the code.
    if (!name.empty())
        return name;
    std::string digits = std::to_string(code);
    // The code is padded to three digits, so 7 gives "地域コード007". Longer codes stay as they are.
    digits.insert(0, 3 - std::min<std::size_t>(3, digits.size()), '0');
    return "地域コード" + digits;
}

std::string QuakeSummary(TDateTime originTime, const std::string& epicentre,
                         const std::string& depth, const std::string& magnitude,
                         const std::string& maxIntensity) {
    // "深さ10km", "ごく浅い", "深さ700km以上"; nothing when the depth is unknown.
    const std::string depthPhrase = depth.empty() || depth == "不明" ? ""
                                    : depth == "ごく浅い"             ? depth
                                                                      : "深さ" + depth;
    // JoinNonEmpty skips empty parts, so an unknown magnitude leaves no stray "M".
    return JoinNonEmpty({OriginWords(originTime), epicentre, depthPhrase,
                         magnitude.empty() ? "" : "M" + magnitude,
                         maxIntensity.empty() ? "" : "最大震度" + maxIntensity},
                        " ");
}

std::string QuakeInfoKindName(int kind) {
    static constexpr const char* Names[] = {"震度速報", "震源に関する情報",
                                            "震源・震度に関する情報", "遠地地震に関する情報"};
    // Kinds 1 to 4 index Names; any other kind gives 地震情報.
    return kind >= 1 && kind <= 4 ? Names[kind - 1] : "地震情報";
}

void MakeQuakeInfoList(const TQuakeInfoRecord& record, TFieldList& list,
                       const TInfoListInputs& inputs) {
    MakeGuardedList(ListLabel, [&] {
        // A 震度速報 carries no hypocentre: its items stay empty rather than 不明.
        const std::string unknown = record.Kind == 1 ? "" : "不明";
        const std::string depth = DepthWords(record.Depth, unknown);
        const std::string magnitude = MagnitudeWords(record.Magnitude, unknown);
        const std::string maxIntensity =
            record.MaxIntensity ? IntensityWords(*record.MaxIntensity) : std::string();
        TAreaList intensities = IntensityList(record);
        // The count is taken before intensities is moved into the list.
        const std::size_t areaCount = intensities.Count();

        list.Add("ToolType", record.ToolType);
        list.Add("情報の種類", QuakeInfoKindName(record.Kind));
        list.Add("地震 ID", record.EventId);
        list.Add("報番号", record.Serial.empty() ? "" : "第" + record.Serial + "報");
        list.Add("発表時刻", ClockTime(record.ReportTime));
        list.Add("地震発生時刻", MinuteTime(record.OriginTime));
        list.Add("地震発生日時", OriginWords(record.OriginTime));
        list.Add("震央地名", record.Epicentre);
        list.Add("詳細震央地名", record.DetailedEpicentre);
        list.Add("震央コード", record.EpicentreCode);
        list.Add("震源の緯度・経度", record.LatLon);
        list.Add("震源の深さ", depth);
        list.Add("マグニチュード", magnitude);
        list.Add("最大震度", maxIntensity);
        list.Add("地震の概要", Summary(record, depth, magnitude, maxIntensity));
        list.AddList("震度一覧", std::move(intensities));
        list.Add("観測地域の数", areaCount > 0 ? std::to_string(areaCount) + "地域" : "");
        list.Add("津波の情報", record.TsunamiComment);
        list.Add("その他の付加文", record.OtherComments);
        AddNowItems(list, inputs.Clock);
        list.Add("震源地図URL", MapLink(inputs.GoogleMapsURL, record.LatLon));
        list.Add("メイン画像URL", MakeImagePath(inputs.DataFolder, record.Picture, ListLabel));
        AddSeparatorItems(list);
    });
}

} // namespace tobrel
