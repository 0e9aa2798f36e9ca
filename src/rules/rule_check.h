#pragma once

#include <string>
#include <vector>

#include "bulletin/eew_forecasts.h"
#include "bulletin/fitted_text.h"

#include "rules/account_rules.h"
#include "rules/report_facts.h"

namespace tobrel {

// What the account has of the report's quake already: a report of the quake
// decided for it, posted there, or that may have been posted there
// (QuakeTaken), and one of the same source (the early warnings, the
// earthquake information or the tsunami information; SourceTaken).
struct TRuleContext {
    bool QuakeTaken = false;
    bool SourceTaken = false;
};

// Whether a report passes an account's rules; empty when it does, otherwise
// the reason for the log ("対象地域外", "震度4未満").
// - Rules with a key that could not be read pass nothing, not even a
//   cancellation (UnreadRefusal).
// - A cancellation or correction of what the account took of the quake (its
//   source) always passes; a cancellation of anything else passes only an
//   account without rules that narrow.
// - Kinds: the report's kind is among them.
// - MinMagnitude and MinIntensity (not for tsunami information): the value
//   the report carries reaches them; with Areas, earthquake information's
//   intensity, and an early warning's forecast where its line names the
//   areas' forecasts, count in the chosen areas only (a forecast open
//   upwards, "5弱程度以上", reaches every class).
// - Areas: the report touches one of them: an area forecast at 1 or more,
//   under warning or with an intensity that is one of the codes or in one
//   of the prefectures, or a prefecture (strong motion's detections, the
//   tsunami forecast areas' coasts) that is chosen or holds a chosen area.
// - An early warning of a quake the account took passes Areas and
//   MinIntensity whatever its areas: the account follows the quake.
// A report that carries no value for a rule (震度速報 has no magnitude,
// 震源に関する情報 no intensity and no areas, an early warning whose line
// names no area) passes that rule only when the account took the quake
// already.
std::string RuleRefusal(const TAccountRules& rules, const TReportFacts& facts,
                        const TRuleContext& context);
// The area by its code is chosen: one of the codes, or in one of the prefectures.
bool AreaChosen(const TAccountRules& rules, int code);
// The early warning's 対象地域の予想震度 for the account: the forecasts for its
// chosen areas, one an area (eew_forecasts.h); empty for an account without
// Areas.
std::vector<std::string> AccountForecasts(const TAccountRules& rules,
                                          const std::vector<TAreaForecastEntry>& forecasts);
// A composed text's pieces as the account posts them: the early warning's
// forecasts for its areas (AccountForecasts), cut at a whole area where the
// text is too long (fitted_text.h); wording, when given, gets them whole.
TTextPieces AccountPieces(const TAccountRules& rules, const TTextPieces& pieces,
                          std::string* wording = nullptr);

// "読めない条件があります（Areas）" for rules with a key that could not be
// read; empty for rules read whole.
std::string UnreadRefusal(const TAccountRules& rules);

} // namespace tobrel
