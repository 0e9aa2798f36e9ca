// The daily limit (DailyLimit): how many bulletins a day go out on each
// destination, counting its posts of the day and its bulletins under way,
// and the count of the day's bulletins over all destinations.
#include "posting/posting_policy.h"

#include <cstdio>

namespace tobrel {

std::string TPostingPolicy::Today() const {
    const TDateTimeParts parts = DecodeDateTime(FClock());
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", parts.year % 10000, parts.month, parts.day);
    return text;
}

int TPostingPolicy::TodayCount() const {
    return FSettings.PostedDate == Today() ? FSettings.PostedCount : 0;
}

int TPostingPolicy::TodayCountOn(const std::string& destination) const {
    const auto found = FDaily.find(KeyOf(destination));
    if (found != FDaily.end() && found->second.Day == Today())
        return found->second.Count;
    return Today() == FSeedDay ? FSeedCount : 0;
}

int TPostingPolicy::ReservedOn(const std::string& destination) const {
    // Bulletins decided before its account changed go to what it posts to now.
    int reserved = 0;
    for (const auto& [key, daily] : FDaily)
        if (OfName(key, destination))
            reserved += daily.Reserved;
    return reserved;
}

void TPostingPolicy::ReleaseSlot(const std::string& destination) {
    const auto current = FDaily.find(KeyOf(destination));
    if (current != FDaily.end() && current->second.Reserved > 0) {
        --current->second.Reserved;
        return;
    }
    for (auto& [key, daily] : FDaily)
        if (daily.Reserved > 0 && OfName(key, destination)) {
            --daily.Reserved;
            return;
        }
}

bool TPostingPolicy::LimitReached(const std::string& destination) const {
    const int limit = DailyLimitFor(destination);
    return limit > 0 && TodayCountOn(destination) + ReservedOn(destination) >= limit;
}

bool TPostingPolicy::WithinDailyLimits(const TQuakeReport& report, const TQuakeMemory& memory,
                                       TPolicyDecision& decision) const {
    // A correction of a quake decided, posted or perhaps posted on a
    // destination goes out there all the same, past its daily limit:
    // what went out must not stand uncorrected.
    const bool correction =
        report.Cancellation() || report.Corrected || (!report.StrongMotion && report.Final);
    std::vector<std::string> within;
    bool limited = false;
    for (const std::string& destination : decision.Destinations) {
        if (!LimitReached(destination)) {
            within.push_back(destination);
            continue;
        }
        limited = true;
        const TOnDestination* on = OnOf(memory, destination);
        if (correction && on != nullptr && on->Part(report.Part()).Went()) {
            within.push_back(destination);
            decision.FollowsOriginalOn.push_back(destination);
        } else {
            decision.Skipped.emplace_back(
                destination, "1日の投稿上限 (" + std::to_string(DailyLimitFor(destination)) + ")");
        }
    }
    if (limited && within.empty())
        return false;
    decision.Destinations = std::move(within);
    return true;
}

void TPostingPolicy::CountPostOn(const std::string& key) {
    TDaily& daily = FDaily[key];
    const std::string today = Today();
    if (daily.Day != today) {
        daily.Count = today == FSeedDay ? FSeedCount : 0;
        daily.Day = today;
    }
    ++daily.Count;
}

void TPostingPolicy::BulletinPosted(bool reserved) {
    if (reserved && FReserved > 0)
        --FReserved;
    Count();
}

void TPostingPolicy::Release() {
    if (FReserved > 0)
        --FReserved;
}

void TPostingPolicy::Count() {
    const std::string today = Today();
    if (FSettings.PostedDate != today) {
        FSettings.PostedDate = today;
        FSettings.PostedCount = 0;
    }
    ++FSettings.PostedCount;
    if (FCountChanged)
        FCountChanged();
}

} // namespace tobrel
