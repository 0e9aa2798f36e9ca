#pragma once

#include <string>

#include "rules/account_rules.h"

namespace tobrel {

// An account's rules in one line for the list of accounts:
// "神奈川県・震度4以上・地震情報と津波". Areas come first (prefectures, then
// areas by name; after three, "ほか2"), then the least intensity, how an
// account with Areas takes early warnings ("緊急地震速報は神奈川県で震度4以上の
// 予想": by the forecast for its areas), the least magnitude, then the
// kinds unless all are chosen (both early-warning kinds
// together are "緊急地震速報"), then a daily limit of the account's own.
// "すべて" when nothing narrows and no limit of its own is set. Rules with a
// key that could not be read are "読めない条件（Areas=神奈川）のため投稿しません".
std::string RulesSummary(const TAccountRules& rules);
// Why an account with a key that could not be read posts nothing, a line
// for each such key and what the key takes; empty for rules read whole.
std::string UnreadRulesReason(const TAccountRules& rules);

} // namespace tobrel
