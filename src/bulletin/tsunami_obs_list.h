#pragma once

#include <string>

#include "bulletin/field_list.h"
#include "bulletin/later_records.h"
#include "bulletin/quake_info_list.h"

namespace tobrel {

// Turns a tsunami observation record (type 71) into its field list of worded
// items (item_names.h, TsunamiObsItemNames), appended to list. The stations,
// strongest first, the coast's estimates and the tide stations become lists
// that a post may cut. Never throws: a failure is written to the error log
// as "TOptionsForm.MakeTsunamiObsList" and the list keeps the items appended
// so far.
void MakeTsunamiObsList(const TTsunamiObsRecord& record, TFieldList& list,
                        const TInfoListInputs& inputs);

// "津波情報の種類" of a kind: 各地の満潮時刻・津波到達予想時刻に関する情報,
// 津波観測に関する情報, 沖合の津波観測に関する情報, or 津波情報.
std::string TsunamiObsKindName(int kind);

// The stations in the order a post lists them: the highest wave first (a
// height, then 観測中, then 微弱, then the rest), JMA's order among equals.
std::vector<TTsunamiStationRecord> StrongestFirst(std::vector<TTsunamiStationRecord> stations);

} // namespace tobrel
