#include "common/jst_time.h"

#include <chrono>
#include <cstdio>

namespace tobrel {

namespace {

using namespace std::chrono;

constexpr long long JstOffsetMs = 9LL * 3600 * 1000;

// Reads exactly count digits at pos; false when any is not a digit.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::optional<TUnixMs> LocalToUnix(int y, int mo, int d, int h, int mi, int s, int ms,
                                   long long offsetMs) {
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                              day{static_cast<unsigned>(d)}};
    if (!date.ok() || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    const long long days = sys_days(date).time_since_epoch().count();
    return ((days * 24 + h) * 60 + mi) * 60000LL + s * 1000LL + ms - offsetMs;
}

} // namespace

std::optional<TUnixMs> ParseIsoTime(std::string_view text) {
    int y, mo, d, h, mi, s;
    if (!Digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't') ||
        !Digits(text, 11, 2, h) || text[13] != ':' || !Digits(text, 14, 2, mi) || text[16] != ':' ||
        !Digits(text, 17, 2, s))
        return std::nullopt;
    std::size_t pos = 19;
    int ms = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int scale = 100;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ms += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }
    long long offsetMs = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int oh, om;
        if (!Digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !Digits(text, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMs = (oh * 60LL + om) * 60000LL * (text[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    return LocalToUnix(y, mo, d, h, mi, s, ms, offsetMs);
}

std::optional<TUnixMs> ParseJstSlashTime(std::string_view text) {
    int y, mo, d, h, mi, s;
    if (text.size() != 19 || !Digits(text, 0, 4, y) || text[4] != '/' || !Digits(text, 5, 2, mo) ||
        text[7] != '/' || !Digits(text, 8, 2, d) || text[10] != ' ' || !Digits(text, 11, 2, h) ||
        text[13] != ':' || !Digits(text, 14, 2, mi) || text[16] != ':' || !Digits(text, 17, 2, s))
        return std::nullopt;
    return LocalToUnix(y, mo, d, h, mi, s, 0, JstOffsetMs);
}

std::optional<TUnixMs> ParseJst14(std::string_view text) {
    int y, mo, d, h, mi, s;
    if (text.size() != 14 || !Digits(text, 0, 4, y) || !Digits(text, 4, 2, mo) ||
        !Digits(text, 6, 2, d) || !Digits(text, 8, 2, h) || !Digits(text, 10, 2, mi) ||
        !Digits(text, 12, 2, s))
        return std::nullopt;
    return LocalToUnix(y, mo, d, h, mi, s, 0, JstOffsetMs);
}

std::string FormatJst14(TUnixMs time) {
    const long long local = time + JstOffsetMs;
    long long days = local / 86400000LL;
    long long rest = local % 86400000LL;
    if (rest < 0) {
        rest += 86400000LL;
        --days;
    }
    const year_month_day date{sys_days{std::chrono::days{days}}};
    const long long seconds = rest / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u%02lld%02lld%02lld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

std::string FormatJstSlashTime(TUnixMs time) {
    const std::string d = FormatJst14(time);
    if (d.size() != 14)
        return "—";
    return d.substr(0, 4) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2) + " " + d.substr(8, 2) +
           ":" + d.substr(10, 2) + ":" + d.substr(12, 2);
}

TUnixMs UnixNowMs() {
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace tobrel
