#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tobrel {

// What JMA tells after the early warnings, as the sources deliver it: the
// earthquake information (震度速報, 震源に関する情報, 震源・震度に関する情報)
// and the tsunami warnings, advisories and forecasts. Times are JST in 14
// digits ("yyyymmddhhnnss"), or empty.

// The marks every telegram carries.
struct TInfoMarks {
    enum TStatus { isNormal, isDrill, isTest };       // 通常, 訓練, 試験
    enum TInfoType { itIssued, itCorrected, itCancelled }; // 発表, 訂正, 取消
    TStatus Status = isNormal;
    TInfoType InfoType = itIssued;
    std::string EventId;    // JMA's, the one the early warnings carry; empty when none
    std::string ReportTime;
};

// The hypocentre as the information gives it; each part empty when unknown.
// The receiver believes only plausible values (plausible_values.h).
struct TInfoHypocentre {
    std::string OriginTime;
    std::string Name;
    std::string Code;
    std::optional<double> Latitude;  // degrees, south negative
    std::optional<double> Longitude; // degrees, west negative
    std::optional<double> DepthKm;   // 0 for ごく浅い, 700 for ７００ｋｍ以上
    bool DeeperThan700 = false;      // ７００ｋｍ以上
    std::optional<double> Magnitude;
    bool MagnitudeOver8 = false;     // Ｍ８を超える巨大地震 (no value)
    std::string DetailedName;        // 詳細震央地名 of a quake abroad ("パナマ南方" in 中米)
};

// One area's observed intensity.
struct TAreaIntensity {
    std::string Code;  // 3 digits, JMA's 地震情報／細分区域
    std::string Name;
    std::string Class; // "1" .. "4", "5-", "5+", "6-", "6+", "7"; "!5-": 震度５弱以上未入電
};

struct TQuakeInfo {
    // qkDistant: 震源・震度に関する情報 with the title 遠地地震に関する情報.
    enum TKind { qkIntensity = 1, qkHypocentre = 2, qkHypocentreAndIntensity = 3, qkDistant = 4 };
    TKind Kind = qkHypocentreAndIntensity;
    std::string Title; // JMA's title: 震度速報, 震源に関する情報, 震源・震度情報, 遠地地震に関する情報
    TInfoMarks Marks;
    std::string Serial; // the serial of 震源・震度に関する情報 (a distant quake's too); empty otherwise
    TInfoHypocentre Hypocentre;
    std::string MaxIntensity; // as TAreaIntensity::Class; empty when none
    std::vector<TAreaIntensity> Areas; // as sent
    // JMA's fixed comments (comments.forecast), a line each: those about
    // tsunamis, and the others (on the early warning and the like).
    std::string TsunamiComment;
    std::string OtherComments;
};

// One coastal area of a tsunami telegram.
struct TTsunamiArea {
    std::string Code;
    std::string Name;
    // A 14-digit time, or ただちに, 到達中, 到達; empty when not given.
    std::string Arrival;
    // "10m超", "5m", "0.2m未満", 巨大, 高い; empty when not given.
    std::string Height;
};

struct TTsunamiInfo {
    // The highest grade in force in the telegram; ttLifted: nothing above a
    // forecast any more and some area lifted now.
    enum TKind { ttMajorWarning = 1, ttWarning = 2, ttAdvisory = 3, ttForecast = 4, ttLifted = 5 };
    TKind Kind = ttForecast;
    TInfoMarks Marks;
    std::vector<TTsunamiArea> MajorWarning; // 大津波警報
    std::vector<TTsunamiArea> Warning;      // 津波警報
    std::vector<TTsunamiArea> Advisory;     // 津波注意報
    // 津波予報（若干の海面変動）, among them the areas whose warning or
    // advisory is lowered to it now (codes 72, 73): those are in Lifted too.
    std::vector<TTsunamiArea> Forecast;
    std::vector<TTsunamiArea> Lifted;       // 警報解除, 注意報解除 in this telegram
    std::string Comment;
    TInfoHypocentre Hypocentre; // the quake's (the first of the telegram's)
};

} // namespace tobrel
