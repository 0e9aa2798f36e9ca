#include "posting/quake_report.h"

#include <charconv>
#include <cmath>
#include <vector>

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

const char* ClassMark(TReportClass reportClass) {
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

} // namespace

std::string QuakeKey(TQuakeFamily family, TReportClass reportClass, const std::string& id) {
    if (family == TQuakeFamily::qfStrongMotion)
        return "kmm:" + id;
    return std::string("eq:") + ClassMark(reportClass) + ":" + id;
}

std::optional<long> TQuakeReport::NumberValue() const {
    long value = 0;
    const char* end = Number.data() + Number.size();
    const auto [rest, error] = std::from_chars(Number.data(), end, value);
    if (Number.empty() || error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

std::string TQuakeReport::Label() const {
    return "第" + Number + "報 " + Quake;
}

std::optional<TQuakeReport> ReadQuakeReport(const std::string& line) {
    if (line.empty() || line[0] < '0' || line[0] > '5')
        return std::nullopt;
    const std::vector<std::string> fields = SplitCommaFields(line);
    TQuakeReport report;
    report.StrongMotion = line[0] == '5';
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

} // namespace tobrel
