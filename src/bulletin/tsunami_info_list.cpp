/*
 * Builds the field list for a tsunami information record, appending worded items in a fixed order
 * inside MakeGuardedList under ListLabel. The record's per-grade area vectors feed three list
 * shapes. AllGrades puts every grade under its heading. GradeList gives one grade's names with no
 * heading. Arrivals gives one line per area from the major-warning grade through the advisory
 * grade. TsunamiInfoKindName words the record's kind, and the observation list reuses it for its
 * current warning.
 */
#include "bulletin/tsunami_info_list.h"

#include "bulletin/image_path.h"
#include "bulletin/info_wording.h"

namespace tobrel {

namespace {

// Passed both to MakeGuardedList and to MakeImagePath, so both report under one name.
constexpr const char* ListLabel = "TOptionsForm.MakeTsunamiInfoList";

// The headings of the grades in "津波の地域", in the order of the record.
constexpr const char* GradeHeadings[tgGrades] = {
    "大津波警報：", "津波警報：", "津波注意報：", "津波予報（若干の海面変動）：", "解除：",
};

// Keeps the record's order and any duplicates; an empty grade gives an empty vector.
std::vector<std::string> Names(const std::vector<TTsunamiRecordArea>& areas) {
    std::vector<std::string> names;
    for (const TTsunamiRecordArea& area : areas)
        names.push_back(area.Name);
    return names;
}

TAreaList GradeList(const std::vector<TTsunamiRecordArea>& areas) {
    TAreaList list("、", "\r\n");
    list.AddGroup({}, Names(areas));
    return list;
}

// Every grade under its heading, warnings first and lifted areas last.
TAreaList AllGrades(const TTsunamiInfoRecord& record) {
    TAreaList list("、", "\r\n");
    // Runs over every grade index below tgGrades, so GradeHeadings needs one heading per grade in
    // the order of record.Areas. A grade with no areas still gets a group, with no names.
    for (int grade = 0; grade < tgGrades; ++grade)
        list.AddGroup(GradeHeadings[grade], Names(record.Areas[grade]));
    return list;
}

// "石川県能登：ただちに来襲 5m", one line per area under a warning or an
// advisory, the highest grade first.
TAreaList Arrivals(const TTsunamiInfoRecord& record) {
    TAreaList list("\r\n", "\r\n");
    std::vector<std::string> lines;
    // Only tgMajorWarning through tgAdvisory take part, so forecast and lifted areas get no
    // arrival line.
    for (int grade = tgMajorWarning; grade <= tgAdvisory; ++grade) {
        for (const TTsunamiRecordArea& area : record.Areas[grade]) {
            // JoinNonEmpty drops empty parts: an area with neither arrival words nor a height
            // gives just its name, and one with only a height gives "name：5m".
            const std::string details =
                JoinNonEmpty({ArrivalWords(area.Arrival, record.ReportTime), area.Height}, " ");
            lines.push_back(details.empty() ? area.Name : area.Name + "：" + details);
        }
    }
    list.AddGroup({}, std::move(lines));
    return list;
}

} // namespace

// Kinds 1 to 5 index Names as kind − 1, so 3 gives 津波注意報; 0, negatives and anything above 5 give
// 津波情報.
std::string TsunamiInfoKindName(int kind) {
    static constexpr const char* Names[] = {"大津波警報", "津波警報", "津波注意報", "津波予報",
                                            "津波警報・注意報の解除"};
    return kind >= 1 && kind <= 5 ? Names[kind - 1] : "津波情報";
}

void MakeTsunamiInfoList(const TTsunamiInfoRecord& record, TFieldList& list,
                         const TInfoListInputs& inputs) {
    MakeGuardedList(ListLabel, [&] {
        // Counts warning and advisory areas together: 2 and 3 give 5地域, and none leaves the item
        // empty rather than 0地域.
        std::size_t warned = 0;
        for (int grade = tgMajorWarning; grade <= tgAdvisory; ++grade)
            warned += record.Areas[grade].size();
        // Worded once so the magnitude item and the summary show the same text.
        const std::string magnitude = MagnitudeWords(record.Magnitude, "");

        list.Add("ToolType", record.ToolType);
        list.Add("津波情報の種類", TsunamiInfoKindName(record.Kind));
        list.Add("地震 ID", record.EventId);
        list.Add("発表時刻", ClockTime(record.ReportTime));
        list.AddList("津波の地域", AllGrades(record));
        list.AddList("大津波警報の地域", GradeList(record.Areas[tgMajorWarning]));
        list.AddList("津波警報の地域", GradeList(record.Areas[tgWarning]));
        list.AddList("津波注意報の地域", GradeList(record.Areas[tgAdvisory]));
        list.AddList("津波予報の地域", GradeList(record.Areas[tgForecast]));
        list.AddList("解除された地域", GradeList(record.Areas[tgLifted]));
        list.AddList("到達予想", Arrivals(record));
        list.Add("警報・注意報の地域の数", warned > 0 ? std::to_string(warned) + "地域" : "");
        list.Add("津波のコメント", record.Comment);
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
