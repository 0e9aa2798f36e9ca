#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/account_rules.h"

namespace tobrel {

// The keys of an account's rules, in the order the settings write them:
// Kinds, MinIntensity, MinMagnitude, Areas, SignificantOnly, DailyLimit,
// ReplyChain.
const std::vector<std::string>& RuleKeys();

// Sets the rule of key from its text as the settings hold it. An empty text
// unsets the rule. False, with the reason in problem (for the log), for a
// text the rule cannot take: an unknown kind, area or intensity, a magnitude
// that is not 0.0 to 10.0 with one decimal at most, a switch that is not a
// whole number, a limit below 0. The rule is then unset and the key with
// its text and the problem goes into the rules' Unread, so that the account
// posts nothing rather than everything; a key read well leaves Unread.
bool SetRule(TAccountRules& rules, std::string_view key, std::string_view text,
             std::string& problem);
// What key takes, in words for the page: "0 以上の整数".
std::string RuleForm(std::string_view key);
// The text of key's rule; empty when it is unset.
std::string RuleText(const TAccountRules& rules, std::string_view key);

} // namespace tobrel
