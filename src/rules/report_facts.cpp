/*
 * Turns a parsed record into the facts that account rules are checked against. These are its post
 * kind, its cancellation and correction marks, its highest intensity rank, its magnitude in
 * tenths, and the areas or prefectures it touches. ReadReportFacts picks one reader per record
 * kind. Early warnings and strong-motion records are read from raw fields by position; the other
 * kinds are read from their typed records. Prefectures come from the place tables, either through
 * the tsunami area table or through the strong-motion region list.
 */
#include "rules/report_facts.h"

#include <algorithm>
#include <cmath>

#include "bulletin/eew_forecasts.h"
#include "bulletin/eew_marks.h"
#include "bulletin/kmm_list.h"
#include "bulletin/number_text.h"
#include "rules/places.h"
#include "rules/rule_text.h"

namespace tobrel {

namespace {

// Fields are numbered from 1. Number 0, or one past the end, yields a reference to a static empty
// string.
const std::string& Field(const std::vector<std::string>& fields, std::size_t n) {
    static const std::string none;
    return n >= 1 && n <= fields.size() ? fields[n - 1] : none;
}

// Accepts 0 to 100 and rounds to tenths: "7.3" gives 73. Text that is not a number, or is out of
// range, gives nothing.
std::optional<int> Tenths(const std::string& text) {
    double value = 0;
    if (!TryStrToFloat(text, value) || value < 0 || value > 100)
        return std::nullopt;
    return static_cast<int>(std::lround(value * 10));
}

// "8+" is stored as 80 with a flag marking it as 8 or more. Any other text that fails to read
// clears MagnitudeTenths.
void ReadMagnitude(const std::string& text, TReportFacts& facts) {
    if (text == "8+") {
        facts.MagnitudeAbove8 = true;
        facts.MagnitudeTenths = 80;
        return;
    }
    facts.MagnitudeTenths = Tenths(text);
}

// The early warning's maximum: "4", "5弱", "6強程度以上" (its lower bound),
// "不明" (nothing).
std::optional<int> ForecastMaximum(std::string text) {
    static const std::string AtLeast = "程度以上";
    if (text.ends_with(AtLeast))
        text.erase(text.size() - AtLeast.size());
    return ReadRuleIntensity(text);
}

// Field 18 lists the areas under warning. Its being empty alone decides between forecast and
// warning, and this happens before the cancellation check, so a cancelled warning still counts as
// a warning.
TReportFacts EewFacts(const TRecord& record) {
    const std::vector<std::string>& fields = record.Fields;
    TReportFacts facts;
    const TEewMarks marks = ReadEewMarks(fields);
    const std::string& warned = Field(fields, 18);
    facts.Kind = warned.empty() ? TPostKind::pkForecast : TPostKind::pkWarning;
    if (marks.Cancellation) {
        facts.Cancellation = true;
        return facts;
    }
    facts.MaxIntensity = ForecastMaximum(Field(fields, 14));
    ReadMagnitude(Field(fields, 11), facts);
    // AreaForecasts is set whenever the record carries a forecast list, even an empty one.
    if (const auto& forecasts = record.AreaForecasts) {
        facts.AreaForecasts = true;
        for (const TAreaForecastEntry& forecast : *forecasts)
            facts.Areas.push_back({forecast.Code, forecast.Rank, forecast.OrMore});
    }
    // Codes are read in groups of three characters: "350351" gives 350 and 351. A trailing partial
    // group is ignored, and a group with a non-digit is skipped.
    for (std::size_t i = 0; i + 3 <= warned.size(); i += 3) {
        const std::string code = warned.substr(i, 3);
        if (code.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int number = std::stoi(code);
        // An area under warning that names no forecast still touches.
        const bool forecast =
            std::any_of(facts.Areas.begin(), facts.Areas.end(),
                        [&](const TAreaReach& area) { return area.Code == number; });
        if (!forecast)
            facts.Areas.push_back({number, std::nullopt});
    }
    return facts;
}

// The prefecture of a strong-motion detection's region: the region table
// names the prefectures, the four parts of Hokkaido (codes 1x) and 相模湾
// (91), off Kanagawa.
std::string DetectionPrefecture(const std::string& code) {
    // The region list is built once. A region whose name is a prefecture is that prefecture. A
    // two-digit code starting with '1' and having a listed name is Hokkaido's, 91 is Kanagawa's,
    // and any other region yields empty, which AddPrefecture ignores.
    static const TFieldList regions = MakePrefList();
    const std::string name = regions.Value(code);
    if (IsPrefecture(name))
        return name;
    if (code.size() == 2 && code[0] == '1' && !name.empty())
        return "北海道";
    return code == "91" ? "神奈川県" : std::string();
}

// Keeps first-seen order and skips empty names and repeats, using a linear scan.
void AddPrefecture(std::vector<std::string>& prefectures, const std::string& name) {
    if (name.empty())
        return;
    for (const std::string& known : prefectures)
        if (known == name)
            return;
    prefectures.push_back(name);
}

// Field 4 is the instrumental intensity; if it is not a number, MaxIntensity stays unset. Field 6
// packs the detections: for "130120", region "13" comes from characters 0–1 and is followed by
// four characters of gal.
TReportFacts StrongMotionFacts(const std::vector<std::string>& fields) {
    TReportFacts facts;
    facts.Kind = TPostKind::pkStrongMotion;
    double instrumental = 0;
    if (TryStrToFloat(Field(fields, 4), instrumental))
        facts.MaxIntensity = IntensityRankOf(instrumental);
    const std::string& detections = Field(fields, 6);
    // Groups of six characters: the region's two digits, then four of gal.
    for (std::size_t i = 0; i + 6 <= detections.size(); i += 6)
        AddPrefecture(facts.Prefectures, DetectionPrefecture(detections.substr(i, 2)));
    return facts;
}

// The kind and the marks of information, alike in every record.
template <typename TRecord>
TReportFacts InfoFacts(TPostKind kind, const TRecord& record) {
    TReportFacts facts;
    facts.Kind = kind;
    facts.Cancellation = record.InfoType == TInfoType::Cancellation;
    facts.Correction = record.InfoType == TInfoType::Correction;
    return facts;
}

// The prefectures whose coasts the tsunami forecast areas lie on.
void AddTsunamiAreas(TReportFacts& facts, const std::vector<std::string>& areas) {
    for (const std::string& area : areas)
        for (const std::string& prefecture : PrefecturesOfTsunamiArea(area))
            AddPrefecture(facts.Prefectures, prefecture);
}

// A cancellation carries only the kind and the marks. Otherwise the record's maximum is raised by
// any group ranked higher than it.
TReportFacts QuakeInfoFacts(const TQuakeInfoRecord& record) {
    TReportFacts facts = InfoFacts(TPostKind::pkQuakeInfo, record);
    if (facts.Cancellation)
        return facts;
    facts.MaxIntensity = record.MaxIntensity;
    ReadMagnitude(record.Magnitude, facts);
    for (const TIntensityGroup& group : record.Intensities) {
        // Not yet reported, but 5弱 or more.
        const std::optional<int> rank =
            group.Class == "!5-" ? ReadRuleIntensity("5-") : ReadRuleIntensity(group.Class);
        for (const int code : group.Codes)
            facts.Areas.push_back({code, rank});
        if (rank && (!facts.MaxIntensity || *rank > *facts.MaxIntensity))
            facts.MaxIntensity = rank;
    }
    return facts;
}

// There is no early return on cancellation here, so the magnitude and prefectures are still read.
// Areas and MaxIntensity stay empty.
TReportFacts TsunamiInfoFacts(const TTsunamiInfoRecord& record) {
    TReportFacts facts = InfoFacts(TPostKind::pkTsunamiInfo, record);
    ReadMagnitude(record.Magnitude, facts);
    std::vector<std::string> areas;
    for (const auto& grade : record.Areas)
        for (const TTsunamiRecordArea& area : grade)
            areas.push_back(area.Name);
    AddTsunamiAreas(facts, areas);
    return facts;
}

// The prefectures of the forecast areas the stations, the coast's estimates
// and the tide stations belong to.
TReportFacts TsunamiObsFacts(const TTsunamiObsRecord& record) {
    // Stations, coast estimates and tide stations all feed the same prefecture list, each
    // prefecture once.
    TReportFacts facts = InfoFacts(TPostKind::pkTsunamiObs, record);
    ReadMagnitude(record.Magnitude, facts);
    std::vector<std::string> areas;
    for (const TTsunamiStationRecord& station : record.Stations)
        areas.push_back(station.Area);
    for (const TTsunamiEstimateRecord& estimate : record.Estimates)
        areas.push_back(estimate.Area);
    for (const TTideStationRecord& station : record.TideStations)
        areas.push_back(station.Area);
    AddTsunamiAreas(facts, areas);
    return facts;
}

// The areas with a long-period class count as the areas it touches; the
// intensity and the magnitude are those of its quake.
TReportFacts LongPeriodFacts(const TLongPeriodRecord& record) {
    // The areas get no rank of their own, only codes.
    TReportFacts facts = InfoFacts(TPostKind::pkLongPeriod, record);
    if (facts.Cancellation)
        return facts;
    facts.MaxIntensity = record.MaxIntensity;
    ReadMagnitude(record.Magnitude, facts);
    for (const TLongPeriodGroup& group : record.Groups)
        for (const int code : group.Codes)
            facts.Areas.push_back({code, std::nullopt});
    return facts;
}

// Only the kind and the marks: no intensity, magnitude or places.
TReportFacts NankaiFacts(const TNankaiRecord& record) {
    TReportFacts facts = InfoFacts(TPostKind::pkNankai, record);
    return facts;
}

} // namespace

// Maps an instrumental intensity to the class rank that rules use, from 1 (intensity 1) to 9 (7).
// Anything below 0.5 (intensity 0) gives nothing.
std::optional<int> IntensityRankOf(double instrumental) {
    // The lower bounds of 1 to 7 in tenths: 0.5, 1.5, 2.5, 3.5, 4.5, 5.0,
    // 5.5, 6.0, 6.5.
    static constexpr int bounds[] = {5, 15, 25, 35, 45, 50, 55, 60, 65};
    // The value is cut to tenths. The 1e-9 keeps a value like 4.5, stored just under 45 tenths,
    // from dropping to 44. Example: 5.04 gives 50, which reaches bounds[5] = 50, so the rank is 6
    // (5弱).
    const long tenths = std::lround(std::floor(instrumental * 10 + 1e-9));
    std::optional<int> rank;
    for (int i = 0; i < 9; ++i)
        if (tenths >= bounds[i])
            rank = i + 1;
    return rank;
}

// Each typed record is dereferenced without a check, so a record of a given kind must carry that
// kind's record. rkNone gives nothing.
std::optional<TReportFacts> ReadReportFacts(const TRecord& record) {
    switch (record.Kind) {
    case TRecordKind::rkEew:
        return EewFacts(record);
    case TRecordKind::rkStrongMotion:
        return StrongMotionFacts(record.Fields);
    case TRecordKind::rkQuakeInfo:
        return QuakeInfoFacts(*record.QuakeInfo());
    case TRecordKind::rkTsunamiInfo:
        return TsunamiInfoFacts(*record.TsunamiInfo());
    case TRecordKind::rkTsunamiObs:
        return TsunamiObsFacts(*record.TsunamiObs());
    case TRecordKind::rkLongPeriod:
        return LongPeriodFacts(*record.LongPeriod());
    case TRecordKind::rkNankai:
        return NankaiFacts(*record.Nankai());
    case TRecordKind::rkNone:
        break;
    }
    return std::nullopt;
}

} // namespace tobrel
