/*
 * Builds the one-line summary of an account's rules and the message for rules that could not be
 * read. RulesSummary gathers parts in a fixed order (areas, least intensity, early-warning
 * forecast, magnitude, kinds, daily limit) and joins them with "・"; rules with an unread key give
 * a single refusal line instead. AreasPart, KindsPart and EarlyWarningPart each return one part,
 * and UnreadRulesReason uses RuleForm to say what each failed key takes.
 */
#include "rules/rule_summary.h"

#include <vector>

#include "bulletin/intensity_class.h"
#include "common/eew_area_table.h"
#include "rules/rule_keys.h"
#include "rules/rule_text.h"

namespace tobrel {

namespace {

constexpr const char* Dot = "・";
constexpr std::size_t AreasShown = 3;

// Prefectures come before area names; with five names and AreasShown at 3 the text is the first
// three joined by "、" and then "ほか2".
std::string AreasPart(const TAccountRules& rules) {
    std::vector<std::string> names = rules.Prefectures;
    for (const int code : rules.AreaCodes)
        names.push_back(EewAreaName(code));
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < AreasShown; ++i)
        text += (i == 0 ? "" : "、") + names[i];
    if (names.size() > AreasShown)
        text += "ほか" + std::to_string(names.size() - AreasShown);
    return text;
}

std::string KindsPart(const TKindSet& kinds) {
    std::vector<std::string> names;
    // Both early-warning kinds together become one name placed first, and the table loop then
    // skips each of them.
    const bool bothWarnings = kinds.Has(TPostKind::pkForecast) && kinds.Has(TPostKind::pkWarning);
    if (bothWarnings)
        names.push_back("緊急地震速報");
    for (const TPostKindInfo& info : PostKindTable()) {
        const bool warningKind =
            info.Kind == TPostKind::pkForecast || info.Kind == TPostKind::pkWarning;
        if (kinds.Has(info.Kind) && !(bothWarnings && warningKind))
            names.push_back(info.Short);
    }
    std::string text;
    // The last name is joined with "と" and the others with "、": three names A, B, C give "A、BとC",
    // two give "AとB".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? "と" : "、") + names[i];
    return text;
}

// With Areas, an early warning goes by the forecast for the chosen areas:
// "緊急地震速報は神奈川県で震度4以上の予想" ("対象地域で" for more than one
// place); empty for an account without Areas or early warnings.
std::string EarlyWarningPart(const TAccountRules& rules) {
    if (!rules.HasAreas())
        return {};
    const bool forecast = !rules.Kinds || rules.Kinds->Has(TPostKind::pkForecast);
    const bool warning = !rules.Kinds || rules.Kinds->Has(TPostKind::pkWarning);
    if (!forecast && !warning)
        return {};
    const std::string kinds = forecast && warning ? "緊急地震速報" : forecast ? "予報" : "警報";
    // A single prefecture or area is named through AreasPart; two or more places read "対象地域".
    const bool onePlace = rules.Prefectures.size() + rules.AreaCodes.size() == 1;
    // Without MinIntensity the forecast shown is from class 1 up.
    return kinds + "は" + (onePlace ? AreasPart(rules) : std::string("対象地域")) + "で震度" +
           IntensityWords(rules.MinIntensity.value_or(1)) + "以上の予想";
}

} // namespace

std::string RulesSummary(const TAccountRules& rules) {
    if (!rules.Readable()) {
        std::string keys;
        for (const TUnreadRule& unread : rules.Unread)
            keys += (keys.empty() ? "" : "、") + unread.Key + "=" + unread.Text;
        return "読めない条件（" + keys + "）のため投稿しません";
    }
    std::vector<std::string> parts;
    if (rules.HasAreas())
        parts.push_back(AreasPart(rules));
    if (rules.MinIntensity)
        parts.push_back("震度" + IntensityWords(*rules.MinIntensity) + "以上");
    if (std::string part = EarlyWarningPart(rules); !part.empty())
        parts.push_back(std::move(part));
    if (rules.MinMagnitude)
        parts.push_back("M" + MagnitudeText(*rules.MinMagnitude) + "以上");
    // A kind set equal to all kinds is left out, the same as no Kinds rule.
    if (rules.Kinds && !(*rules.Kinds == TKindSet::All()))
        parts.push_back(KindsPart(*rules.Kinds));
    if (rules.DailyLimit)
        parts.push_back(*rules.DailyLimit == 0 ? std::string("上限なし")
                                               : "1日" + std::to_string(*rules.DailyLimit) + "件まで");
    if (parts.empty())
        return "すべて";
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : Dot) + parts[i];
    return text;
}

std::string UnreadRulesReason(const TAccountRules& rules) {
    std::string reason;
    for (const TUnreadRule& unread : rules.Unread)
        reason += (reason.empty() ? "" : "\n") + unread.Key + "=" + unread.Text +
                  " を読めません（" + unread.Key + " に書けるのは" + RuleForm(unread.Key) + "）。";
    // The closing sentence is added once, after every unread key's line.
    if (!reason.empty())
        reason += "\nこの条件を設定し直すまで、このアカウントは何も投稿しません。";
    return reason;
}

} // namespace tobrel
