// What became of a bulletin on a destination: posted there, or given up
// (perhaps posted); where its part of the quake stands there follows.
#include "posting/posting_policy.h"

namespace tobrel {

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

void TPostingPolicy::PostSucceeded(const std::string& destination, const TQuakeReport& report,
                                   const TPostRef& post, bool replied) {
    ReleaseSlot(destination);
    const std::string key = KeyOf(destination);
    CountPostOn(key);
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
    RememberCompared(on, report);
    if (before == nullptr)
        ExtendChain(on.Chain, post, replied);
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

} // namespace tobrel
