#pragma once

#include <string>
#include <vector>

#include "jma/later_report.h"

namespace tobrel {

// The record lines of what JMA tells once the warnings are out, written like
// those of types 6 and 7 (info_record_line.h): type 71 (tsunami
// observations, 15 fields), type 61 (long-period ground motion, 17 fields)
// and type 8 (the Nankai Trough, 11 fields). Two-digit types start with 6 or
// 7, so a Tobrel that knows only the older types drops them unread. A
// cancellation fills fields 1 to 7 only. pictureNumber (digits only) goes
// into the last field of types 61 and 71.

std::string MakeTsunamiObservationLine(const TTsunamiObservation& info,
                                       const std::string& pictureNumber = {});
std::string MakeLongPeriodLine(const TLongPeriodInfo& info, const std::string& pictureNumber = {});
std::string MakeNankaiLine(const TNankaiInfo& info);

// Field 9 of type 71: "name;area;first;initial;maxTime;max;rising;mark" for
// each station, joined by "/".
std::string TsunamiStationsField(const std::vector<TTsunamiStation>& stations);

// Field 16 of type 61: the areas grouped by class, strongest first: "4:220/3:221222".
std::string LongPeriodGroupsField(const std::vector<TAreaLongPeriod>& areas);

} // namespace tobrel
