#include "bulletin/info_send_rules.h"

#include <algorithm>

namespace tobrel {

namespace {

constexpr double MemoryDays = 1.0;

TInfoDecision Otherwise(TInfoType infoType) {
    return infoType == TInfoType::Correction ? TInfoDecision::IfOriginalPosted
                                             : TInfoDecision::Skip;
}

} // namespace

void TInfoSendRules::Forget() {
    const TDateTime now = FClock();
    for (auto it = FHighest.begin(); it != FHighest.end();) {
        if (now - it->second.At > MemoryDays)
            it = FHighest.erase(it);
        else
            ++it;
    }
}

TInfoDecision TInfoSendRules::CheckQuakeInfo(const TQuakeInfoRecord& record,
                                             const TBulletinOptions& options) {
    if (record.InfoType == TInfoType::Cancellation)
        return TInfoDecision::IfOriginalPosted;
    Forget();
    std::optional<int> rank = record.MaxIntensity;
    if (!record.EventId.empty()) {
        const std::string key =
            std::to_string(static_cast<int>(record.Status)) + ":" + record.EventId;
        const auto found = FHighest.find(key);
        if (rank) {
            TSeen& seen = FHighest[key];
            seen.Rank = std::max(seen.Rank, *rank);
            seen.At = FClock();
        } else if (found != FHighest.end()) {
            rank = found->second.Rank;
        }
    }
    if (!rank || *rank >= options.QuakeInfoMinIntensity)
        return TInfoDecision::Post;
    return Otherwise(record.InfoType);
}

TInfoDecision TInfoSendRules::CheckTsunamiInfo(const TTsunamiInfoRecord& record,
                                               const TBulletinOptions& options) const {
    if (record.InfoType == TInfoType::Cancellation)
        return TInfoDecision::IfOriginalPosted;
    if (record.Kind == 4 && !options.TsunamiForecastEnabled)
        return Otherwise(record.InfoType);
    return record.Kind >= 1 && record.Kind <= 5 ? TInfoDecision::Post : TInfoDecision::Skip;
}

} // namespace tobrel
