#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"

namespace tobrel {

// The marks that earthquake and tsunami information records (types 6 and 7)
// carry in fields 3 and 4. An unknown mark reads as the plain one.
enum class TInfoStatus { Real, Drill, Test };              // 0 通常, 1 訓練, 2 試験
enum class TInfoType { Issued, Correction, Cancellation }; // 0 発表, 1 訂正, 2 取消

// One group of observed intensities: the class as the line writes it ("6+",
// or "!5-" for areas whose intensity of 5弱 or more has not come in) and the
// area codes in it.
struct TIntensityGroup {
    std::string Class;
    std::vector<int> Codes;
};

// An earthquake information record (type 6), field by field.
struct TQuakeInfoRecord {
    std::string ToolType; // field 1 as written
    // 1 震度速報, 2 震源に関する情報, 3 震源・震度に関する情報, 4 遠地地震に関する情報;
    // 0 anything else
    int Kind = 0;
    TInfoStatus Status = TInfoStatus::Real;
    TInfoType InfoType = TInfoType::Issued;
    std::string EventId;
    std::string Serial;
    TDateTime ReportTime = 0; // 0: not a valid time stamp
    TDateTime OriginTime = 0;
    std::string Epicentre;
    std::string EpicentreCode;
    std::string LatLon;
    std::string Depth;               // km as written; "0" ごく浅い, "700" 700km以上
    std::string Magnitude;           // as written; "8+" above 8
    std::optional<int> MaxIntensity; // rank (intensity_class.h)
    std::vector<TIntensityGroup> Intensities;
    std::string TsunamiComment;
    std::string Picture;
    std::string DetailedEpicentre; // 詳細震央地名 of a quake abroad ("パナマ南方")
    std::string OtherComments;     // JMA's comments that are not about tsunamis
};

// The grades of a tsunami information record, in the order of its fields 7 to 11.
enum TTsunamiGrade { tgMajorWarning, tgWarning, tgAdvisory, tgForecast, tgLifted, tgGrades };

// One coastal area of a tsunami record: its name, the expected first arrival
// (a time stamp or ただちに, 到達中, 到達) and the expected height, as written.
struct TTsunamiRecordArea {
    std::string Name;
    std::string Arrival;
    std::string Height;
};

// A tsunami information record (type 7), field by field.
struct TTsunamiInfoRecord {
    std::string ToolType; // field 1 as written
    int Kind = 0; // 1 大津波警報, 2 津波警報, 3 津波注意報, 4 津波予報, 5 解除; 0 anything else
    TInfoStatus Status = TInfoStatus::Real;
    TInfoType InfoType = TInfoType::Issued;
    std::string EventId;
    TDateTime ReportTime = 0;
    std::array<std::vector<TTsunamiRecordArea>, tgGrades> Areas;
    std::string Comment;
    TDateTime OriginTime = 0;
    std::string Epicentre;
    std::string Magnitude;
    std::string Picture;
};

// The records as their lines hold them. Missing fields read as empty, extra
// ones are ignored; a piece that cannot be read (an intensity class or area
// code that is no such thing) is left out. Never throws for any line. A line
// read for its record (record.h) is split once and its fields read here.
TQuakeInfoRecord ReadQuakeInfoRecord(const std::string& line);
TQuakeInfoRecord ReadQuakeInfoRecord(const std::vector<std::string>& fields);
TTsunamiInfoRecord ReadTsunamiInfoRecord(const std::string& line);
TTsunamiInfoRecord ReadTsunamiInfoRecord(const std::vector<std::string>& fields);

// The text a post of a drill or a test starts with ("【訓練】", "【テスト】"),
// followed by that of a correction ("【訂正】") or a cancellation ("【取消】").
std::string InfoPrefix(TInfoStatus status, TInfoType infoType);

} // namespace tobrel
