#include "posting/posting_policy.h"

#include <cstdio>
#include <cstdlib>

namespace tobrel {

namespace {

constexpr double QuakeMemoryDays = 30.0 / (24 * 60); // 30 minutes
constexpr int MagnitudeStep = 5;                    // 0.5, in tenths
constexpr int IntensityStep = 5;                    // 0.5, in tenths

} // namespace

TPostingPolicy::TPostingPolicy(TPostingSettings& settings, TClock clock)
    : FSettings(settings), FClock(std::move(clock)) {}

std::string TPostingPolicy::Today() const {
    const TDateTimeParts parts = DecodeDateTime(FClock());
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", parts.year % 10000, parts.month, parts.day);
    return text;
}

int TPostingPolicy::TodayCount() const {
    return FSettings.PostedDate == Today() ? FSettings.PostedCount : 0;
}

void TPostingPolicy::Forget() {
    const TDateTime now = FClock();
    for (auto it = FQuakes.begin(); it != FQuakes.end();) {
        if (now - it->second.LastRecord > QuakeMemoryDays)
            it = FQuakes.erase(it);
        else
            ++it;
    }
}

bool TPostingPolicy::Significant(const TQuakeReport& report, const TQuakeMemory* memory) const {
    if (memory == nullptr || !memory->Posted)
        return true;
    if (report.StrongMotion)
        return report.IntensityTenths &&
               *report.IntensityTenths >= memory->HighestIntensity + IntensityStep;
    const TQuakeReport& last = memory->LastPosted;
    if (report.Cancellation() || report.Final)
        return true;
    if (report.WarnedAreas > last.WarnedAreas)
        return true;
    if (report.MaxIntensity != last.MaxIntensity || report.Epicentre != last.Epicentre)
        return true;
    if (report.MagnitudeTenths.has_value() != last.MagnitudeTenths.has_value())
        return true;
    return report.MagnitudeTenths &&
           std::abs(*report.MagnitudeTenths - *last.MagnitudeTenths) >= MagnitudeStep;
}

TPolicyDecision TPostingPolicy::Decide(const TQuakeReport& report) {
    Forget();
    TQuakeMemory& memory = FQuakes[report.Key()];
    memory.LastRecord = FClock();

    if (FSettings.SignificantOnly && !Significant(report, &memory))
        return {false, "変化なし"};
    if (FSettings.DailyLimit > 0 && TodayCount() >= FSettings.DailyLimit) {
        // Corrections of a quake already posted today must reach readers.
        const bool correction = report.Cancellation() || (!report.StrongMotion && report.Final);
        if (!(correction && memory.Posted && memory.PostedDay == Today()))
            return {false, "1日の投稿上限 (" + std::to_string(FSettings.DailyLimit) + ")"};
    }
    return {};
}

void TPostingPolicy::BulletinPosted(const TQuakeReport& report) {
    TQuakeMemory& memory = FQuakes[report.Key()];
    if (memory.LastRecord == 0)
        memory.LastRecord = FClock();
    memory.Posted = true;
    memory.LastPosted = report;
    memory.PostedDay = Today();
    if (report.StrongMotion && report.IntensityTenths)
        memory.HighestIntensity = std::max(memory.HighestIntensity, *report.IntensityTenths);
    Count();
}

void TPostingPolicy::UnknownBulletinPosted() {
    Count();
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

TReplyTarget TPostingPolicy::ReplyTarget(const std::string& destination, const std::string& quake) {
    if (!FSettings.ReplyChain)
        return {};
    Forget();
    const auto found = FQuakes.find(quake);
    if (found == FQuakes.end())
        return {};
    const auto chain = found->second.Chains.find(destination);
    return chain == found->second.Chains.end() ? TReplyTarget{} : chain->second;
}

void TPostingPolicy::PostSucceeded(const std::string& destination, const std::string& quake,
                                   const TPostRef& post) {
    if (post.Empty())
        return;
    TQuakeMemory& memory = FQuakes[quake];
    if (memory.LastRecord == 0)
        memory.LastRecord = FClock();
    TReplyTarget& chain = memory.Chains[destination];
    if (chain.Root.Empty())
        chain.Root = post;
    chain.Parent = post;
}

} // namespace tobrel
