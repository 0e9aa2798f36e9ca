#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// The shipped recording of a whole sequence (tools/feed/samples/
// dmdata-fukushima-2022.jsonl: two early warnings, 震度速報, a tsunami
// advisory, 震源・震度に関する情報 and the advisory's lifting), built into the
// program, and the record lines the feed makes of it, without pictures, for
// the "例" of the "投稿設定" page.
std::string_view SampleSequenceJsonl();
std::vector<std::string> SampleSequenceLines();

} // namespace tobrel
