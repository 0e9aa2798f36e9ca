#pragma once

#include <functional>
#include <string>

#include "bulletin/field_list.h"
#include "bulletin/info_records.h"
#include "common/date_time.h"

namespace tobrel {

// What the earthquake and tsunami information lists draw on besides the record.
struct TInfoListInputs {
    std::string GoogleMapsURL;
    std::string DataFolder; // holds UpImages/, without a trailing "/"
    TClock Clock;           // "now" in Japan, as JMA's times are
};

// Turns an earthquake information record (type 6) into its field list of
// worded items (item_names.h, QuakeInfoItemNames), appended to list. The
// observed intensities become an area list ("震度一覧") that a post may cut.
// Never throws: a failure is written to the error log as
// "TOptionsForm.MakeQuakeInfoList" and the list keeps the items appended so far.
void MakeQuakeInfoList(const TQuakeInfoRecord& record, TFieldList& list,
                       const TInfoListInputs& inputs);

// Runs make, which appends the items of an information list; a failure is
// written to the error log under label, and the items appended so far stay.
void MakeGuardedList(const char* label, const std::function<void()>& make);
// "現在日時" and "現在時間": the clock's now.
void AddNowItems(TFieldList& list, const TClock& clock);

// An area of JMA's 細分区域 by its code ("石川県能登"), or "地域コード999"
// for a code the area table lacks.
std::string InfoAreaName(int code);

// One line about a quake: "1日16時10分頃 石川県能登地方 深さ10km M7.6
// 最大震度7", from the worded depth, magnitude and maximum intensity; the
// parts that are empty, unknown (不明) or not given leave no trace.
std::string QuakeSummary(TDateTime originTime, const std::string& epicentre,
                         const std::string& depth, const std::string& magnitude,
                         const std::string& maxIntensity);

// "情報の種類" of a kind: 震度速報, 震源に関する情報, 震源・震度に関する情報,
// 遠地地震に関する情報, or 地震情報.
std::string QuakeInfoKindName(int kind);

} // namespace tobrel
