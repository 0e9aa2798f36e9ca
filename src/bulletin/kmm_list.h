#pragma once

#include <string>

#include "bulletin/field_list.h"
#include "bulletin/record.h"
#include "common/date_time.h"

namespace tobrel {

// The 51 rows of the region table: two-digit code = region or prefecture name.
TFieldList MakePrefList();

// Turns a strong-motion record line into its field list of 13 items, appended
// to list. Never throws: a failure is written to the error log as
// "TOptionsForm.MakeKMMList" and the list keeps the items appended so far.
void MakeKMMList(const TRecord& record, TFieldList& list, const TFieldList& prefList,
                 const std::string& dataFolder, const TClock& clock);

// The detection list (groups of code + 4-character acceleration) as
// "宮城県 325gal,岩手県 154gal,...": at most four groups, then "…".
std::string FormatPrefList(const std::string& text, const TFieldList& prefList);

} // namespace tobrel
