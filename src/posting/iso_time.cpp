/*
 * Parses a fixed "YYYY-MM-DDThh:mm:ss[.fraction](Z|±hh:mm)" layout into UTC milliseconds. A small
 * digit reader checks each field's place and range. timegm then checks the calendar date, and the
 * zone offset is subtracted.
 */
#include "posting/iso_time.h"

#include <cctype>
#include <ctime>

namespace tobrel {

namespace {

// count digits at text[at] as a number; false when they are not all digits.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    // This bounds check comes first, so a short text fails rather than being read past its end.
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::optional<std::int64_t> ReadIsoTimeMs(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The 19 characters of date and time plus at least one of zone give the minimum of 20. That
    // keeps text[19] below in range, and the chain stops at its first failing test.
    if (text.size() < 20 || !Digits(text, 0, 4, year) || text[4] != '-' ||
        !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != 't') || !Digits(text, 11, 2, hour) || text[13] != ':' ||
        !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::size_t at = 19;
    int millis = 0;
    if (text[at] == '.') {
        ++at;
        // The first digit counts hundreds of milliseconds. After three digits, scale reaches 0, so
        // ".1234" gives 100+20+3+0 = 123.
        int scale = 100;
        const std::size_t first = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            millis += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        // A dot with no digits, or with more than nine, is refused.
        if (at == first || at - first > 9)
            return std::nullopt;
    }
    int offsetMinutes = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
        offsetMinutes = 0;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        int offsetHour = 0, offsetMinute = 0;
        if (!Digits(text, at + 1, 2, offsetHour) || !Digits(text, at + 4, 2, offsetMinute) ||
            offsetHour > 23 || offsetMinute > 59)
            return std::nullopt;
        offsetMinutes = (offsetHour * 60 + offsetMinute) * (text[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm normalises out-of-range fields. For example, 2026-02-31 becomes 2026-03-03, so
    // tm_mday reads 3 instead of 31.
    const std::time_t seconds = ::timegm(&parts);
    if (parts.tm_mday != day) // 31 February and the like
        return std::nullopt;
    // For "2026-12-13T09:30:15.123+09:00" the offset is 540 minutes. The clock time read as UTC,
    // less 32400 s, gives 00:30:15 UTC; times 1000 plus 123.
    return (static_cast<std::int64_t>(seconds) - offsetMinutes * 60LL) * 1000 + millis;
}

} // namespace tobrel
