#pragma once

#include <string>

#include "bulletin/field_list.h"
#include "bulletin/info_records.h"
#include "bulletin/quake_info_list.h"

namespace tobrel {

// Turns a tsunami information record (type 7) into its field list of worded
// items (item_names.h, TsunamiInfoItemNames), appended to list. The coastal
// areas become area lists that a post may cut. Never throws: a failure is
// written to the error log as "TOptionsForm.MakeTsunamiInfoList" and the list
// keeps the items appended so far.
void MakeTsunamiInfoList(const TTsunamiInfoRecord& record, TFieldList& list,
                         const TInfoListInputs& inputs);

// "津波情報の種類" of a kind: 大津波警報, 津波警報, 津波注意報, 津波予報,
// 津波警報・注意報の解除, or 津波情報.
std::string TsunamiInfoKindName(int kind);

} // namespace tobrel
