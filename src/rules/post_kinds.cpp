/*
 * Keeps the single table of post kinds and converts between kinds, their setting keys and sets of
 * kinds. Every lookup scans the table in order. KindsText writes keys in table order while
 * ReadKinds accepts them in any order, so reading and then writing puts a list into table order.
 */
#include "rules/post_kinds.h"

#include "rules/rule_text.h"

namespace tobrel {

const std::vector<TPostKindInfo>& PostKindTable() {
    static const std::vector<TPostKindInfo> table = {
        {TPostKind::pkForecast, "forecast", "緊急地震速報（予報）", "予報"},
        {TPostKind::pkWarning, "warning", "緊急地震速報（警報）", "警報"},
        {TPostKind::pkStrongMotion, "kmm", "強震モニタ", "強震モニタ"},
        {TPostKind::pkQuakeInfo, "quake", "地震情報", "地震情報"},
        {TPostKind::pkTsunamiInfo, "tsunami", "津波情報", "津波"},
        {TPostKind::pkTsunamiObs, "tsunamiobs", "津波の観測", "津波観測"},
        {TPostKind::pkLongPeriod, "longperiod", "長周期地震動", "長周期"},
        {TPostKind::pkNankai, "nankai", "南海トラフ地震に関連する情報", "南海トラフ"},
    };
    return table;
}

// Every TPostKind enumerator has a row, so the fallback to the first row is reached only for a
// value outside them.
const TPostKindInfo& PostKindInfo(TPostKind kind) {
    for (const TPostKindInfo& info : PostKindTable())
        if (info.Kind == kind)
            return info;
    return PostKindTable().front();
}

// The match is exact and case-sensitive: "Forecast" is not a key.
std::optional<TPostKind> PostKindOfKey(std::string_view key) {
    for (const TPostKindInfo& info : PostKindTable())
        if (key == info.Key)
            return info.Kind;
    return std::nullopt;
}

// Each kind sets the bit at its enumerator's position, so the eight kinds use bits 0 to 7.
TKindSet TKindSet::All() {
    TKindSet all;
    for (const TPostKindInfo& info : PostKindTable())
        all.Add(info.Kind);
    return all;
}

std::string KindsText(TKindSet kinds) {
    std::string text;
    for (const TPostKindInfo& info : PostKindTable())
        if (kinds.Has(info.Kind))
            text += (text.empty() ? "" : ",") + std::string(info.Key);
    return text;
}

// An unknown word stops the read at once. An empty list returns nothing and leaves unknown as it
// was.
std::optional<TKindSet> ReadKinds(std::string_view text, std::string& unknown) {
    TKindSet kinds;
    for (const std::string& word : SplitRuleList(text)) {
        const std::optional<TPostKind> kind = PostKindOfKey(word);
        if (!kind) {
            unknown = word;
            return std::nullopt;
        }
        kinds.Add(*kind);
    }
    if (kinds.Empty())
        return std::nullopt;
    return kinds;
}

} // namespace tobrel
