#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// The pieces of a rule's comma list ("," or "、"), each without the blanks
// around it (ideographic ones too); empty pieces are left out.
std::vector<std::string> SplitRuleList(std::string_view text);

// An intensity class as MinIntensity takes it: "1" to "7", "5-", "5+",
// "6-", "6+", or in words "5弱", "5強", "6弱", "6強"; its rank (1 to 9).
std::optional<int> ReadRuleIntensity(std::string_view text);
// A magnitude of 0.0 to 10.0 with at most one decimal ("5", "6.5"), in tenths.
std::optional<int> ReadRuleMagnitude(std::string_view text);
// "6.5", "5.0".
std::string MagnitudeText(int tenths);

} // namespace tobrel
