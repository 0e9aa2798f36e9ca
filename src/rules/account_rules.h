#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/post_kinds.h"

namespace tobrel {

// A rule key whose text the account cannot take, as the settings hold it.
struct TUnreadRule {
    std::string Key;     // "Areas"
    std::string Text;    // "神奈川"
    std::string Problem; // for the log: "\"神奈川\" is not a prefecture or ..."
    bool operator==(const TUnreadRule&) const = default;
};

// What one account narrows its posts to. A rule left unset lets everything
// through, so an account without rules posts what it always did; the last
// three, unset, follow the [Posting] section. A rule that could not be read
// is never taken as unset: it stays in Unread, and an account with any such
// rule posts nothing until it is set anew.
struct TAccountRules {
    std::optional<TKindSet> Kinds;        // Kinds
    std::optional<int> MinIntensity;      // MinIntensity: class rank, 1 (1) to 9 (7)
    std::optional<int> MinMagnitude;      // MinMagnitude: tenths
    std::vector<std::string> Prefectures; // Areas by name, in table order
    std::vector<int> AreaCodes;           // Areas by code, ascending
    std::optional<bool> SignificantOnly;  // SignificantOnly
    std::optional<int> DailyLimit;        // DailyLimit; 0: no limit
    std::optional<bool> ReplyChain;       // ReplyChain
    std::vector<TUnreadRule> Unread;      // in the order of the keys

    bool HasAreas() const { return !Prefectures.empty() || !AreaCodes.empty(); }
    bool Readable() const { return Unread.empty(); }
    // Any rule that narrows what the account receives (the first four), or
    // one that could not be read.
    bool Narrows() const {
        return Kinds || MinIntensity || MinMagnitude || HasAreas() || !Readable();
    }
    bool operator==(const TAccountRules&) const = default;
};

// The Areas of the settings: "神奈川県,350" (prefectures in table order,
// then codes). Reading takes prefectures by name and JMA's areas by their
// 3-digit code, in any order, each once; the first piece that is neither is
// given in unknown and nothing is read.
std::string AreasText(const TAccountRules& rules);
bool ReadAreas(std::string_view text, TAccountRules& rules, std::string& unknown);

// The unread text of key; null when key was read (or never given).
const TUnreadRule* FindUnread(const TAccountRules& rules, std::string_view key);
// Forgets that key could not be read: its rule has been set anew.
void ForgetUnread(TAccountRules& rules, std::string_view key);

// Puts prefectures in table order and codes in ascending order, each once.
void TidyAreas(TAccountRules& rules);

} // namespace tobrel
