// "変化のあった報だけ" (SignificantOnly): a report goes out on a destination
// only when it tells something the reports posted there did not.
#include "posting/posting_policy.h"

#include <algorithm>
#include <cstdlib>

namespace tobrel {

namespace {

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

} // namespace

bool TPostingPolicy::ComparisonPending(const TQuakeReport& report, const TOnDestination& on) {
    const std::string group = ComparisonGroup(report.Part());
    for (const auto& [part, state] : on.Parts)
        if (state.Pending() > 0 && ComparisonGroup(part) == group)
            return true;
    return false;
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

void TPostingPolicy::RememberCompared(TOnDestination& on, const TQuakeReport& report) {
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
}

} // namespace tobrel
