// Corrections and cancellations follow their original: they go only where
// the reports they correct went, and information without an event id of its
// own joins the quake of its original.
#include "posting/posting_policy.h"

namespace tobrel {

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

bool TPostingPolicy::CancelsQuakeThatWent(const TRecord& record) const {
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
