/*
 * Builds the named field list of an early-warning record and the helpers its items need. MakeList
 * reads the record's fields in order through a running counter. It words each field into an item
 * and adds derived ones: the current time, the map link, the image path, the count of warned areas
 * and the certainty. GetYuyoSec turns a wave's travel seconds into seconds left on the given
 * clock, and WaveValue words that result. KeihoExists, FormatLatLon and MapLink serve the warning
 * and map items.
 */
#include "bulletin/eew_list.h"

#include <climits>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <stdexcept>

#include "bulletin/image_path.h"
#include "bulletin/item_names.h"
#include "bulletin/long_period_list.h"
#include "bulletin/number_text.h"
#include "bulletin/record_helpers.h"
#include "common/log_files.h"
#include "common/text_encoding.h"

namespace tobrel {

namespace {

// Indexed by the accuracy field, which MakeList accepts only from 0 to 4.
constexpr const char* AccuracyTexts[] = {"グリッドサーチ法（高）", "テリトリー法（中）", "警報",
                                         "キャンセル報", "レベル法（低）"};

constexpr const char* Unknown = "不明";
// The calculation result of a report whose hypocentre is only assumed.
constexpr const char* AssumedHypocentre = "仮定震源";

constexpr double MillisecondsPerDay = 86400000.0;
// Returned by GetYuyoSec when no wait can be told; WaveValue turns it into an empty value.
constexpr int NoWaveTime = 10000;

// TDateTime counts days, so days times milliseconds a day gives milliseconds. Values beyond 9e15
// throw before the cast to long long, and GetYuyoSec catches that.
long long ToMilliseconds(TDateTime value) {
    const double ms = std::nearbyint(value * MillisecondsPerDay);
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15)
        throw std::range_error("date-time out of range");
    return static_cast<long long>(ms);
}

// "P波到達まで12秒" / "P波到達", or "あと12秒" / "到達"; empty when the time is
// unreadable, there is no origin time, or the time is out of range.
std::string WaveValue(const std::string& field, TDateTime originTime, const TClock& clock,
                      const char* pending, const char* arrived) {
    double seconds = 0;
    // A zero origin time counts as none.
    if (!TryStrToFloat(field, seconds) || originTime == 0)
        return {};
    const int r = GetYuyoSec(seconds, originTime, clock);
    if (r == NoWaveTime)
        return {};
    // A positive wait gives the pending words and the number, e.g. 12 gives "あと12秒"; 0 or -1 gives
    // the arrived words.
    if (r > 0)
        return std::string(pending) + std::to_string(r) + "秒";
    return arrived;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // The search resumes after the inserted text, so a replacement that contains from cannot
        // loop.
        pos += to.size();
    }
    return text;
}

// Every "LatLon", ASCII letters compared without regard to case.
std::string ReplaceLatLon(const std::string& url, const std::string& latLon) {
    // The inserted coordinates are not scanned again; "q=LatLon" with "37.30,141.20" gives
    // "q=37.30,141.20".
    static const std::string key = "latlon";
    std::string result;
    std::size_t i = 0;
    while (i < url.size()) {
        if (i + key.size() <= url.size() &&
            SameText(std::string_view(url).substr(i, key.size()), key)) {
            result += latLon;
            i += key.size();
        } else {
            result += url[i++];
        }
    }
    return result;
}

// Replaces the values of the named items in place.
void SetValues(TFieldList& list, std::initializer_list<const char*> names,
               const std::string& value) {
    for (const char* name : names) {
        // Names the list lacks are skipped.
        const int index = list.IndexOfName(name);
        if (index >= 0)
            list.SetValueAt(static_cast<std::size_t>(index), value);
    }
}

} // namespace

int GetYuyoSec(double seconds, TDateTime originTime, const TClock& clock) {
    try {
        // !(seconds >= 0) also turns NaN away; 600 seconds or more gives no wait either.
        if (!(seconds >= 0) || seconds >= 600)
            return NoWaveTime;
        // Arrival is the origin plus the seconds rounded half to even, so 12.5 gives 12. With
        // arrival 12 s and now 2.4 s after the origin, 9600 ms remain and integer division gives
        // 9. A time past arrival gives -1.
        const long long arrival =
            ToMilliseconds(originTime) + static_cast<long long>(RoundHalfEven(seconds)) * 1000;
        const long long now = ToMilliseconds(clock());
        if (now <= arrival) {
            const long long left = (arrival - now) / 1000;
            return left > INT_MAX - 1 ? INT_MAX - 1 : static_cast<int>(left);
        }
        return -1;
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.MakeList.GetYuyoSec", e.what());
    } catch (...) {
        WriteErrorLog("TOptionsForm.MakeList.GetYuyoSec", "unknown error");
    }
    return NoWaveTime;
}

bool KeihoExists(const std::string& codes, int areaCode) {
    if (codes.empty())
        return false;
    const std::u16string wide = Utf8ToUtf16(codes);
    const std::u16string code = Utf8ToUtf16(std::to_string(areaCode));
    // Compares each three-unit slice of the codes with the area code's decimal text; "250251"
    // holds 251 in its second slice.
    for (std::size_t i = 0; i < wide.size(); i += 3)
        if (wide.compare(i, 3, code) == 0)
            return true;
    return false;
}

// "37.30N 141.20E" becomes "37.30,141.20": "位置:" is removed, spaces become commas, and every N, n,
// E and e is dropped.
std::string FormatLatLon(const std::string& text) {
    if (text.empty())
        return {};
    std::string result = ReplaceAll(text, "位置:", "");
    std::string out;
    out.reserve(result.size());
    for (const char c : result) {
        if (c == ' ')
            out += ',';
        else if (c != 'N' && c != 'n' && c != 'E' && c != 'e')
            out += c;
    }
    return out;
}

std::string MapLink(const std::string& mapsUrl, const std::string& latLon) {
    const std::string coordinates = FormatLatLon(latLon);
    // With no coordinates the link is empty rather than a URL that still holds its placeholder.
    return coordinates.empty() ? std::string() : ReplaceLatLon(mapsUrl, coordinates);
}

void MakeList(const TRecord& record, TFieldList& list, const TEewListInputs& inputs) {
    try {
        std::size_t read = 0;
        // The counter is pre-incremented, so the first read is field 1. Each Add that calls next()
        // must keep the record's field order; one more read shifts every later field.
        const auto next = [&] { return record.Field(++read); };
        list.Add("ToolType", next());
        list.Add("地震 ID", next());
        list.Add("報番号", "第" + next() + "報");
        // Only "0" gives an empty value; anything else is worded as the final report.
        list.Add("最終報", next() == "0" ? "" : "(終)");
        list.Add("発表時刻", FormatTime(StrToDateTimeEx2(next())));
        list.Add("受信時刻", FormatTime(StrToDateTimeEx2(next())));
        // The origin time is kept unformatted because both wave values are reckoned from it.
        const TDateTime originTime = StrToDateTimeEx2(next());
        list.Add("地震発生時刻", FormatTime(originTime));
        list.Add("震央地名", next());
        list.Add("震央コード", next());
        list.Add("震源の緯度・経度", next());
        // JMA's word for what is not known (Ｍ不明), so that a template's
        // "M" or "km" never stands alone.
        const std::string magnitude = next();
        list.Add("マグニチュード", magnitude.empty() ? std::string(Unknown) : magnitude);
        const std::string depth = next();
        list.Add("震源の深さ", depth.empty() ? std::string(Unknown) : depth + "km");
        list.Add("現在地の予想震度", next());
        list.Add("最大震度", next());
        list.Add("P波の猶予時間",
                 WaveValue(next(), originTime, inputs.Clock, "P波到達まで", "P波到達"));
        list.Add("S波の猶予時間", WaveValue(next(), originTime, inputs.Clock, "あと", "到達"));

        long long accuracy = 0;
        // An unreadable or out-of-range accuracy adds no 精度 item at all.
        if (TryStrToInt(next(), accuracy) && accuracy >= 0 && accuracy <= 4)
            list.Add("精度", AccuracyTexts[accuracy]);

        const std::string warnedAreas = next();
        list.Add("現在地の警報", KeihoExists(warnedAreas, inputs.CurrentAreaCode) ? "警報" : "-");
        // Codes are three units each: six units give "2地域に警報", and none gives "予報".
        const std::size_t areaCount = Utf16Length(warnedAreas) / 3;

        list.Add("計算結果", next());
        // One clock reading serves both 現在日時 and 現在時間, so the two cannot disagree.
        const TDateTime now = inputs.Clock();
        list.Add("現在日時", FormatDateTime(now));
        list.Add("現在時間", FormatTime(now));

        list.Add("震源地図URL", MapLink(inputs.GoogleMapsURL, list.Value("震源の緯度・経度")));
        // The image field is read at this point in the order, after 計算結果; moving this line would
        // shift the field it reads.
        list.Add("メイン画像URL",
                 MakeImagePath(inputs.DataFolder, next(), "TOptionsForm.MakeList"));
        AddSeparatorItems(list);
        list.Add("警報地域の数",
                 areaCount >= 1 ? std::to_string(areaCount) + "地域に警報" : std::string("予報"));

        long long certainty = 0;
        // An unreadable certainty, or one below 1, is shown as "-".
        const bool known = TryStrToInt(next(), certainty) && certainty >= 1;
        list.Add("EEW確度", known ? std::to_string(certainty) + "%" : std::string("-"));
        list.Add("予想最大長周期地震動階級", ForecastLongPeriodWords(next()));
        // Each account words the areas' forecasts (field 23) for its own areas.
        list.Add(AccountForecastsItem, "");

        // Without a normal calculation the estimates mean nothing.
        if (list.Value("計算結果").find("正常") == std::string::npos)
            SetValues(list, {"現在地の予想震度", "P波の猶予時間", "S波の猶予時間"}, "-");
        // An assumed hypocentre lies under the station that first felt the
        // shaking: its position is no epicentre, to be posted or mapped.
        if (list.Value("計算結果").find(AssumedHypocentre) != std::string::npos)
            SetValues(list, {"震源の緯度・経度", "震源地図URL"}, "");
    } catch (const std::exception& e) {
        // Items added before a failure stay in the list; the rest are missing.
        WriteErrorLog("TOptionsForm.MakeList", e.what());
    } catch (...) {
        WriteErrorLog("TOptionsForm.MakeList", "unknown error");
    }
}

} // namespace tobrel
