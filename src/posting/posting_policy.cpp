#include "posting/posting_policy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "rules/rule_check.h"

namespace tobrel {

namespace {

constexpr std::chrono::minutes QuakeMemory{30};
constexpr std::chrono::hours InformationMemory{24};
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

// The reports a part compares with for "変化のあった報だけ": the early
// warnings with each other, earthquake information of any kind with the
// latest of it, tsunami information likewise.
std::string ComparisonGroup(const std::string& part) {
    return part.substr(0, part.find(':'));
}

// A bulletin that compares with this report is still under way there.
template <typename TParts>
bool ComparisonPending(const TQuakeReport& report, const TParts& parts) {
    const std::string group = ComparisonGroup(report.Part());
    for (const auto& [part, state] : parts)
        if (state.Pending() > 0 && ComparisonGroup(part) == group)
            return true;
    return false;
}

const char* const NotOriginal = "元の情報を投稿していません";

} // namespace

TPostingPolicy::TPostingPolicy(TPostingSettings& settings, TClock clock)
    : FSettings(settings), FClock(std::move(clock)), FBootNow([] { return TBootClock::now(); }),
      FUtcNow([] { return std::chrono::system_clock::now(); }) {}

std::string TPostingPolicy::KeyOf(const std::string& destination) const {
    const std::string identity = FIdentities ? FIdentities(destination) : std::string();
    return identity.empty() ? destination : destination + "#" + identity;
}

bool TPostingPolicy::OfName(const std::string& key, const std::string& destination) {
    return key.starts_with(destination) &&
           (key.size() == destination.size() || key[destination.size()] == '#');
}

std::string TPostingPolicy::Today() const {
    const TDateTimeParts parts = DecodeDateTime(FClock());
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", parts.year % 10000, parts.month, parts.day);
    return text;
}

int TPostingPolicy::TodayCount() const {
    return FSettings.PostedDate == Today() ? FSettings.PostedCount : 0;
}

TBootClock::duration TPostingPolicy::MemorySpan(const TQuakeMemory& memory) {
    return memory.Information ? TBootClock::duration(InformationMemory)
                              : TBootClock::duration(QuakeMemory);
}

void TPostingPolicy::Forget() {
    const TBootClock::time_point now = FBootNow();
    for (auto it = FQuakes.begin(); it != FQuakes.end();) {
        if (now - it->second.LastRecord > MemorySpan(it->second))
            it = FQuakes.erase(it);
        else
            ++it;
    }
}

TQuakeState TPostingPolicy::TOnDestination::Part(const std::string& part) const {
    const auto found = Parts.find(part);
    return found == Parts.end() ? TQuakeState{} : found->second;
}

TQuakeState TPostingPolicy::TOnDestination::Whole() const {
    TQuakeState whole;
    for (const auto& [part, state] : Parts)
        whole.Add(state);
    return whole;
}

void TPostingPolicy::Changed() const {
    if (FMemoryChanged)
        FMemoryChanged();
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
    if (report.Urgent() || report.Cancellation() || report.Corrected || memory == nullptr)
        return true;
    // Each tsunami observation, long-period report and the like is news.
    if (report.Source != TReportSource::rsQuakeInfo &&
        report.Source != TReportSource::rsTsunamiInfo)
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

std::string TPostingPolicy::EarlierReport(const TQuakeReport& report, TQuakeMemory& memory) {
    // A correction or a cancellation refers to what it corrects, whatever
    // its number.
    const auto number = report.NumberValue();
    if (!number || report.Cancellation() || report.Corrected)
        return {};
    const auto newest = memory.Newest.find(report.Part());
    if (newest == memory.Newest.end()) {
        memory.Newest.emplace(report.Part(), *number);
        return {};
    }
    if (*number < newest->second)
        return "第" + std::to_string(newest->second) + "報より前の報です";
    newest->second = *number;
    return {};
}

bool TPostingPolicy::FollowsOriginal(const TQuakeReport& report, const TQuakeMemory& memory) {
    if (report.OnlyIfOriginalPosted)
        return true;
    // A correction or a cancellation of information whose original the
    // program decided for any destination goes where that went.
    if (!report.Information() || !(report.Cancellation() || report.Corrected))
        return false;
    for (const auto& [name, on] : memory.Destinations)
        if (on.Part(report.Part()).State() != TPostState::psNone)
            return true;
    return false;
}

std::string TPostingPolicy::SkipReason(const std::string& destination,
                                       const TQuakeReport& report, const TOnDestination* memory,
                                       bool followsOriginal) const {
    if (std::string refusal = RulesRefusal(destination, report, memory, false); !refusal.empty())
        return refusal;
    if (followsOriginal && !(memory != nullptr && memory->Part(report.Part()).Went()))
        return NotOriginal;
    // While a report it compares with is under way there, the comparison
    // waits for its turn: that one may yet fail.
    if (SignificantOnlyFor(destination) &&
        !(memory != nullptr && ComparisonPending(report, memory->Parts)) &&
        !Significant(report, memory))
        return "変化なし";
    return {};
}

TAccountRules TPostingPolicy::RulesOf(const std::string& destination) const {
    return FRules ? FRules(destination) : TAccountRules{};
}

bool TPostingPolicy::SignificantOnlyFor(const std::string& destination) const {
    return RulesOf(destination).SignificantOnly.value_or(FSettings.SignificantOnly);
}

bool TPostingPolicy::ReplyChainFor(const std::string& destination) const {
    return RulesOf(destination).ReplyChain.value_or(FSettings.ReplyChain);
}

int TPostingPolicy::DailyLimitFor(const std::string& destination) const {
    return RulesOf(destination).DailyLimit.value_or(FSettings.DailyLimit);
}

std::string TPostingPolicy::RulesRefusal(const std::string& destination,
                                         const TQuakeReport& report, const TOnDestination* on,
                                         bool settled) const {
    const TAccountRules rules = RulesOf(destination);
    if (!rules.Readable())
        return UnreadRefusal(rules);
    if (!report.Facts)
        return {};
    TRuleContext context;
    if (on != nullptr) {
        const TQuakeState whole = on->Whole();
        const TQuakeState part = on->Part(report.Part());
        context.QuakeTaken = settled ? whole.MayBeThere() : whole.Went();
        context.SourceTaken = settled ? part.MayBeThere() : part.Went();
    }
    return RuleRefusal(rules, *report.Facts, context);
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

TQuakeState* TPostingPolicy::DecidedBefore(TQuakeMemory& memory, const std::string& destination,
                                           const std::string& key, const std::string& part) {
    if (memory.Destinations[key].Parts[part].Pending() > 0)
        return nullptr;
    for (auto& [other, on] : memory.Destinations) {
        if (other == key || !OfName(other, destination))
            continue;
        const auto found = on.Parts.find(part);
        if (found != on.Parts.end() && found->second.Pending() > 0)
            return &found->second;
    }
    return nullptr;
}

bool TPostingPolicy::LimitReached(const std::string& destination) const {
    const int limit = DailyLimitFor(destination);
    return limit > 0 && TodayCountOn(destination) + ReservedOn(destination) >= limit;
}

TPolicyDecision TPostingPolicy::Decide(const TQuakeReport& report,
                                       const std::vector<std::string>& destinations) {
    Forget();
    TQuakeMemory& memory = FQuakes[report.Key()];
    memory.LastRecord = FBootNow();

    TPolicyDecision decision;
    auto skip = [&decision](std::string reason) {
        decision.Post = false;
        decision.Reason = std::move(reason);
        decision.Destinations.clear();
        decision.Skipped.clear();
        return decision;
    };
    if (!memory.Taken.insert(report.Identity()).second)
        return skip("同じ報をすでに受け取りました");
    memory.Information = memory.Information || report.Information();
    if (std::string earlier = EarlierReport(report, memory); !earlier.empty())
        return skip(std::move(earlier));
    decision.FollowsOriginal = FollowsOriginal(report, memory);
    for (const std::string& destination : destinations) {
        const TOnDestination* on = OnOf(memory, destination);
        const std::string reason = SkipReason(destination, report, on, decision.FollowsOriginal);
        if (!reason.empty())
            decision.Skipped.emplace_back(destination, reason);
        else
            decision.Destinations.push_back(destination);
    }
    // Skipped everywhere for one reason: one line says it; for reasons of
    // their own, each destination's line.
    const auto skippedAlike = [&decision] {
        for (const auto& [destination, reason] : decision.Skipped)
            if (reason != decision.Skipped.front().second)
                return false;
        return true;
    };
    if (decision.Destinations.empty() && !destinations.empty()) {
        if (skippedAlike())
            return skip(decision.Skipped.front().second);
        decision.Post = false;
        return decision;
    }
    if (!report.Urgent()) {
        // A correction of a quake decided, posted or perhaps posted on a
        // destination goes out there all the same, past its daily limit:
        // what went out must not stand uncorrected.
        const bool correction = report.Cancellation() || report.Corrected ||
                                (!report.StrongMotion && report.Final);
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
                    destination,
                    "1日の投稿上限 (" + std::to_string(DailyLimitFor(destination)) + ")");
            }
        }
        if (limited && within.empty()) {
            if (skippedAlike())
                return skip(decision.Skipped.front().second);
            decision.Destinations.clear();
            decision.Post = false;
            return decision;
        }
        decision.Destinations = std::move(within);
    }
    if (!decision.Destinations.empty()) {
        decision.Reserved = true;
        ++FReserved;
    }
    for (const std::string& destination : decision.Destinations) {
        const std::string key = KeyOf(destination);
        memory.Destinations[key].Parts[report.Part()].Decided();
        ++FDaily[key].Reserved;
    }
    Changed();
    return decision;
}

std::string TPostingPolicy::Recheck(const std::string& destination, const TQuakeReport& report,
                                    bool followsOriginal) const {
    const TOnDestination* on = FindOn(destination, report.Key());
    // What the rules took for the account's own may have ended without a post.
    if (std::string refusal = RulesRefusal(destination, report, on, true); !refusal.empty())
        return refusal;
    if (followsOriginal && !(on != nullptr && on->Part(report.Part()).MayBeThere()))
        return NotOriginal;
    if (SignificantOnlyFor(destination) && !Significant(report, on))
        return "変化なし";
    return {};
}

void TPostingPolicy::FindQuake(TQuakeReport& report) const {
    if (!report.Unnamed || !(report.Cancellation() || report.Corrected))
        return;
    const std::string start =
        QuakeKey(report.Family, report.Class, UnnamedQuake(report.Part(), report.Number));
    const std::string* newest = nullptr;
    TBootClock::time_point newestRecord = TBootClock::time_point::min();
    for (auto it = FQuakes.lower_bound(start); it != FQuakes.end() && it->first.starts_with(start);
         ++it)
        if (Find(it->first) != nullptr && it->second.LastRecord >= newestRecord) {
            newest = &it->first;
            newestRecord = it->second.LastRecord;
        }
    if (newest != nullptr)
        report.Quake = newest->substr(newest->find('('));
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

TReplyTarget TPostingPolicy::ReplyTarget(const std::string& destination, const std::string& quake,
                                         bool always) {
    if (!ReplyChainFor(destination) && !always)
        return {};
    Forget();
    const TOnDestination* on = FindOn(destination, quake);
    return on == nullptr ? TReplyTarget{} : on->Chain;
}

void TPostingPolicy::PostSucceeded(const std::string& destination, const TQuakeReport& report,
                                   const TPostRef& post, bool replied) {
    ReleaseSlot(destination);
    const std::string key = KeyOf(destination);
    TDaily& daily = FDaily[key];
    const std::string today = Today();
    if (daily.Day != today) {
        daily.Count = today == FSeedDay ? FSeedCount : 0;
        daily.Day = today;
    }
    ++daily.Count;
    const auto [found, added] = FQuakes.try_emplace(report.Key());
    TQuakeMemory& memory = found->second;
    if (added)
        memory.LastRecord = FBootNow();
    memory.PostedDay = Today();
    memory.Information = memory.Information || report.Information();
    TOnDestination& on = memory.Destinations[key];
    TQuakeState& part = on.Parts[report.Part()];
    // Decided while the account posted elsewhere: the post may have gone
    // there (a try begun before the change) and is no link of the chain here.
    TQuakeState* before = DecidedBefore(memory, destination, key, report.Part());
    if (before != nullptr)
        before->GivenUp(true);
    part.Posted();
    // A slow destination finishing an older report keeps the newer one.
    if (report.Source == TReportSource::rsQuakeInfo ||
        report.Source == TReportSource::rsTsunamiInfo) {
        std::optional<TQuakeReport>& last = report.Source == TReportSource::rsQuakeInfo
                                                ? on.LastQuakeInfo
                                                : on.LastTsunamiInfo;
        if (!last || report.ReportTime >= last->ReportTime)
            last = report;
    } else if (!report.Information() && (!on.Highest || NotBefore(report, *on.Highest))) {
        on.Highest = report;
    }
    if (report.StrongMotion && report.IntensityTenths)
        on.HighestIntensity = std::max(on.HighestIntensity, *report.IntensityTenths);
    if (!post.Empty() && before == nullptr) {
        if (!replied || on.Chain.Root.Empty())
            on.Chain.Root = post;
        on.Chain.Parent = post;
    }
    Changed();
}

void TPostingPolicy::PostGivenUp(const std::string& destination, const TQuakeReport& report,
                                 bool mayHavePosted) {
    ReleaseSlot(destination);
    const auto memory = FQuakes.find(report.Key());
    if (memory == FQuakes.end())
        return;
    const std::string key = KeyOf(destination);
    TQuakeState& part = memory->second.Destinations[key].Parts[report.Part()];
    TQuakeState* before = DecidedBefore(memory->second, destination, key, report.Part());
    (before != nullptr ? *before : part).GivenUp(mayHavePosted);
    Changed();
}

const TPostingPolicy::TQuakeMemory* TPostingPolicy::Find(const std::string& quake) const {
    const auto found = FQuakes.find(quake);
    if (found == FQuakes.end() ||
        FBootNow() - found->second.LastRecord > MemorySpan(found->second))
        return nullptr;
    return &found->second;
}

const TPostingPolicy::TOnDestination* TPostingPolicy::FindOn(const std::string& destination,
                                                             const std::string& quake) const {
    const TQuakeMemory* memory = Find(quake);
    return memory == nullptr ? nullptr : OnOf(*memory, destination);
}

const TPostingPolicy::TOnDestination* TPostingPolicy::OnOf(const TQuakeMemory& memory,
                                                           const std::string& destination) const {
    const auto on = memory.Destinations.find(KeyOf(destination));
    return on == memory.Destinations.end() ? nullptr : &on->second;
}

TQuakeState TPostingPolicy::StateOn(const std::string& destination,
                                    const std::string& quake) const {
    const TOnDestination* on = FindOn(destination, quake);
    return on == nullptr ? TQuakeState{} : on->Whole();
}

TQuakeState TPostingPolicy::PartOn(const std::string& destination,
                                   const TQuakeReport& report) const {
    const TOnDestination* on = FindOn(destination, report.Key());
    return on == nullptr ? TQuakeState{} : on->Part(report.Part());
}

bool TPostingPolicy::CancelsQuakeThatWent(const std::string& record) const {
    const std::optional<TQuakeReport> report = ReadQuakeReport(record);
    if (!report || !report->Cancellation())
        return false;
    const TQuakeMemory* memory = Find(report->Key());
    if (memory == nullptr)
        return false;
    for (const auto& [name, on] : memory->Destinations)
        if (on.Part(report->Part()).Went())
            return true;
    return false;
}

} // namespace tobrel
