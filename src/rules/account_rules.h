#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rules/post_kinds.h"

namespace tobrel {

// What one account narrows its posts to. A rule left unset lets everything
// through, so an account without rules posts what it always did; the last
// three, unset, follow the [Posting] section.
struct TAccountRules {
    std::optional<TKindSet> Kinds;        // Kinds
    std::optional<int> MinIntensity;      // MinIntensity: class rank, 1 (1) to 9 (7)
    std::optional<int> MinMagnitude;      // MinMagnitude: tenths
    std::vector<std::string> Prefectures; // Areas by name, in table order
    std::vector<int> AreaCodes;           // Areas by code, ascending
    std::optional<bool> SignificantOnly;  // SignificantOnly
    std::optional<int> DailyLimit;        // DailyLimit; 0: no limit
    std::optional<bool> ReplyChain;       // ReplyChain

    bool HasAreas() const { return !Prefectures.empty() || !AreaCodes.empty(); }
    // Any rule that narrows what the account receives (the first four).
    bool Narrows() const { return Kinds || MinIntensity || MinMagnitude || HasAreas(); }
    bool operator==(const TAccountRules&) const = default;
};

// The Areas of the settings: "神奈川県,350" (prefectures in table order,
// then codes). Reading takes prefectures by name and JMA's areas by their
// 3-digit code, in any order, each once; the first piece that is neither is
// given in unknown and nothing is read.
std::string AreasText(const TAccountRules& rules);
bool ReadAreas(std::string_view text, TAccountRules& rules, std::string& unknown);

// Puts prefectures in table order and codes in ascending order, each once.
void TidyAreas(TAccountRules& rules);

} // namespace tobrel
