#pragma once

#include <string>
#include <vector>

#include "bulletin/bulletin_options.h"
#include "bulletin/send_conditions.h"
#include "common/date_time.h"
#include "rules/account_rules.h"

namespace tobrel {

// One account of the example: its name and its rules.
struct TExampleAccount {
    std::string Name;
    TAccountRules Rules;
};

// One post the program would make, and where it would go.
struct TExamplePost {
    std::string Label; // the report: "緊急地震速報（警報） 第2報", "震度速報"
    std::string Text;  // as composed
    // For each account in the order given: empty when the account would
    // post it, otherwise why not.
    std::vector<std::string> Refusals;
    // For each account in the order given: the text as it would post it
    // (an early warning names the forecasts for the account's own areas).
    std::vector<std::string> Texts{};
};

// The posts the program would make of a sequence of record lines (the "例"
// of the "投稿設定" page: the shipped sample sequence), composed with the
// switches, templates and send conditions given, and for each account
// whether its rules let the post through. A post of information that may
// go only where the original went goes only to the accounts that took it.
// "変化のあった報だけ" and the daily limit are not part of it: they depend
// on what was posted before.
std::vector<TExamplePost> RulesExample(const std::vector<std::string>& lines,
                                       const TBulletinOptions& options,
                                       const TSendConditions& conditions,
                                       const std::vector<TExampleAccount>& accounts,
                                       TClock clock = JapanClock());

} // namespace tobrel
