/*
 * Reads one bulletin line into a TRecord. The type number decides whether the line is read at all;
 * if it is, the line is split into fields. The head that every record carries is then filled
 * either from the warning fields (early warnings and strong-motion records) or from the typed
 * information record that ReadInformation stores in record.Info. Field takes one-based positions
 * and returns an empty string out of range, so the head readers need no bounds checks.
 * ReadSharedRecord wraps the result in a shared const pointer, or gives null.
 */
#include "bulletin/record.h"

#include <charconv>
#include <cmath>

#include "common/comma_fields.h"

namespace tobrel {

namespace {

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

// The marks, the kind and the id, alike in every information record.
template <typename TInfo> void TakeInfoHead(TRecordHead& head, const TInfo& info) {
    // The Real case and any status the switch does not name map to rcReal.
    head.Class = InfoClass(info.Status);
    head.Cancellation = info.InfoType == TInfoType::Cancellation;
    head.Correction = info.InfoType == TInfoType::Correction;
    // A record type without a Kind member, such as TLongPeriodRecord, leaves InfoKind untouched.
    if constexpr (requires { info.Kind; })
        head.InfoKind = info.Kind;
    head.Id = info.EventId;
}

void ReadWarningHead(TRecord& record) {
    TRecordHead& head = record.Head;
    head.Id = record.Field(2);
    // A warning counts as a report only when its id in field 2 is present.
    head.Report = !head.Id.empty();
    head.Number = record.Field(3);
    if (record.Kind == TRecordKind::rkStrongMotion) {
        // Field 4 is read as tenths, so "5.3" gives 53. The early return leaves the warning marks
        // and area forecasts unread.
        head.IntensityTenths = DecimalTenths(record.Field(4));
        return;
    }
    const TEewMarks marks = record.EewMarks();
    head.Class = marks.Class;
    head.Cancellation = marks.Cancellation;
    // Any field 4 other than "0", empty included, marks the warning final.
    head.Final = record.Field(4) != "0";
    head.MaxIntensity = record.Field(14);
    record.AreaForecasts = AreaForecastsOfLine(record.Fields, &record.AreaForecastProblems);
}

void ReadInformation(TRecord& record) {
    const std::vector<std::string>& fields = record.Fields;
    TRecordHead& head = record.Head;
    // An information line counts as a report only when it has more than one field.
    head.Report = fields.size() > 1;
    switch (record.Kind) {
    case TRecordKind::rkQuakeInfo: {
        const TQuakeInfoRecord& info =
            record.Info.emplace<TQuakeInfoRecord>(ReadQuakeInfoRecord(fields));
        TakeInfoHead(head, info);
        head.Number = info.Serial;
        // Quake information takes its report time from field 7, and tsunami information from field
        // 6.
        head.ReportTime = record.Field(7);
        head.MaxIntensity = record.Field(14);
        return;
    }
    case TRecordKind::rkTsunamiInfo:
        TakeInfoHead(head, record.Info.emplace<TTsunamiInfoRecord>(ReadTsunamiInfoRecord(fields)));
        head.ReportTime = record.Field(6);
        return;
    case TRecordKind::rkTsunamiObs:
        TakeInfoHead(head, record.Info.emplace<TTsunamiObsRecord>(ReadTsunamiObsRecord(fields)));
        break;
    case TRecordKind::rkLongPeriod:
        TakeInfoHead(head, record.Info.emplace<TLongPeriodRecord>(ReadLongPeriodRecord(fields)));
        break;
    case TRecordKind::rkNankai:
        TakeInfoHead(head, record.Info.emplace<TNankaiRecord>(ReadNankaiRecord(fields)));
        break;
    default:
        return;
    }
    // Types 71, 61 and 8 share their first seven fields.
    head.Number = record.Field(6);
    head.ReportTime = record.Field(7);
}

} // namespace

const std::string& TRecord::Field(std::size_t n) const {
    static const std::string none;
    // n = 0 and any n past the end both give the empty string.
    return n >= 1 && n <= Fields.size() ? Fields[n - 1] : none;
}

std::optional<TRecord> ReadRecord(std::string line) {
    const std::optional<int> type = RecordTypeNumber(line);
    // A line without a type number yields nothing, and no field is read.
    if (!type)
        return std::nullopt;
    TRecord record;
    record.Kind = RecordKindOf(line);
    record.Type = *type;
    record.Fields = SplitCommaFields(line);
    // The line is moved in only after its kind, type and fields have been read from it.
    record.Line = std::move(line);
    if (record.Kind == TRecordKind::rkEew || record.Kind == TRecordKind::rkStrongMotion)
        ReadWarningHead(record);
    else
        ReadInformation(record);
    return record;
}

TRecordRef ReadSharedRecord(std::string line) {
    std::optional<TRecord> record = ReadRecord(std::move(line));
    return record ? std::make_shared<const TRecord>(std::move(*record)) : nullptr;
}

std::optional<int> DecimalTenths(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a number. Values above 1e6 in size are rejected, so lround(value *
    // 10) stays within int.
    if (error != std::errc() || rest != end || !std::isfinite(value) || std::fabs(value) > 1e6)
        return std::nullopt;
    return static_cast<int>(std::lround(value * 10));
}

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

} // namespace tobrel
