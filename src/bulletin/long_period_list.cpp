/*
 * Builds the field list of a long-period ground motion record. The depth, magnitude and maximum
 * intensity are worded once, so the summary reuses the same words. The class groups become an area
 * list. Every item is appended inside MakeGuardedList, so a thrown error leaves the items appended
 * before it. ForecastLongPeriodWords separately words an early warning's forecast class.
 */
#include "bulletin/long_period_list.h"

#include "bulletin/eew_list.h"
#include "bulletin/image_path.h"
#include "bulletin/info_wording.h"
#include "bulletin/intensity_class.h"

namespace tobrel {

namespace {

// This label names failures in the error log and is also passed to MakeImagePath.
constexpr const char* ListLabel = "TOptionsForm.MakeLongPeriodList";

// "階級3：宮城県北部" lines, the highest class first, as the record orders them.
TAreaList ClassList(const TLongPeriodRecord& record) {
    TAreaList list("、", "\r\n");
    for (const TLongPeriodGroup& group : record.Groups) {
        std::vector<std::string> areas;
        // A code missing from the area table becomes "地域コード" plus three digits.
        for (const int code : group.Codes)
            areas.push_back(InfoAreaName(code));
        list.AddGroup("階級" + std::to_string(group.Class) + "：", std::move(areas));
    }
    return list;
}

} // namespace

std::string ForecastLongPeriodWords(const std::string& field) {
    // A field is known when its first character is 0 to 4 and either nothing or exactly 程度以上
    // follows. So "3程度以上" passes and "5" or "3程度" gives empty.
    const bool known = field.size() >= 1 && field[0] >= '0' && field[0] <= '4' &&
                       (field.size() == 1 || field.substr(1) == "程度以上");
    if (!known && field != "不明")
        return {};
    // The field is appended as written, with 不明 passing unchanged.
    return "長周期地震動階級" + field;
}

void MakeLongPeriodList(const TLongPeriodRecord& record, TFieldList& list,
                        const TInfoListInputs& inputs) {
    MakeGuardedList(ListLabel, [&] {
        const std::string depth = DepthWords(record.Depth, "不明");
        const std::string magnitude = MagnitudeWords(record.Magnitude, "不明");
        const std::string maxIntensity =
            record.MaxIntensity ? IntensityWords(*record.MaxIntensity) : std::string();
        TAreaList classes = ClassList(record);
        // The count is taken here because classes is moved into the list below.
        const std::size_t areaCount = classes.Count();

        list.Add("ToolType", record.ToolType);
        list.Add("情報の種類", LongPeriodKindName);
        list.Add("地震 ID", record.EventId);
        // An empty serial gives an empty item, not "第報".
        list.Add("報番号", record.Serial.empty() ? "" : "第" + record.Serial + "報");
        list.Add("発表時刻", ClockTime(record.ReportTime));
        list.Add("最大長周期地震動階級",
                 record.MaxClass ? std::to_string(*record.MaxClass) : std::string());
        list.AddList("長周期地震動階級一覧", std::move(classes));
        // For example, a Count() of 3 gives "3地域"; zero gives an empty item.
        list.Add("観測地域の数", areaCount > 0 ? std::to_string(areaCount) + "地域" : "");
        list.Add("地震発生時刻", MinuteTime(record.OriginTime));
        list.Add("地震発生日時", OriginWords(record.OriginTime));
        list.Add("震央地名", record.Epicentre);
        list.Add("震央コード", record.EpicentreCode);
        list.Add("震源の緯度・経度", record.LatLon);
        list.Add("震源の深さ", depth);
        list.Add("マグニチュード", magnitude);
        list.Add("最大震度", maxIntensity);
        list.Add("地震の概要", QuakeSummary(record.OriginTime, record.Epicentre, depth, magnitude,
                                            maxIntensity));
        AddNowItems(list, inputs.Clock);
        list.Add("震源地図URL", MapLink(inputs.GoogleMapsURL, record.LatLon));
        list.Add("メイン画像URL", MakeImagePath(inputs.DataFolder, record.Picture, ListLabel));
        AddSeparatorItems(list);
    });
}

} // namespace tobrel
