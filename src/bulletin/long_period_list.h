#pragma once

#include <string>

#include "bulletin/field_list.h"
#include "bulletin/later_records.h"
#include "bulletin/quake_info_list.h"

namespace tobrel {

// Turns a long-period ground motion record (type 61) into its field list of
// worded items (item_names.h, LongPeriodItemNames), appended to list. The
// areas by class become a list that a post may cut. Never throws: a failure
// is written to the error log as "TOptionsForm.MakeLongPeriodList" and the
// list keeps the items appended so far.
void MakeLongPeriodList(const TLongPeriodRecord& record, TFieldList& list,
                        const TInfoListInputs& inputs);

// The name of the information, "情報の種類" of its list.
inline constexpr const char* LongPeriodKindName = "長周期地震動に関する観測情報";

// An early warning's forecast largest long-period class as the record writes
// it (field 22: "3", "3程度以上", "不明") in words: "長周期地震動階級3",
// "長周期地震動階級3程度以上", "長周期地震動階級不明"; empty for anything else.
std::string ForecastLongPeriodWords(const std::string& field);

} // namespace tobrel
