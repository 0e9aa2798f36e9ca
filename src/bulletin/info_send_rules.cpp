/*
 * Decides whether each kind of information record is posted, skipped, or posted only if the report
 * it refers to was posted. Every check sends a cancellation to IfOriginalPosted before any
 * threshold. Earthquake information keeps the highest intensity rank seen for each status and
 * event id in FHighest, pruned on each check, so a later report of the event without an intensity
 * inherits that rank. A correction below a threshold falls back to IfOriginalPosted, and other
 * reports below it are skipped.
 */
#include "bulletin/info_send_rules.h"

#include <algorithm>

#include "bulletin/number_text.h"

namespace tobrel {

namespace {

// The age limit for FHighest entries, compared with the difference between two clock readings.
constexpr double MemoryDays = 1.0;

TInfoDecision Otherwise(TInfoType infoType) {
    return infoType == TInfoType::Correction ? TInfoDecision::IfOriginalPosted
                                             : TInfoDecision::Skip;
}

} // namespace

// Drops entries last updated more than MemoryDays before now. erase returns the next iterator, so
// the loop advances only in the else branch.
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
    // Pruning first keeps a stale rank from being reused for the key.
    Forget();
    std::optional<int> rank = record.MaxIntensity;
    if (!record.EventId.empty()) {
        // The status is part of the key, so a drill's rank never lifts a real report of the same
        // event id. A drill of event "X" is keyed "1:X".
        const std::string key =
            std::to_string(static_cast<int>(record.Status)) + ":" + record.EventId;
        const auto found = FHighest.find(key);
        if (rank) {
            // The stored rank never decreases for a key, and At is refreshed by each report that
            // carries a rank, so an event that keeps reporting is not pruned.
            TSeen& seen = FHighest[key];
            seen.Rank = std::max(seen.Rank, *rank);
            seen.At = FClock();
        } else if (found != FHighest.end()) {
            rank = found->second.Rank;
        }
    }
    // A report with no rank at all posts. With a minimum of 4 and a rank of 3, a correction gives
    // IfOriginalPosted and an issued report gives Skip.
    if (!rank || *rank >= options.QuakeInfoMinIntensity)
        return TInfoDecision::Post;
    return Otherwise(record.InfoType);
}

TInfoDecision TInfoSendRules::CheckTsunamiInfo(const TTsunamiInfoRecord& record,
                                               const TBulletinOptions& options) const {
    if (record.InfoType == TInfoType::Cancellation)
        return TInfoDecision::IfOriginalPosted;
    // Only kind 4, the tsunami forecast, depends on an option; kinds outside 1 to 5 are skipped.
    if (record.Kind == 4 && !options.TsunamiForecastEnabled)
        return Otherwise(record.InfoType);
    return record.Kind >= 1 && record.Kind <= 5 ? TInfoDecision::Post : TInfoDecision::Skip;
}

TInfoDecision TInfoSendRules::CheckTsunamiObs(const TTsunamiObsRecord& record,
                                              const TBulletinOptions& options) {
    if (record.InfoType == TInfoType::Cancellation)
        return TInfoDecision::IfOriginalPosted;
    if (record.Kind == 1)
        return options.TideTimesEnabled ? TInfoDecision::Post : Otherwise(record.InfoType);
    if (record.Kind != 2 && record.Kind != 3)
        return TInfoDecision::Skip;
    // Heights are compared in tenths of a metre. With least at 10, an estimate of "3m" gives 30
    // and "10m超" gives 100, and both post.
    const int least = options.TsunamiObsMinTenths;
    for (const TTsunamiStationRecord& station : record.Stations) {
        const std::optional<int> tenths = station.MaxTenths();
        if (station.Important || (tenths && *tenths >= least))
            return TInfoDecision::Post;
    }
    for (const TTsunamiEstimateRecord& estimate : record.Estimates) {
        // "3m", "10m超"; 巨大 and 高い stand above any height to be chosen.
        double metres = 0;
        // An estimate without 'm' that is neither 巨大 nor 高い never qualifies by height.
        const std::size_t unit = estimate.Height.find('m');
        const bool high = estimate.Height == "巨大" || estimate.Height == "高い" ||
                          (unit != std::string::npos &&
                           TryStrToFloat(estimate.Height.substr(0, unit), metres) &&
                           metres * 10 >= least);
        if (estimate.Important || high)
            return TInfoDecision::Post;
    }
    return Otherwise(record.InfoType);
}

TInfoDecision TInfoSendRules::CheckLongPeriod(const TLongPeriodRecord& record,
                                              const TBulletinOptions& options) {
    if (record.InfoType == TInfoType::Cancellation)
        return TInfoDecision::IfOriginalPosted;
    // A record without a maximum class never passes the threshold.
    if (record.MaxClass && *record.MaxClass >= options.LongPeriodMinClass)
        return TInfoDecision::Post;
    return Otherwise(record.InfoType);
}

// Nankai records consult no option: anything but a cancellation posts.
TInfoDecision TInfoSendRules::CheckNankai(const TNankaiRecord& record) {
    if (record.InfoType == TInfoType::Cancellation)
        return TInfoDecision::IfOriginalPosted;
    return TInfoDecision::Post;
}

} // namespace tobrel
