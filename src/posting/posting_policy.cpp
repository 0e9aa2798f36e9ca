// The posting policy's decision for each bulletin and its memory of the
// quakes; each rule it applies has a file of its own (policy_*.cpp).
#include "posting/posting_policy.h"

namespace tobrel {

namespace {

constexpr std::chrono::minutes QuakeMemory{30};
constexpr std::chrono::hours InformationMemory{24};
// The reason SkipReason and Recheck give when a correction or cancellation finds no report of its
// part on the destination.
const char* const NotOriginal = "元の情報を投稿していません";

} // namespace

// The boot and UTC clocks default to the real ones; SetMemoryClocks replaces both, while FClock
// keeps the day of the daily limit.
TPostingPolicy::TPostingPolicy(TPostingSettings& settings, TClock clock)
    : FSettings(settings), FClock(std::move(clock)), FBootNow([] { return TBootClock::now(); }),
      FUtcNow([] { return std::chrono::system_clock::now(); }) {}

// For example, destination "X" with identity "abc" gives "X#abc"; with no FIdentities or an empty
// identity the key is just "X".
std::string TPostingPolicy::KeyOf(const std::string& destination) const {
    const std::string identity = FIdentities ? FIdentities(destination) : std::string();
    return identity.empty() ? destination : destination + "#" + identity;
}

// "X" matches the keys "X" and "X#abc" but not "X2" or "X.2", since the character after the name
// must be '#' or the key must end there.
bool TPostingPolicy::OfName(const std::string& key, const std::string& destination) {
    return key.starts_with(destination) &&
           (key.size() == destination.size() || key[destination.size()] == '#');
}

TBootClock::duration TPostingPolicy::MemorySpan(const TQuakeMemory& memory) {
    return memory.Information ? TBootClock::duration(InformationMemory)
                              : TBootClock::duration(QuakeMemory);
}

// Erases each quake whose last record is older than its span (strictly more, so exactly the span
// still stays); Find applies the same test, so an expired quake is absent even before this runs.
void TPostingPolicy::Forget() {
    const TBootClock::time_point now = FBootNow();
    for (auto it = FQuakes.begin(); it != FQuakes.end();) {
        if (now - it->second.LastRecord > MemorySpan(it->second))
            it = FQuakes.erase(it);
        else
            ++it;
    }
}

// Returns a copy, and a default state for a part never seen, so asking never inserts into Parts.
TQuakeState TPostingPolicy::TOnDestination::Part(const std::string& part) const {
    const auto found = Parts.find(part);
    return found == Parts.end() ? TQuakeState{} : found->second;
}

// Folds every part's state into one with Add; no parts gives the default state.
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

// The order matters: the account's rules first, then the original, then significance. The first
// reason found is the one reported.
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
        !(memory != nullptr && ComparisonPending(report, *memory)) &&
        !Significant(report, memory))
        return "変化なし";
    return {};
}

TPolicyDecision TPostingPolicy::Decide(const TQuakeReport& report,
                                       const std::vector<std::string>& destinations) {
    // Forgetting first means an expired quake is recreated empty below rather than revived with
    // its old Taken set.
    Forget();
    TQuakeMemory& memory = FQuakes[report.Key()];
    // Every record refreshes the time, even a duplicate or a skipped one, so the quake's memory
    // keeps lasting.
    memory.LastRecord = FBootNow();

    TPolicyDecision decision;
    // Clears both lists so a skip carries only its single Reason, and returns a copy of the
    // decision.
    auto skip = [&decision](std::string reason) {
        decision.Post = false;
        decision.Reason = std::move(reason);
        decision.Destinations.clear();
        decision.Skipped.clear();
        return decision;
    };
    // The identity is noted before any other check, so a report skipped for any reason still
    // counts as taken.
    if (!memory.Taken.insert(report.Identity()).second)
        return skip("同じ報をすでに受け取りました");
    memory.Information = memory.Information || report.Information();
    if (std::string earlier = EarlierReport(report, memory); !earlier.empty())
        return skip(std::move(earlier));
    // Computed once for the report and applied alike to every destination in the loop.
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
    // With an empty destination list this is passed over: the decision stays Post with no
    // destinations and reserves nothing.
    if (decision.Destinations.empty() && !destinations.empty()) {
        if (skippedAlike())
            return skip(decision.Skipped.front().second);
        decision.Post = false;
        return decision;
    }
    // Urgent reports never meet the daily limit. When the limit keeps the bulletin from every
    // destination, the reasons left in Skipped are reported as for the first case.
    if (!report.Urgent() && !WithinDailyLimits(report, memory, decision)) {
        if (skippedAlike())
            return skip(decision.Skipped.front().second);
        decision.Destinations.clear();
        decision.Post = false;
        return decision;
    }
    // One reservation for the bulletin overall, plus one on each destination's day under its
    // current key; BulletinPosted, Release and ReleaseSlot free them.
    if (!decision.Destinations.empty()) {
        decision.Reserved = true;
        ++FReserved;
    }
    for (const std::string& destination : decision.Destinations) {
        const std::string key = KeyOf(destination);
        // Marking the part decided is what ComparisonPending and DecidedBefore later read as
        // pending.
        memory.Destinations[key].Parts[report.Part()].Decided();
        ++FDaily[key].Reserved;
    }
    Changed();
    return decision;
}

// Runs when the bulletin's turn comes, so nothing earlier is still pending there and no
// ComparisonPending test is needed; settled rules count only what is there.
std::string TPostingPolicy::Recheck(const std::string& destination, const TQuakeReport& report,
                                    bool followsOriginal) const {
    const TOnDestination* on = FindOn(destination, report.Key());
    // What the rules took for the account's own may have ended without a post.
    if (std::string refusal = RulesRefusal(destination, report, on, true); !refusal.empty())
        return refusal;
    // MayBeThere, not Went as in SkipReason, is what the original must satisfy now.
    if (followsOriginal && !(on != nullptr && on->Part(report.Part()).MayBeThere()))
        return NotOriginal;
    if (SignificantOnlyFor(destination) && !Significant(report, on))
        return "変化なし";
    return {};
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

// Only the current key is looked up, so memory kept under an earlier identity of the same name is
// not seen here.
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

} // namespace tobrel
