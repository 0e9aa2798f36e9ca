#pragma once

#include <string>

#include "bulletin/field_list.h"
#include "bulletin/later_records.h"
#include "bulletin/quake_info_list.h"

namespace tobrel {

// Turns a Nankai Trough record (type 8) into its field list of worded items
// (item_names.h, NankaiItemNames), appended to list. The headline becomes a
// list of its sentences, which a post may cut at a whole sentence. Never
// throws: a failure is written to the error log as
// "TOptionsForm.MakeNankaiList" and the list keeps the items appended so far.
void MakeNankaiList(const TNankaiRecord& record, TFieldList& list, const TInfoListInputs& inputs);

// "情報の種類" of a record: 南海トラフ地震臨時情報 with its keyword
// ("南海トラフ地震臨時情報（巨大地震警戒）"), 南海トラフ地震関連解説情報, or
// 南海トラフ地震に関連する情報 for a kind it does not know.
std::string NankaiKindName(int kind, const std::string& keyword);

// A text cut into its sentences, each with its "。"; a rest without one is
// a sentence too.
std::vector<std::string> Sentences(const std::string& text);

} // namespace tobrel
