/*
 * Reads and writes an account's Areas rule, and looks up or drops the rules that could not be
 * read. AreasText writes prefectures first and then codes, in the same form ReadAreas takes.
 * Reading its output therefore gives back the same rules.
 */
#include "rules/account_rules.h"

#include <algorithm>

#include "rules/places.h"
#include "rules/rule_text.h"

namespace tobrel {

std::string AreasText(const TAccountRules& rules) {
    std::string text;
    for (const std::string& prefecture : rules.Prefectures)
        text += (text.empty() ? "" : ",") + prefecture;
    // Codes are padded to three digits: 10 gives "10", which gets one '0' in front and becomes
    // "010". A code longer than three digits gets no padding, because min caps the size at 3.
    for (const int code : rules.AreaCodes) {
        std::string digits = std::to_string(code);
        digits.insert(0, 3 - std::min<std::size_t>(3, digits.size()), '0');
        text += (text.empty() ? "" : ",") + digits;
    }
    return text;
}

// Results go into a local first, so a failed read leaves rules untouched; unknown is set only on
// failure. TidyAreas then orders the pieces and drops repeats.
bool ReadAreas(std::string_view text, TAccountRules& rules, std::string& unknown) {
    TAccountRules read;
    for (const std::string& piece : SplitRuleList(text)) {
        if (IsPrefecture(piece)) {
            read.Prefectures.push_back(piece);
            continue;
        }
        // Only exactly three digits pass, so "35" or "0350" is unknown even when code 35 or 350
        // exists. This check also keeps stoi from throwing.
        const bool digits =
            piece.size() == 3 && piece.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || !IsAreaCode(std::stoi(piece))) {
            unknown = piece;
            return false;
        }
        read.AreaCodes.push_back(std::stoi(piece));
    }
    TidyAreas(read);
    rules.Prefectures = std::move(read.Prefectures);
    rules.AreaCodes = std::move(read.AreaCodes);
    return true;
}

const TUnreadRule* FindUnread(const TAccountRules& rules, std::string_view key) {
    for (const TUnreadRule& unread : rules.Unread)
        if (unread.Key == key)
            return &unread;
    return nullptr;
}

void ForgetUnread(TAccountRules& rules, std::string_view key) {
    std::erase_if(rules.Unread, [key](const TUnreadRule& unread) { return unread.Key == key; });
}

void TidyAreas(TAccountRules& rules) {
    // Walking the table rebuilds the list in table order, each name once. Any name the table lacks
    // is dropped.
    std::vector<std::string> prefectures;
    for (const std::string& name : Prefectures())
        if (std::find(rules.Prefectures.begin(), rules.Prefectures.end(), name) !=
            rules.Prefectures.end())
            prefectures.push_back(name);
    rules.Prefectures = std::move(prefectures);
    // Sorting first lets unique remove every duplicate code, not only adjacent ones.
    std::sort(rules.AreaCodes.begin(), rules.AreaCodes.end());
    rules.AreaCodes.erase(std::unique(rules.AreaCodes.begin(), rules.AreaCodes.end()),
                          rules.AreaCodes.end());
}

} // namespace tobrel
