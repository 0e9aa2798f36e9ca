#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tobrel {

// What the posting policy reads from a record line: which quake it belongs
// to, which report it is, and the values whose change makes it worth posting.
struct TQuakeReport {
    bool StrongMotion = false;
    std::string Quake;  // EEW: the earthquake identifier; strong motion: the detection time
    std::string Number; // the report number as written
    int Kind = 0;       // EEW kind: 0 normal, 1 drill, 2 test, 3 cancellation, 4 other
    bool Final = false; // EEW: the final report
    std::string Epicentre;
    std::optional<int> MagnitudeTenths;
    std::string MaxIntensity;           // EEW maximum estimated intensity, as written
    std::size_t WarnedAreas = 0;        // EEW: number of areas under warning
    std::optional<int> IntensityTenths; // strong motion: the estimated intensity

    bool Cancellation() const { return !StrongMotion && Kind == 3; }
    // What the posting policy remembers the quake by: the record type and the
    // quake, so an EEW and a strong-motion detection of the same second stay
    // apart.
    std::string Key() const { return (StrongMotion ? "5:" : "0:") + Quake; }
    // "第4報 20140413181612": the report and the quake, for log lines.
    std::string Label() const;
};

// The report of an EEW record (types 0 to 4) or a strong-motion record (5);
// nothing for any other line or one without a quake.
std::optional<TQuakeReport> ReadQuakeReport(const std::string& line);

} // namespace tobrel
