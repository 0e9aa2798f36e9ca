#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "jma/feed_report.h"

namespace tobrel {

// JMA's earthquake information as a DM-D.S.S JSON document (schema
// earthquake-information): 震度速報 (VXSE51), 震源に関する情報 (VXSE52) and
// 震源・震度に関する情報 (VXSE53, also 遠地地震に関する情報). Gives
// feQuakeInfo; feIgnored for the schema's other telegrams; feFailure for a
// document that cannot be one. Never throws.
TFeedEvent ReadEarthquakeInformation(std::string_view document);

// JMA's tsunami warnings, advisories and forecasts (VTSE41) as a DM-D.S.S
// JSON document (schema tsunami-information). Gives feTsunamiInfo; feIgnored
// for the schema's other telegrams (tsunami observations). Never throws.
TFeedEvent ReadTsunamiInformation(std::string_view document);

// JMA's intensity class as the information writes it ("1" .. "4", "5-",
// "5+", "6-", "6+", "7"); empty for anything else, "0" among them.
std::string IntensityClass(std::string_view text);

// What the readers of JMA's other documents share with these.
// An earthquake component: origin time, hypocentre, depth and magnitude.
TInfoHypocentre InformationHypocentre(const nlohmann::json& earthquake);
// The highest grade in force among tsunami forecasts (body.tsunami.forecasts),
// as TTsunamiInfo::TKind (ttMajorWarning to ttForecast); 0 when none is.
int HighestTsunamiGrade(const nlohmann::json& forecasts);

// What a forecast area's first wave is said to do (firstHeight.condition) in
// the record's words: ただちに, 到達中 or 到達; empty for any other condition.
std::string FirstWaveWords(const std::string& condition);

} // namespace tobrel
