#pragma once

#include <string>
#include <vector>

#include "jma/info_report.h"

namespace tobrel {

// What JMA tells once the warnings are out: the tsunami as it is observed,
// the long-period ground motion observed, and the information on the Nankai
// Trough. Times are JST in 14 digits ("yyyymmddhhnnss"), or empty.

// A tide station on the coast, or a station offshore (a GPS buoy, a
// pressure gauge), with what it observed.
struct TTsunamiStation {
    std::string Name;
    std::string Area; // the coastal forecast area it belongs to; empty offshore
    // The first wave's arrival in 14 digits, or 識別不能 (第１波識別不能) or 欠測.
    std::string FirstTime;
    std::string Initial; // 押し or 引き, when the first wave's direction is known
    std::string MaxTime; // when the highest wave so far came
    // The highest wave so far in metres as JMA writes it ("3.2"); empty when
    // JMA gives none, and then MaxCondition says why: 観測中, 微弱 or 欠測.
    std::string MaxHeight;
    bool MaxOver = false; // the height is a lower bound (以上)
    bool Rising = false;  // the tide is still rising (上昇中)
    std::string MaxCondition;
    bool Important = false; // JMA marks the height 重要
};

// The coast's estimate that an offshore observation gives (沖合の津波観測).
struct TTsunamiEstimate {
    std::string Area;
    // A 14-digit time, or 到達と推定 (早いところでは既に津波到達と推定).
    std::string Arrival;
    // "3m", "10m超", 巨大 or 高い; 推定中 while JMA is still estimating.
    std::string Height;
    bool Important = false;
};

// A tide station of 各地の満潮時刻・津波到達予想時刻に関する情報.
struct TTideStation {
    std::string Name;
    std::string Area;
    std::string HighTide; // 14 digits
    // A 14-digit time, or ただちに, 到達中 or 到達 (as in the tsunami telegram).
    std::string Arrival;
};

struct TTsunamiObservation {
    enum TKind { toTideTimes = 1, toCoast = 2, toOffshore = 3 };
    TKind Kind = toCoast;
    TInfoMarks Marks;
    std::string Serial;
    // The highest grade in force, as TTsunamiInfo::TKind; 0 when the
    // telegram names none.
    int Grade = 0;
    std::vector<TTsunamiStation> Stations; // as JMA orders them
    std::vector<TTsunamiEstimate> Estimates;
    std::vector<TTideStation> TideStations;
    TInfoHypocentre Hypocentre; // the quake's (the first of the telegram's)
};

// One area's long-period ground motion class.
struct TAreaLongPeriod {
    std::string Code; // 3 digits, JMA's 地震情報／細分区域
    std::string Name;
    std::string Class; // "1" .. "4"
};

// 長周期地震動に関する観測情報.
struct TLongPeriodInfo {
    TInfoMarks Marks;
    std::string Serial;
    TInfoHypocentre Hypocentre;
    std::string MaxClass;               // "0" .. "4"; empty when none is given
    std::string MaxIntensity;           // as TAreaIntensity::Class
    std::string Category;               // JMA's lgCategory, "1" .. "4", as sent
    std::vector<TAreaLongPeriod> Areas; // class 1 and above, as sent
};

// 南海トラフ地震臨時情報 and 南海トラフ地震関連解説情報.
struct TNankaiInfo {
    enum TKind { nkExtra = 1, nkExplanation = 2 }; // 臨時情報, 関連解説情報
    TKind Kind = nkExtra;
    TInfoMarks Marks;
    std::string Serial; // 関連解説情報 (臨時解説) only
    std::string Title;  // JMA's
    // Of 臨時情報: 調査中, 巨大地震警戒, 巨大地震注意 or 調査終了; empty otherwise.
    std::string Keyword;
    std::string Headline; // JMA's headline (or the information's text when there is none)
    std::string NextAdvisory;
};

} // namespace tobrel
