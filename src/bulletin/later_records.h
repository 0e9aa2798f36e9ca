#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bulletin/info_records.h"
#include "common/date_time.h"

namespace tobrel {

// The records of what JMA tells once the warnings are out, field by field:
// tsunami observations (type 71), long-period ground motion (type 61) and the
// Nankai Trough (type 8). Like types 6 and 7, missing fields read as empty,
// extra ones are ignored, and a piece that cannot be read is left out; never
// throws for any line.

// A station of a tsunami observation record, as written.
struct TTsunamiStationRecord {
    std::string Name;
    std::string Area;      // empty offshore
    std::string FirstTime; // 14 digits, 識別不能 or 欠測; or empty
    std::string Direction; // 押し or 引き; or empty
    std::string MaxTime;   // 14 digits, or empty
    std::string Max;       // "3.2m", "8.5m以上", 観測中, 微弱 or 欠測; or empty
    bool Rising = false;   // 上昇中
    bool Important = false; // 重要
    // The height in tenths of a metre (8.5m以上 is 85); nothing without one.
    std::optional<int> MaxTenths() const;
};

// The coast's tsunami as the offshore observations let JMA estimate it.
struct TTsunamiEstimateRecord {
    std::string Area;
    std::string Arrival; // 14 digits, or 到達と推定
    std::string Height;  // "3m", "10m超", 巨大, 高い or 推定中
    bool Important = false;
};

// A tide station of 各地の満潮時刻・津波到達予想時刻に関する情報.
struct TTideStationRecord {
    std::string Name;
    std::string Area;
    std::string HighTide; // 14 digits
    std::string Arrival;  // 14 digits, ただちに, 到達中 or 到達
};

// Type 71: 1 各地の満潮時刻・津波到達予想時刻に関する情報, 2 津波観測に関する
// 情報, 3 沖合の津波観測に関する情報; 0 anything else.
struct TTsunamiObsRecord {
    std::string ToolType;
    int Kind = 0;
    TInfoStatus Status = TInfoStatus::Real;
    TInfoType InfoType = TInfoType::Issued;
    std::string EventId;
    std::string Serial;
    TDateTime ReportTime = 0;
    int Grade = 0; // the highest grade in force (1 大津波警報 ... 4 津波予報); 0 none
    std::vector<TTsunamiStationRecord> Stations;
    std::vector<TTsunamiEstimateRecord> Estimates;
    std::vector<TTideStationRecord> TideStations;
    TDateTime OriginTime = 0;
    std::string Epicentre;
    std::string Magnitude;
    std::string Picture;
};

// One class of a long-period record and its areas' codes, strongest first.
struct TLongPeriodGroup {
    int Class = 0; // 1 to 4
    std::vector<int> Codes;
};

// Type 61: 長周期地震動に関する観測情報.
struct TLongPeriodRecord {
    std::string ToolType;
    TInfoStatus Status = TInfoStatus::Real;
    TInfoType InfoType = TInfoType::Issued;
    std::string EventId;
    std::string Serial;
    TDateTime ReportTime = 0;
    std::optional<int> MaxClass; // 0 to 4
    TDateTime OriginTime = 0;
    std::string Epicentre;
    std::string EpicentreCode;
    std::string LatLon;
    std::string Depth;
    std::string Magnitude;
    std::optional<int> MaxIntensity; // rank (intensity_class.h)
    std::vector<TLongPeriodGroup> Groups;
    std::string Picture;
};

// Type 8: 1 南海トラフ地震臨時情報, 2 南海トラフ地震関連解説情報; 0 anything else.
struct TNankaiRecord {
    std::string ToolType;
    int Kind = 0;
    TInfoStatus Status = TInfoStatus::Real;
    TInfoType InfoType = TInfoType::Issued;
    std::string EventId;
    std::string Serial;
    TDateTime ReportTime = 0;
    std::string Keyword; // 調査中, 巨大地震警戒, 巨大地震注意 or 調査終了; or empty
    std::string Title;
    std::string Headline;
    std::string NextAdvisory;
};

TTsunamiObsRecord ReadTsunamiObsRecord(const std::string& line);
TTsunamiObsRecord ReadTsunamiObsRecord(const std::vector<std::string>& fields);
TLongPeriodRecord ReadLongPeriodRecord(const std::string& line);
TLongPeriodRecord ReadLongPeriodRecord(const std::vector<std::string>& fields);
TNankaiRecord ReadNankaiRecord(const std::string& line);
TNankaiRecord ReadNankaiRecord(const std::vector<std::string>& fields);

} // namespace tobrel
