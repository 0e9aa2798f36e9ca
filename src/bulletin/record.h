#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bulletin/eew_forecasts.h"
#include "bulletin/eew_marks.h"
#include "bulletin/info_records.h"
#include "bulletin/later_records.h"
#include "bulletin/record_kind.h"

namespace tobrel {

// What every kind of record says of the report it is, read alike for all of
// them: enough to tell which quake and which report, and how it stands.
struct TRecordHead {
    // It tells of a report: an early warning or a strong-motion detection
    // names its quake (field 2), information has a field past its type.
    bool Report = false;
    TReportClass Class = TReportClass::rcReal;
    bool Cancellation = false;
    bool Correction = false; // information: 訂正
    // Early warning: the earthquake identifier; strong motion: the
    // detection time; information: the event id (empty when it has none).
    std::string Id;
    // The report number as written; information: its serial number (none
    // for tsunami information).
    std::string Number;
    bool Final = false;     // early warning: the final report
    int InfoKind = 0;       // information: its kind (field 2); 0 unknown or none
    std::string ReportTime; // information: as written
    // The early warning's forecast maximum or the earthquake information's
    // observed maximum, as written (field 14).
    std::string MaxIntensity;
    std::optional<int> IntensityTenths; // strong motion: the estimated intensity
};

// A record line read once: the line as it came, its kind and type (by the
// whole first field), its fields, its head and, for information, its
// fields read by the record of its kind.
struct TRecord {
    std::string Line;
    TRecordKind Kind = TRecordKind::rkNone;
    int Type = 0;
    std::vector<std::string> Fields;
    TRecordHead Head;
    std::variant<std::monostate, TQuakeInfoRecord, TTsunamiInfoRecord, TTsunamiObsRecord,
                 TLongPeriodRecord, TNankaiRecord>
        Info;
    // An early warning's areas' forecasts (field 23); nothing when the line
    // carries no such field. What of it could not be read is left out, each
    // said in AreaForecastProblems.
    std::optional<std::vector<TAreaForecastEntry>> AreaForecasts;
    std::vector<std::string> AreaForecastProblems;

    // Field n (1-based); empty beyond the last.
    const std::string& Field(std::size_t n) const;
    // The early warning's marks (field 1 and whether values follow field 7).
    TEewMarks EewMarks() const { return ReadEewMarks(Fields); }
    // The information of its kind; null for any other kind.
    const TQuakeInfoRecord* QuakeInfo() const { return std::get_if<TQuakeInfoRecord>(&Info); }
    const TTsunamiInfoRecord* TsunamiInfo() const { return std::get_if<TTsunamiInfoRecord>(&Info); }
    const TTsunamiObsRecord* TsunamiObs() const { return std::get_if<TTsunamiObsRecord>(&Info); }
    const TLongPeriodRecord* LongPeriod() const { return std::get_if<TLongPeriodRecord>(&Info); }
    const TNankaiRecord* Nankai() const { return std::get_if<TNankaiRecord>(&Info); }
};

// A record as the intake hands it on, shared by the bulletin composed from it
// and every post of that bulletin.
using TRecordRef = std::shared_ptr<const TRecord>;

// The record of a line; nothing for a line of no known type. Never throws
// for a line of a known type, whatever its fields hold.
std::optional<TRecord> ReadRecord(std::string line);
// The same, shared; null for a line of no known type.
TRecordRef ReadSharedRecord(std::string line);

// A decimal in tenths, rounded half away from zero; nothing for anything else.
std::optional<int> DecimalTenths(const std::string& text);

// A report class by name: "real", "drill" or "test" (in quake keys and the
// webhook's body).
const char* ClassName(TReportClass reportClass);

} // namespace tobrel
