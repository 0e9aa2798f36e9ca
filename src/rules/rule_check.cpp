#include "rules/rule_check.h"

#include <algorithm>

#include "bulletin/intensity_class.h"
#include "rules/places.h"
#include "rules/rule_text.h"

namespace tobrel {

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool PrefectureChosen(const TAccountRules& rules, const std::string& prefecture) {
    if (Contains(rules.Prefectures, prefecture))
        return true;
    for (const int code : rules.AreaCodes)
        if (PrefectureOfArea(code) == prefecture)
            return true;
    return false;
}

std::string Below(int rank) {
    return "震度" + IntensityWords(rank) + "未満";
}

// The areas rule; with earthquake information and MinIntensity, the
// intensity in the chosen areas too.
std::string AreasRefusal(const TAccountRules& rules, const TReportFacts& facts,
                         bool intensityInAreas) {
    bool touched = false;
    bool reached = false;
    for (const TAreaReach& area : facts.Areas) {
        if (!AreaChosen(rules, area.Code))
            continue;
        touched = true;
        reached = reached || !intensityInAreas ||
                  (area.Rank && (*area.Rank >= *rules.MinIntensity || area.OrMore));
    }
    for (const std::string& prefecture : facts.Prefectures)
        if (PrefectureChosen(rules, prefecture))
            touched = reached = true;
    if (!touched)
        return "対象地域外";
    if (!reached)
        return "対象地域で" + Below(*rules.MinIntensity);
    return {};
}

} // namespace

bool AreaChosen(const TAccountRules& rules, int code) {
    return std::binary_search(rules.AreaCodes.begin(), rules.AreaCodes.end(), code) ||
           Contains(rules.Prefectures, PrefectureOfArea(code));
}

std::vector<std::string> AccountForecasts(const TAccountRules& rules,
                                          const std::vector<TAreaForecastEntry>& forecasts) {
    if (!rules.HasAreas())
        return {};
    return ChosenForecasts(forecasts, [&](int code) { return AreaChosen(rules, code); });
}

TTextPieces AccountPieces(const TAccountRules& rules, const TTextPieces& pieces,
                          std::string* wording) {
    if (!HasAccountText(pieces))
        return pieces;
    return WithAccountText(pieces, [&](const std::vector<TAreaForecastEntry>& forecasts) {
        std::vector<std::string> words = AccountForecasts(rules, forecasts);
        if (wording != nullptr)
            *wording = ForecastsText(words);
        return words;
    });
}

std::string UnreadRefusal(const TAccountRules& rules) {
    if (rules.Readable())
        return {};
    std::string keys;
    for (const TUnreadRule& unread : rules.Unread)
        keys += (keys.empty() ? "" : "、") + unread.Key;
    return "読めない条件があります（" + keys + "）";
}

std::string RuleRefusal(const TAccountRules& rules, const TReportFacts& facts,
                        const TRuleContext& context) {
    if (!rules.Readable())
        return UnreadRefusal(rules);
    // A cancellation carries nothing to test: it follows what it cancels.
    if (facts.Cancellation)
        return context.SourceTaken || !rules.Narrows() ? std::string()
                                                        : "取り消す報を投稿していません";
    if (facts.Correction && context.SourceTaken)
        return {};
    if (rules.Kinds && !rules.Kinds->Has(facts.Kind))
        return "対象外の種類（" + std::string(PostKindInfo(facts.Kind).Caption) + "）";
    // The Nankai Trough information has no quake of its own to measure and
    // no areas: an account that takes its kind posts it.
    if (facts.Kind == TPostKind::pkNankai)
        return {};
    // A tsunami is not judged by the quake's intensity or magnitude.
    const bool tsunami =
        facts.Kind == TPostKind::pkTsunamiInfo || facts.Kind == TPostKind::pkTsunamiObs;
    const bool taken = context.QuakeTaken;
    const bool earlyWarning =
        facts.Kind == TPostKind::pkForecast || facts.Kind == TPostKind::pkWarning;
    // An early warning of a quake the account took follows it wherever the
    // forecasts go: a later report that drops its areas, or lowers them
    // below its MinIntensity, keeps the account's followers told.
    const bool following = earlyWarning && taken && rules.HasAreas();
    if (rules.MinMagnitude && !tsunami) {
        if (!facts.MagnitudeTenths) {
            if (!taken)
                return "マグニチュード不明";
        } else if (!facts.MagnitudeAbove8 && *facts.MagnitudeTenths < *rules.MinMagnitude) {
            return "M" + MagnitudeText(*rules.MinMagnitude) + "未満";
        }
    }
    const bool intensityInAreas =
        rules.MinIntensity && rules.HasAreas() &&
        (facts.Kind == TPostKind::pkQuakeInfo || (earlyWarning && facts.AreaForecasts));
    if (rules.MinIntensity && !tsunami && !following &&
        !(intensityInAreas && facts.CarriesAreas())) {
        if (!facts.MaxIntensity) {
            if (!taken)
                return "震度不明";
        } else if (*facts.MaxIntensity < *rules.MinIntensity) {
            return Below(*rules.MinIntensity);
        }
    }
    if (rules.HasAreas() && !following) {
        if (!facts.CarriesAreas()) {
            if (!taken)
                return "対象地域の情報なし";
        } else if (std::string refusal = AreasRefusal(rules, facts, intensityInAreas);
                   !refusal.empty()) {
            return refusal;
        }
    }
    return {};
}

} // namespace tobrel
