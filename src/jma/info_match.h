#pragma once

#include <optional>
#include <string>

#include "jma/feed_report.h"

namespace tobrel {

// What ties a copy of JMA's information from a source without event ids
// (P2P地震情報) to the same telegram from another source: the record type
// (6 or 7), the kind of earthquake information (type 6), the report time and
// the origin time to the minute (12 digits, empty when the copy has none).
struct TInfoMatch {
    int Type = 0;
    int Kind = 0; // TQuakeInfo::TKind for type 6; 0 for type 7
    std::string ReportTime;
    std::string OriginMinute;
};

// The match of earthquake or tsunami information; nothing for any other
// event, or for information without a report time.
std::optional<TInfoMatch> InfoMatchOf(const TFeedEvent& event);

// The same report: same type and kind, same report time, and the same
// origin minute where both know it.
bool SameInformation(const TInfoMatch& a, const TInfoMatch& b);

// The copy joins the quake's event (and so its reply chain) once its match
// is found.
void TakeEventId(TFeedEvent& event, const std::string& eventId);

} // namespace tobrel
