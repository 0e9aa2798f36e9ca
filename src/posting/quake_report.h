#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "bulletin/record.h"
#include "rules/report_facts.h"

namespace tobrel {

// The two kinds of quake memory. Early warnings (record types 0 to 4) belong
// to the earthquake under its event id, as the earthquake and tsunami
// information (types 6 and 7) about the same event does; a strong-motion
// detection (type 5) is a quake of its own, named by its detection time.
enum class TQuakeFamily { qfEarthquake, qfStrongMotion };

// Which records a report of an earthquake came from: they share the quake's
// memory and chain, but each compares only with its own kind. Tsunami
// observations (type 71), long-period ground motion (61) and the Nankai
// Trough (8) are never compared: each of their reports is news.
enum class TReportSource {
    rsWarning,
    rsQuakeInfo,
    rsTsunamiInfo,
    rsTsunamiObs,
    rsLongPeriod,
    rsNankai
};

// What the posting policy remembers a quake by: its family, its class and its
// id. Reports of one event id share a memory, a reply chain and superseding
// only when they are of the same class, so a drill or a test never touches
// the real quake's posts; a strong-motion detection never shares with an
// early warning of the same second.
std::string QuakeKey(TQuakeFamily family, TReportClass reportClass, const std::string& id);
// How the name of a quake of information without an event id starts, for
// reports of that part (TQuakeReport::Part) and number: "(quake:3:2@".
std::string UnnamedQuake(const std::string& part, const std::string& number);

// What the posting policy reads from a record: which quake it belongs
// to, which report it is, and the values whose change makes it worth posting.
struct TQuakeReport {
    TQuakeFamily Family = TQuakeFamily::qfEarthquake;
    TReportSource Source = TReportSource::rsWarning;
    bool StrongMotion = false;
    TReportClass Class = TReportClass::rcReal;
    bool Cancelled = false; // cancels the quake's warning or information (of its class)
    bool Corrected = false; // information: a correction (訂正)
    std::string Quake;      // EEW: the earthquake identifier; strong motion: the detection time
    std::string Number;     // the report number as written; information: its serial number
    bool Final = false;     // EEW: the final report
    std::string Epicentre;
    std::optional<int> MagnitudeTenths;
    std::string MaxIntensity;           // EEW maximum estimated intensity, as written
    std::size_t WarnedAreas = 0;        // EEW: number of areas under warning
    std::optional<int> IntensityTenths; // strong motion: the estimated intensity
    // Information: its kind (record field 2), report time, and the areas of
    // a tsunami record as written.
    int InfoKind = 0;
    std::string ReportTime;
    std::string TsunamiAreas;
    // Earthquake information without a serial: its fields but the report
    // time and the picture, which tell it from the quake's other information
    // in place of the report time.
    std::string Content;
    // The send rules post it only where the quake's earlier information of
    // its kind was posted (a correction or a cancellation).
    bool OnlyIfOriginalPosted = false;
    // Information without an event id: Quake is made of what the report
    // says, and a correction or a cancellation looks for its original among
    // the quakes remembered (TPostingPolicy::FindQuake).
    bool Unnamed = false;
    // What the rules of each account look at (rule_check.h).
    std::optional<TReportFacts> Facts;

    bool Cancellation() const { return Cancelled; }
    bool Information() const { return Source != TReportSource::rsWarning; }
    // A tsunami warning, advisory or lifting (or its correction or
    // cancellation): never held back by the daily limit or "変化のあった報だけ".
    bool TsunamiWarning() const {
        return Source == TReportSource::rsTsunamiInfo && InfoKind != 4;
    }
    // A tsunami warning (above) or the Nankai Trough information: rare, and
    // what people must read, it is never held back by the daily limit or
    // "変化のあった報だけ".
    bool Urgent() const { return TsunamiWarning() || Source == TReportSource::rsNankai; }
    // An earlier report of the quake still waiting may give way to this one:
    // a later early warning (also a cancellation), or later earthquake
    // information that is not a cancellation. Later goes by the report
    // number, and for information of another kind or without a number by
    // the report time, never by arrival. A tsunami report never gives way,
    // nor does a cancellation, a correction or a final warning.
    bool Supersedes(const TQuakeReport& earlier) const;
    // Which of its quake's reports it is among: the early warnings (or the
    // strong-motion detections) "warning", one kind of earthquake
    // information "quake:3", the tsunami information "tsunami". A
    // correction or a cancellation follows the reports of its own part, and
    // report numbers count within a part.
    std::string Part() const;
    std::string Key() const { return QuakeKey(Family, Class, Quake); }
    // The report number as a number; nothing when it is not one.
    std::optional<long> NumberValue() const;
    // What tells this report from the other reports of its quake: two lines
    // with the same key and the same identity are the same report.
    std::string Identity() const;
    // "第4報 20140413181612", "震度速報 20240101161010": the report and the
    // quake, for log lines.
    std::string Label() const;
};

// The report of a record (its head, and the values its kind is compared
// by); nothing for a record that tells of no report (an EEW or strong-motion
// line without a quake, information without a field past its type). Information without
// an event id is a quake of its own, named by what it says without its mark
// of issue, correction or cancellation.
std::optional<TQuakeReport> ReadQuakeReport(const TRecord& record);

} // namespace tobrel
