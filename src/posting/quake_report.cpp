#include "posting/quake_report.h"

#include <charconv>

#include "bulletin/long_period_list.h"
#include "bulletin/nankai_list.h"
#include "bulletin/quake_info_list.h"
#include "bulletin/tsunami_info_list.h"
#include "bulletin/tsunami_obs_list.h"

namespace tobrel {

namespace {

// Types 6, 7, 71, 61 and 8: the head, and for 6 and 7 the values that tell
// whether a later report changed anything.
TQuakeReport ReadInformationReport(const TRecord& record) {
    TQuakeReport report;
    if (const TQuakeInfoRecord* info = record.QuakeInfo()) {
        report.Source = TReportSource::rsQuakeInfo;
        report.Epicentre = info->Epicentre;
        report.MagnitudeTenths = DecimalTenths(info->Magnitude);
        report.MaxIntensity = record.Head.MaxIntensity;
        for (const TIntensityGroup& group : info->Intensities)
            report.WarnedAreas += group.Codes.size();
        // Without a serial the report time may be only when the sibling took
        // the information (Wolfx's list gives none), and a sibling started
        // again takes the same entry anew: what it says tells it apart.
        if (record.Head.Number.empty())
            for (std::size_t n = 2; n <= 19; ++n) // field 17 is the picture
                if (n != 7 && n != 17)
                    report.Content += record.Field(n) + ",";
    } else if (record.TsunamiInfo() != nullptr) {
        report.Source = TReportSource::rsTsunamiInfo;
        for (std::size_t n = 7; n <= 11; ++n)
            report.TsunamiAreas += record.Field(n) + ",";
    } else {
        report.Source = record.TsunamiObs() != nullptr   ? TReportSource::rsTsunamiObs
                        : record.LongPeriod() != nullptr ? TReportSource::rsLongPeriod
                                                         : TReportSource::rsNankai;
    }
    report.Class = record.Head.Class;
    report.Cancelled = record.Head.Cancellation;
    report.Corrected = record.Head.Correction;
    report.InfoKind = record.Head.InfoKind;
    report.Quake = record.Head.Id;
    report.Number = record.Head.Number;
    report.ReportTime = record.Head.ReportTime;
    // Without an event id the report is a quake of its own, named so that
    // its correction or cancellation can find it (by kind and serial).
    if (report.Quake.empty()) {
        report.Unnamed = true;
        report.Quake = UnnamedQuake(report.Part(), report.Number) +
                       (report.Content.empty() ? report.ReportTime : report.Content) + ")";
    }
    return report;
}

} // namespace

std::string UnnamedQuake(const std::string& part, const std::string& number) {
    return "(" + part + ":" + number + "@";
}

std::string QuakeKey(TQuakeFamily family, TReportClass reportClass, const std::string& id) {
    if (family == TQuakeFamily::qfStrongMotion)
        return "kmm:" + id;
    return std::string("eq:") + ClassName(reportClass) + ":" + id;
}

std::optional<long> TQuakeReport::NumberValue() const {
    long value = 0;
    const char* end = Number.data() + Number.size();
    const auto [rest, error] = std::from_chars(Number.data(), end, value);
    if (Number.empty() || error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

std::string TQuakeReport::Identity() const {
    if (!Information())
        return (Cancelled ? "cancel:" : "report:") + Number;
    const char* mark = Cancelled ? "cancel:" : Corrected ? "correct:" : "issue:";
    const std::string part = Part();
    return part.substr(0, part.find(':')) + ":" + mark + std::to_string(InfoKind) + ":" + Number +
           ":" + (Content.empty() ? ReportTime : Content);
}

std::string TQuakeReport::Label() const {
    if (Source == TReportSource::rsQuakeInfo)
        return QuakeInfoKindName(InfoKind) + (Number.empty() ? "" : " 第" + Number + "報") + " " +
               Quake;
    if (Source == TReportSource::rsTsunamiInfo)
        return TsunamiInfoKindName(InfoKind) + " " + Quake;
    const std::string number = Number.empty() ? "" : " 第" + Number + "報";
    switch (Source) {
    case TReportSource::rsTsunamiObs:
        return TsunamiObsKindName(InfoKind) + number + " " + Quake;
    case TReportSource::rsLongPeriod:
        return LongPeriodKindName + number + " " + Quake;
    case TReportSource::rsNankai:
        return NankaiKindName(InfoKind, {}) + number + " " + Quake;
    default:
        break;
    }
    return "第" + Number + "報 " + Quake;
}

bool TQuakeReport::Supersedes(const TQuakeReport& earlier) const {
    if (Key() != earlier.Key() || Source != earlier.Source)
        return false;
    if (earlier.Cancelled || earlier.Final || earlier.Corrected)
        return false;
    // Information is cancelled only where it went out, so its cancellation
    // follows it rather than taking its place.
    if (Source == TReportSource::rsQuakeInfo && Cancelled)
        return false;
    if (Source != TReportSource::rsWarning && Source != TReportSource::rsQuakeInfo)
        return false;
    // A cancellation takes the place of any warning; anything else only of
    // one that came before it.
    if (Cancelled)
        return true;
    const auto number = NumberValue();
    const auto other = earlier.NumberValue();
    if (number && other && Part() == earlier.Part())
        return *number > *other;
    return !Information() || ReportTime >= earlier.ReportTime;
}

std::string TQuakeReport::Part() const {
    switch (Source) {
    case TReportSource::rsQuakeInfo:
        return "quake:" + std::to_string(InfoKind);
    case TReportSource::rsTsunamiInfo:
        return "tsunami";
    case TReportSource::rsTsunamiObs:
        return "tsunamiobs:" + std::to_string(InfoKind);
    case TReportSource::rsLongPeriod:
        return "longperiod";
    case TReportSource::rsNankai:
        return "nankai:" + std::to_string(InfoKind);
    case TReportSource::rsWarning:
        break;
    }
    return "warning";
}

namespace {

std::optional<TQuakeReport> ReadReportFields(const TRecord& record) {
    if (!record.Head.Report)
        return std::nullopt;
    if (record.Kind != TRecordKind::rkEew && record.Kind != TRecordKind::rkStrongMotion)
        return ReadInformationReport(record);
    TQuakeReport report;
    report.StrongMotion = record.Kind == TRecordKind::rkStrongMotion;
    report.Quake = record.Head.Id;
    report.Number = record.Head.Number;
    if (report.StrongMotion) {
        report.Family = TQuakeFamily::qfStrongMotion;
        report.IntensityTenths = record.Head.IntensityTenths;
        return report;
    }
    report.Class = record.Head.Class;
    report.Cancelled = record.Head.Cancellation;
    report.Final = record.Head.Final;
    report.Epicentre = record.Field(8);
    report.MagnitudeTenths = DecimalTenths(record.Field(11));
    report.MaxIntensity = record.Head.MaxIntensity;
    report.WarnedAreas = record.Field(18).size() / 3;
    return report;
}

} // namespace

std::optional<TQuakeReport> ReadQuakeReport(const TRecord& record) {
    std::optional<TQuakeReport> report = ReadReportFields(record);
    if (report)
        report->Facts = ReadReportFacts(record);
    return report;
}

} // namespace tobrel
