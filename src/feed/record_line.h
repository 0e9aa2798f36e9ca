#pragma once

#include <optional>
#include <string>

#include "feed/feed_report.h"
#include "feed/site_estimate.h"

namespace tobrel {

// The EEW record line (21 comma-separated fields) for a report, as the
// sibling writes it into the block. receivedTime is the feed's clock as JST
// in 14 digits; site is the user's place when the settings give one. A
// cancellation fills kind, id, serial and the times only. Texts from the
// source lose commas and control characters, so the line keeps its fields.
std::string MakeRecordLine(const TFeedReport& report, const std::string& receivedTime,
                           const std::optional<TSite>& site);

// "37.30N 141.20E": two decimals, S or W for negative values.
std::string FormatLatLon(double latitude, double longitude);

} // namespace tobrel
