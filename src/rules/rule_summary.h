#pragma once

#include <string>

#include "rules/account_rules.h"

namespace tobrel {

// An account's rules in one line for the list of accounts:
// "神奈川県・震度4以上・地震情報と津波". Areas come first (prefectures, then
// areas by name; after three, "ほか2"), then the least intensity and
// magnitude, then the kinds unless all are chosen (both early-warning kinds
// together are "緊急地震速報"), then a daily limit of the account's own.
// "すべて" when nothing narrows and no limit of its own is set.
std::string RulesSummary(const TAccountRules& rules);

} // namespace tobrel
