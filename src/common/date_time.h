#pragma once

#include <functional>
#include <string>

namespace tobrel {

// A wall-clock date and time as days since 30 December 1899, the time of day
// as the fraction. 0 stands for "no time" and formats as 00:00:00. JMA's
// times and the record lines' are Japan's; the logs' are the machine's.
using TDateTime = double;

// Where "now" comes from; tests place it where they like.
using TClock = std::function<TDateTime()>;

// The machine's local time: the logs' stamps and the local calendar day.
TDateTime SystemNow();
TClock SystemClock();
// The time in Japan (UTC+9; Japan keeps no summer time), whatever zone the
// machine is set to: what is shown beside JMA's times or compared with them.
TDateTime JapanNow();
TClock JapanClock();
// The time in Japan at a moment given in milliseconds since 1970 (UTC).
TDateTime JapanTime(long long unixMs);

bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second);
// The caller checks the parts with IsValidDateTime first.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond = 0);

struct TDateTimeParts {
    int year, month, day, hour, minute, second, millisecond;
};
TDateTimeParts DecodeDateTime(TDateTime value);

// "hh:nn:ss", 24-hour clock, leading zeros.
std::string FormatTime(TDateTime value);
// "yyyy/mm/dd hh:nn:ss".
std::string FormatDateTime(TDateTime value);

// Whole seconds from a to b (b - a), rounded to the nearest second.
long long SecondsBetween(TDateTime a, TDateTime b);

} // namespace tobrel
