/*
 * Turns the raw values of earthquake and tsunami records (times, magnitudes, depths, expected
 * arrivals) into the words a post shows. A zero TDateTime means no time in every helper that takes
 * one. ArrivalWords and ObservedTime add the day of the month only when it differs from the day of
 * the report.
 */
#include "bulletin/info_wording.h"

#include "bulletin/number_text.h"
#include "bulletin/record_helpers.h"
#include "common/text_encoding.h"

namespace tobrel {

std::string ClockTime(TDateTime value) {
    return value == 0 ? std::string() : FormatTime(value);
}

std::string MinuteTime(TDateTime value) {
    // FormatTime gives "hh:nn:ss", so the first five characters keep "hh:nn".
    return value == 0 ? std::string() : FormatTime(value).substr(0, 5);
}

std::string OriginWords(TDateTime value) {
    if (value == 0)
        return {};
    const TDateTimeParts parts = DecodeDateTime(value);
    // The numbers are not zero-padded: 5 minutes past 16 on the 1st reads "1日16時5分頃".
    return std::to_string(parts.day) + "日" + std::to_string(parts.hour) + "時" +
           std::to_string(parts.minute) + "分頃";
}

std::string MagnitudeWords(const std::string& magnitude, const std::string& unknown) {
    // This is checked before the text is parsed, so the open-ended "8+" never reaches the number
    // test.
    if (magnitude == "8+")
        return "8を超える";
    double value = 0;
    // A value from -10 to 12 returns the record's own text unchanged, so "7.60" stays "7.60".
    if (!TryStrToFloat(magnitude, value) || value < -10 || value > 12)
        return unknown;
    return magnitude;
}

std::string DepthWords(const std::string& depth, const std::string& unknown) {
    long long km = 0;
    // Non-integers and negatives give unknown; "10" gives "10km" and "750" gives "700km以上".
    if (!TryStrToInt(depth, km) || km < 0)
        return unknown;
    if (km == 0)
        return "ごく浅い";
    if (km >= 700)
        return "700km以上";
    return std::to_string(km) + "km";
}

std::string ArrivalWords(const std::string& arrival, TDateTime reportTime) {
    if (arrival == "ただちに")
        return "ただちに来襲";
    if (arrival == "到達中")
        return "到達中と推測";
    if (arrival == "到達")
        return "第1波到達";
    // StrToDateTimeEx2 gives 0 for text it cannot read, and that text is then returned as it came.
    const TDateTime at = StrToDateTimeEx2(arrival);
    if (at == 0)
        return arrival;
    const TDateTimeParts parts = DecodeDateTime(at);
    std::string words;
    // Only the day of the month is compared, so the day is added when it differs or when there is
    // no report time.
    if (reportTime == 0 || DecodeDateTime(reportTime).day != parts.day)
        words = std::to_string(parts.day) + "日";
    return words + std::to_string(parts.hour) + "時" + std::to_string(parts.minute) + "分";
}

std::string ObservedTime(TDateTime value, TDateTime reportTime) {
    if (value == 0)
        return {};
    const TDateTimeParts parts = DecodeDateTime(value);
    std::string words;
    if (reportTime == 0 || DecodeDateTime(reportTime).day != parts.day)
        words = std::to_string(parts.day) + "日 ";
    return words + MinuteTime(value);
}

std::string JoinNonEmpty(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        // Empty parts are skipped, so a separator is never doubled: {"a", "", "b"} with "、" gives
        // "a、b".
        if (part.empty())
            continue;
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

} // namespace tobrel
