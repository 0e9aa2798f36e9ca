#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jma/feed_report.h"
#include "jma/site_estimate.h"

namespace tobrel {

// The EEW record line (23 comma-separated fields) for a report, as the
// sibling writes it into the block. receivedTime is the feed's clock as JST
// in 14 digits; site is the user's place when the settings give one. A
// cancellation fills kind, id, serial and the times only. An assumed
// hypocentre (a PLUM-only report) leaves magnitude and depth empty: the
// source's 1.0 and 10 km stand for nothing. Texts from the source lose
// commas and control characters, so the line keeps its fields.
// pictureNumber, the number of the report's picture (digits only), goes into
// field 20; anything else leaves the field empty. Field 21 stays empty; 22 is
// the largest long-period ground motion class forecast, 23 the areas'
// forecasts (area_forecast.h), JMA's and the feed's own.
std::string MakeRecordLine(const TFeedReport& report, const std::string& receivedTime,
                           const std::optional<TSite>& site,
                           const std::string& pictureNumber = {});

// Field 17 from JMA's epicentre-accuracy digit: the record's own method
// codes (0 grid search, high; 1 territory, middle; 4 level, low). 1 (P or S
// level exceeded, one station, or an assumed hypocentre) is 4; 2 (two
// stations) and 5 are 1; 3, 4 (three stations or more), 6, 7 and 8 (EPOS)
// are 0; anything else is empty.
std::string AccuracyMethodCode(std::string_view jmaDigit);

// Field 18: every area code as sent, or empty when the text is not all digits.
std::string WarnedAreaField(const std::string& codes);

// "37.30N 141.20E": two decimals, S or W for negative values.
std::string FormatLatLon(double latitude, double longitude);

} // namespace tobrel
