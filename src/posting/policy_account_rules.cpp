// The rules of each destination's account: the kinds, areas and thresholds
// it posts, and its own SignificantOnly, DailyLimit and ReplyChain where it
// sets them (the settings' otherwise).
#include "posting/posting_policy.h"

#include "rules/rule_check.h"

namespace tobrel {

// Without a rules provider, every destination gets a default-built TAccountRules.
TAccountRules TPostingPolicy::RulesOf(const std::string& destination) const {
    return FRules ? FRules(destination) : TAccountRules{};
}

// These three take the account's own value and fall back to the settings' value when it is unset.
// With DailyLimit unset and the settings at 5, the result is 5.
bool TPostingPolicy::SignificantOnlyFor(const std::string& destination) const {
    return RulesOf(destination).SignificantOnly.value_or(FSettings.SignificantOnly);
}

bool TPostingPolicy::ReplyChainFor(const std::string& destination) const {
    return RulesOf(destination).ReplyChain.value_or(FSettings.ReplyChain);
}

int TPostingPolicy::DailyLimitFor(const std::string& destination) const {
    return RulesOf(destination).DailyLimit.value_or(FSettings.DailyLimit);
}

std::string TPostingPolicy::RulesRefusal(const std::string& destination,
                                         const TQuakeReport& report, const TOnDestination* on,
                                         bool settled) const {
    const TAccountRules rules = RulesOf(destination);
    // Unreadable rules refuse before anything else, even for a report without facts.
    if (!rules.Readable())
        return UnreadRefusal(rules);
    // A report without Facts is never refused by the rules.
    if (!report.Facts)
        return {};
    TRuleContext context;
    if (on != nullptr) {
        const TQuakeState whole = on->Whole();
        const TQuakeState part = on->Part(report.Part());
        // When settled, "taken" widens from Went to MayBeThere, for the whole quake and for the
        // report's part alike. Without on, the context stays default-built.
        context.QuakeTaken = settled ? whole.MayBeThere() : whole.Went();
        context.SourceTaken = settled ? part.MayBeThere() : part.Went();
    }
    return RuleRefusal(rules, *report.Facts, context);
}

} // namespace tobrel
