#include "posting/quake_report.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "bulletin/info_records.h"
#include "bulletin/later_records.h"
#include "bulletin/long_period_list.h"
#include "bulletin/nankai_list.h"
#include "bulletin/quake_info_list.h"
#include "bulletin/record_kind.h"
#include "bulletin/tsunami_info_list.h"
#include "bulletin/tsunami_obs_list.h"
#include "common/comma_fields.h"

namespace tobrel {

namespace {

// A decimal in tenths, rounded half away from zero; nothing for anything else.
std::optional<int> Tenths(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest != end || !std::isfinite(value) || std::fabs(value) > 1e6)
        return std::nullopt;
    return static_cast<int>(std::lround(value * 10));
}

// Field n (1-based) or empty.
const std::string& Field(const std::vector<std::string>& fields, std::size_t n) {
    static const std::string none;
    return n >= 1 && n <= fields.size() ? fields[n - 1] : none;
}

TReportClass InfoClass(TInfoStatus status) {
    switch (status) {
    case TInfoStatus::Drill:
        return TReportClass::rcDrill;
    case TInfoStatus::Test:
        return TReportClass::rcTest;
    case TInfoStatus::Real:
        break;
    }
    return TReportClass::rcReal;
}

// The marks and the kind, alike in every record.
template <typename TRecord>
void TakeHead(TQuakeReport& report, const TRecord& record) {
    report.Class = InfoClass(record.Status);
    report.Cancelled = record.InfoType == TInfoType::Cancellation;
    report.Corrected = record.InfoType == TInfoType::Correction;
    if constexpr (requires { record.Kind; })
        report.InfoKind = record.Kind;
    report.Quake = record.EventId;
}

// Types 6, 7, 71, 61 and 8: the marks, the kind, and for 6 and 7 the values
// that tell whether a later report changed anything.
TQuakeReport ReadInformationReport(const std::string& line) {
    const std::vector<std::string> fields = SplitCommaFields(line);
    TQuakeReport report;
    const std::string type = RecordType(line);
    if (type == "6") {
        const TQuakeInfoRecord record = ReadQuakeInfoRecord(line);
        report.Source = TReportSource::rsQuakeInfo;
        TakeHead(report, record);
        report.Number = record.Serial;
        report.Epicentre = record.Epicentre;
        report.MagnitudeTenths = Tenths(record.Magnitude);
        report.MaxIntensity = Field(fields, 14);
        for (const TIntensityGroup& group : record.Intensities)
            report.WarnedAreas += group.Codes.size();
        report.ReportTime = Field(fields, 7);
        // Without a serial the report time may be only when the sibling took
        // the information (Wolfx's list gives none), and a sibling started
        // again takes the same entry anew: what it says tells it apart.
        if (report.Number.empty())
            for (std::size_t n = 2; n <= 19; ++n) // field 17 is the picture
                if (n != 7 && n != 17)
                    report.Content += Field(fields, n) + ",";
    } else if (type == "7") {
        const TTsunamiInfoRecord record = ReadTsunamiInfoRecord(line);
        report.Source = TReportSource::rsTsunamiInfo;
        TakeHead(report, record);
        report.ReportTime = Field(fields, 6);
        for (std::size_t n = 7; n <= 11; ++n)
            report.TsunamiAreas += Field(fields, n) + ",";
    } else {
        // Types 71, 61 and 8 share their first seven fields.
        report.Source = type == "71"   ? TReportSource::rsTsunamiObs
                        : type == "61" ? TReportSource::rsLongPeriod
                                       : TReportSource::rsNankai;
        if (report.Source == TReportSource::rsTsunamiObs)
            TakeHead(report, ReadTsunamiObsRecord(line));
        else if (report.Source == TReportSource::rsNankai)
            TakeHead(report, ReadNankaiRecord(line));
        else
            TakeHead(report, ReadLongPeriodRecord(line));
        report.Number = Field(fields, 6);
        report.ReportTime = Field(fields, 7);
    }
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

const char* ClassName(TReportClass reportClass) {
    switch (reportClass) {
    case TReportClass::rcDrill:
        return "drill";
    case TReportClass::rcTest:
        return "test";
    case TReportClass::rcReal:
        break;
    }
    return "real";
}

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

std::optional<TQuakeReport> ReadReportFields(const std::string& line) {
    const TRecordKind kind = RecordKindOf(line);
    if (kind == TRecordKind::rkNone)
        return std::nullopt;
    if (kind != TRecordKind::rkEew && kind != TRecordKind::rkStrongMotion)
        return line.find(',') != std::string::npos ? std::optional(ReadInformationReport(line))
                                                   : std::nullopt;
    const std::vector<std::string> fields = SplitCommaFields(line);
    TQuakeReport report;
    report.StrongMotion = kind == TRecordKind::rkStrongMotion;
    report.Quake = Field(fields, 2);
    if (report.Quake.empty())
        return std::nullopt;
    report.Number = Field(fields, 3);
    if (report.StrongMotion) {
        report.Family = TQuakeFamily::qfStrongMotion;
        report.IntensityTenths = Tenths(Field(fields, 4));
        return report;
    }
    const TEewMarks marks = ReadEewMarks(fields);
    report.Class = marks.Class;
    report.Cancelled = marks.Cancellation;
    report.Final = Field(fields, 4) != "0";
    report.Epicentre = Field(fields, 8);
    report.MagnitudeTenths = Tenths(Field(fields, 11));
    report.MaxIntensity = Field(fields, 14);
    report.WarnedAreas = Field(fields, 18).size() / 3;
    return report;
}

} // namespace

std::optional<TQuakeReport> ReadQuakeReport(const std::string& line) {
    std::optional<TQuakeReport> report = ReadReportFields(line);
    if (report)
        report->Facts = ReadReportFacts(line);
    return report;
}

} // namespace tobrel
