#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "bulletin/eew_marks.h"

namespace tobrel {

// The two kinds of quake memory. Early warnings (record types 0 to 4) belong
// to the earthquake under its event id, as the earthquake and tsunami
// information about the same event will; a strong-motion detection (type 5)
// is a quake of its own, named by its detection time.
enum class TQuakeFamily { qfEarthquake, qfStrongMotion };

// What the posting policy remembers a quake by: its family, its class and its
// id. Reports of one event id share a memory, a reply chain and superseding
// only when they are of the same class, so a drill or a test never touches
// the real quake's posts; a strong-motion detection never shares with an
// early warning of the same second.
std::string QuakeKey(TQuakeFamily family, TReportClass reportClass, const std::string& id);

// What the posting policy reads from a record line: which quake it belongs
// to, which report it is, and the values whose change makes it worth posting.
struct TQuakeReport {
    TQuakeFamily Family = TQuakeFamily::qfEarthquake;
    bool StrongMotion = false;
    TReportClass Class = TReportClass::rcReal;
    bool Cancelled = false; // cancels the quake's warning (of its class)
    std::string Quake;      // EEW: the earthquake identifier; strong motion: the detection time
    std::string Number;     // the report number as written
    bool Final = false;     // EEW: the final report
    std::string Epicentre;
    std::optional<int> MagnitudeTenths;
    std::string MaxIntensity;           // EEW maximum estimated intensity, as written
    std::size_t WarnedAreas = 0;        // EEW: number of areas under warning
    std::optional<int> IntensityTenths; // strong motion: the estimated intensity

    bool Cancellation() const { return Cancelled; }
    std::string Key() const { return QuakeKey(Family, Class, Quake); }
    // The report number as a number; nothing when it is not one.
    std::optional<long> NumberValue() const;
    // What tells this report from the other reports of its quake: two lines
    // with the same key and the same identity are the same report.
    std::string Identity() const { return (Cancelled ? "cancel:" : "report:") + Number; }
    // "第4報 20140413181612": the report and the quake, for log lines.
    std::string Label() const;
};

// The report of an EEW record (types 0 to 4) or a strong-motion record (5);
// nothing for any other line or one without a quake.
std::optional<TQuakeReport> ReadQuakeReport(const std::string& line);

} // namespace tobrel
