#include "posting/posting_policy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tobrel {

namespace {

constexpr double QuakeMemoryDays = 30.0 / (24 * 60); // 30 minutes
constexpr double InformationMemoryDays = 1.0;
constexpr int MagnitudeStep = 5;                    // 0.5, in tenths
constexpr int IntensityStep = 5;                    // 0.5, in tenths

// The later of two reports of a quake by their numbers; a number that cannot
// be read counts as the later one.
bool NotBefore(const TQuakeReport& report, const TQuakeReport& than) {
    const auto number = report.NumberValue();
    const auto other = than.NumberValue();
    return !number || !other || *number >= *other;
}

// The magnitude became known, unknown, or moved by 0.5 or more.
bool MagnitudeMoved(const TQuakeReport& report, const TQuakeReport& last) {
    if (report.MagnitudeTenths.has_value() != last.MagnitudeTenths.has_value())
        return true;
    return report.MagnitudeTenths &&
           std::abs(*report.MagnitudeTenths - *last.MagnitudeTenths) >= MagnitudeStep;
}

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

TDateTime TPostingPolicy::MemorySpan(const TQuakeMemory& memory) {
    return memory.Information ? InformationMemoryDays : QuakeMemoryDays;
}

void TPostingPolicy::Forget() {
    const TDateTime now = FClock();
    for (auto it = FQuakes.begin(); it != FQuakes.end();) {
        if (now - it->second.LastRecord > MemorySpan(it->second))
            it = FQuakes.erase(it);
        else
            ++it;
    }
}

bool TPostingPolicy::Significant(const TQuakeReport& report, const TOnDestination* memory) const {
    if (report.Information())
        return InformationSignificant(report, memory);
    if (memory == nullptr || !memory->Highest)
        return true;
    if (report.StrongMotion)
        return report.IntensityTenths &&
               *report.IntensityTenths >= memory->HighestIntensity + IntensityStep;
    const TQuakeReport& last = *memory->Highest;
    if (report.Cancellation() || report.Final)
        return true;
    if (report.WarnedAreas > last.WarnedAreas)
        return true;
    if (report.MaxIntensity != last.MaxIntensity || report.Epicentre != last.Epicentre)
        return true;
    return MagnitudeMoved(report, last);
}

bool TPostingPolicy::InformationSignificant(const TQuakeReport& report,
                                            const TOnDestination* memory) const {
    if (report.TsunamiWarning() || report.Cancellation() || report.Corrected || memory == nullptr)
        return true;
    const bool quake = report.Source == TReportSource::rsQuakeInfo;
    const std::optional<TQuakeReport>& last =
        quake ? memory->LastQuakeInfo : memory->LastTsunamiInfo;
    if (!last || report.InfoKind != last->InfoKind)
        return true;
    if (!quake)
        return report.TsunamiAreas != last->TsunamiAreas;
    // Earthquake information: another maximum intensity or epicentre, more
    // areas with an intensity, or a magnitude 0.5 or more apart.
    if (report.MaxIntensity != last->MaxIntensity || report.Epicentre != last->Epicentre ||
        report.WarnedAreas > last->WarnedAreas)
        return true;
    return MagnitudeMoved(report, *last);
}

std::string TPostingPolicy::SkipReason(const TQuakeReport& report,
                                       const TOnDestination* memory) const {
    if (report.OnlyIfOriginalPosted) {
        const bool sent = memory != nullptr && (report.Source == TReportSource::rsQuakeInfo
                                                    ? memory->QuakeInfoSent
                                                    : memory->TsunamiInfoSent);
        if (!sent)
            return "元の情報を投稿していません";
    }
    if (FSettings.SignificantOnly && !Significant(report, memory))
        return "変化なし";
    return {};
}

TPolicyDecision TPostingPolicy::Decide(const TQuakeReport& report,
                                       const std::vector<std::string>& destinations) {
    Forget();
    TQuakeMemory& memory = FQuakes[report.Key()];
    memory.LastRecord = FClock();

    TPolicyDecision decision;
    if (!memory.Taken.insert(report.Identity()).second) {
        decision.Post = false;
        decision.Reason = "同じ報をすでに受け取りました";
        return decision;
    }
    memory.Information = memory.Information || report.Information();
    for (const std::string& destination : destinations) {
        const auto found = memory.Destinations.find(destination);
        const TOnDestination* on = found == memory.Destinations.end() ? nullptr : &found->second;
        const std::string reason = SkipReason(report, on);
        if (!reason.empty())
            decision.Skipped.emplace_back(destination, reason);
        else
            decision.Destinations.push_back(destination);
    }
    if (decision.Destinations.empty() && !destinations.empty()) {
        decision.Post = false;
        decision.Reason = decision.Skipped.front().second;
        decision.Skipped.clear();
        return decision;
    }
    if (FSettings.DailyLimit > 0 && TodayCount() + FReserved >= FSettings.DailyLimit &&
        !report.TsunamiWarning()) {
        // Corrections of a quake already posted today must reach readers.
        const bool correction = report.Cancellation() || report.Corrected ||
                                (!report.StrongMotion && report.Final);
        if (!(correction && memory.PostedDay == Today())) {
            decision.Post = false;
            decision.Reason = "1日の投稿上限 (" + std::to_string(FSettings.DailyLimit) + ")";
            decision.Destinations.clear();
            decision.Skipped.clear();
            return decision;
        }
    }
    if (!decision.Destinations.empty()) {
        decision.Reserved = true;
        ++FReserved;
    }
    // Where information goes, its correction or cancellation may follow.
    for (const std::string& destination : decision.Destinations) {
        TOnDestination& on = memory.Destinations[destination];
        if (report.Source == TReportSource::rsQuakeInfo)
            on.QuakeInfoSent = true;
        else if (report.Source == TReportSource::rsTsunamiInfo)
            on.TsunamiInfoSent = true;
    }
    return decision;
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

TReplyTarget TPostingPolicy::ReplyTarget(const std::string& destination, const std::string& quake) {
    if (!FSettings.ReplyChain)
        return {};
    Forget();
    const auto found = FQuakes.find(quake);
    if (found == FQuakes.end())
        return {};
    const auto on = found->second.Destinations.find(destination);
    return on == found->second.Destinations.end() ? TReplyTarget{} : on->second.Chain;
}

void TPostingPolicy::PostSucceeded(const std::string& destination, const TQuakeReport& report,
                                   const TPostRef& post, bool replied) {
    TQuakeMemory& memory = FQuakes[report.Key()];
    if (memory.LastRecord == 0)
        memory.LastRecord = FClock();
    memory.PostedDay = Today();
    memory.Information = memory.Information || report.Information();
    TOnDestination& on = memory.Destinations[destination];
    // A slow destination finishing an older report keeps the newer one.
    if (report.Information()) {
        std::optional<TQuakeReport>& last = report.Source == TReportSource::rsQuakeInfo
                                                ? on.LastQuakeInfo
                                                : on.LastTsunamiInfo;
        if (!last || report.ReportTime >= last->ReportTime)
            last = report;
    } else if (!on.Highest || NotBefore(report, *on.Highest)) {
        on.Highest = report;
    }
    if (report.StrongMotion && report.IntensityTenths)
        on.HighestIntensity = std::max(on.HighestIntensity, *report.IntensityTenths);
    on.Posted = true;
    if (!post.Empty()) {
        if (!replied || on.Chain.Root.Empty())
            on.Chain.Root = post;
        on.Chain.Parent = post;
    }
    if (FMemoryChanged)
        FMemoryChanged();
}

const TPostingPolicy::TQuakeMemory* TPostingPolicy::Find(const std::string& quake) const {
    const auto found = FQuakes.find(quake);
    if (found == FQuakes.end() || FClock() - found->second.LastRecord > MemorySpan(found->second))
        return nullptr;
    return &found->second;
}

bool TPostingPolicy::PostedOn(const std::string& destination, const std::string& quake) const {
    const TQuakeMemory* memory = Find(quake);
    if (memory == nullptr)
        return false;
    const auto on = memory->Destinations.find(destination);
    return on != memory->Destinations.end() && on->second.Posted;
}

bool TPostingPolicy::Posted(const std::string& quake) const {
    const TQuakeMemory* memory = Find(quake);
    return memory != nullptr && !memory->PostedDay.empty();
}

bool TPostingPolicy::CancelsPostedQuake(const std::string& record) const {
    const std::optional<TQuakeReport> report = ReadQuakeReport(record);
    return report && report->Cancellation() && Posted(report->Key());
}

} // namespace tobrel
