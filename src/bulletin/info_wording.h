#pragma once

#include <string>
#include <vector>

#include "common/date_time.h"

namespace tobrel {

// How the earthquake and tsunami information lists word their values.

// "hh:nn:ss"; empty for no time (0).
std::string ClockTime(TDateTime value);
// "hh:nn": the origin time as the information gives it, to the minute (its
// seconds are always 00 and stand for nothing); empty for no time (0).
std::string MinuteTime(TDateTime value);
// "1日16時10分頃": the day of the month and the time of a quake; empty for no time.
std::string OriginWords(TDateTime value);
// A magnitude as a record writes it: "7.6" as it is, "8+" as "8を超える";
// anything else (nothing, not a number) gives unknown.
std::string MagnitudeWords(const std::string& magnitude, const std::string& unknown);
// A depth in km as a record writes it: "10km", 0 as "ごく浅い", 700 and more as
// "700km以上"; anything else gives unknown.
std::string DepthWords(const std::string& depth, const std::string& unknown);
// A tsunami's expected first arrival: a time stamp as "16時30分" (with the
// day, "2日0時10分", when it is not the day of report), ただちに as
// "ただちに来襲", 到達中 as "到達中と推測", 到達 as "第1波到達"; other text as it is.
std::string ArrivalWords(const std::string& arrival, TDateTime reportTime);
// An observed time to the minute, "14:58", with the day before it ("12日
// 03:10") when it is not the day of report; empty for no time (0).
std::string ObservedTime(TDateTime value, TDateTime reportTime);
// The parts that are not empty, joined by separator.
std::string JoinNonEmpty(const std::vector<std::string>& parts, const std::string& separator);

} // namespace tobrel
