#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// The kinds of report an account can choose to post (its Kinds). A new kind
// of report is one more value here, one more row in PostKindTable and one
// more case in ReportKind (report_facts.cpp).
enum class TPostKind {
    pkForecast,     // 緊急地震速報（予報）: an early warning without areas under warning
    pkWarning,      // 緊急地震速報（警報）
    pkStrongMotion, // 強震モニタ
    pkQuakeInfo,    // 地震情報
    pkTsunamiInfo,  // 津波情報
    pkTsunamiObs,   // 津波の観測（津波観測に関する情報 and the like）
    pkLongPeriod,   // 長周期地震動に関する観測情報
    pkNankai,       // 南海トラフ地震臨時情報, 南海トラフ地震関連解説情報
};

struct TPostKindInfo {
    TPostKind Kind;
    const char* Key;     // as Kinds writes it: "forecast"
    const char* Caption; // on the page: "緊急地震速報（予報）"
    const char* Short;   // in an account's summary: "予報"
};

// Every kind, in the order the page and the settings list them.
const std::vector<TPostKindInfo>& PostKindTable();
const TPostKindInfo& PostKindInfo(TPostKind kind);
std::optional<TPostKind> PostKindOfKey(std::string_view key);

// A set of kinds.
class TKindSet {
public:
    TKindSet() = default;
    static TKindSet All();

    bool Has(TPostKind kind) const { return (FBits & Bit(kind)) != 0; }
    void Add(TPostKind kind) { FBits |= Bit(kind); }
    void Remove(TPostKind kind) { FBits &= ~Bit(kind); }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TKindSet&) const = default;

private:
    static unsigned Bit(TPostKind kind) { return 1u << static_cast<unsigned>(kind); }
    unsigned FBits = 0;
};

// "forecast,warning,quake": the keys in table order.
std::string KindsText(TKindSet kinds);
// Reads a comma list of keys (blanks around them ignored, each at most
// once); nothing, with the word that is no kind in unknown, for anything
// else. An empty list is no set either.
std::optional<TKindSet> ReadKinds(std::string_view text, std::string& unknown);

} // namespace tobrel
