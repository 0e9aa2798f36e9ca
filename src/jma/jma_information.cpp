#include "jma/jma_information.h"

#include "jma/jma_comments.h"
#include "jma/jma_document.h"
#include "jma/json_reading.h"

namespace tobrel {

using nlohmann::json;

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The earthquake component: origin time, hypocentre, depth and magnitude,
// each with JMA's words for what has no value.
TInfoHypocentre HypocentreOf(const json& earthquake) {
    TInfoHypocentre result;
    result.OriginTime = JstTimeMember(earthquake, "originTime");
    if (const json* hypocentre = Member(earthquake, "hypocenter")) {
        result.Name = TextMember(*hypocentre, "name").value_or("");
        if (const json* detailed = Member(*hypocentre, "detailed"))
            result.DetailedName = TextMember(*detailed, "name").value_or("");
        result.Code = TextMember(*hypocentre, "code").value_or("");
        if (!AllDigits(result.Code))
            result.Code.clear();
        if (const json* coordinate = Member(*hypocentre, "coordinate")) {
            const json* latitude = Member(*coordinate, "latitude");
            const json* longitude = Member(*coordinate, "longitude");
            if (latitude && longitude) {
                result.Latitude = NumberMember(*latitude, "value");
                result.Longitude = NumberMember(*longitude, "value");
                if (!result.Latitude || !result.Longitude)
                    result.Latitude.reset(), result.Longitude.reset();
            }
        }
        if (const json* depth = Member(*hypocentre, "depth")) {
            const std::string condition = TextMember(*depth, "condition").value_or("");
            if (condition == "ごく浅い") {
                result.DepthKm = 0;
            } else if (condition == "７００ｋｍ以上") {
                result.DepthKm = 700;
                result.DeeperThan700 = true;
            } else if (condition.empty()) {
                result.DepthKm = NumberMember(*depth, "value");
            }
        }
    }
    if (const json* magnitude = Member(earthquake, "magnitude")) {
        const std::string condition = TextMember(*magnitude, "condition").value_or("");
        if (condition == "Ｍ８を超える巨大地震")
            result.MagnitudeOver8 = true;
        else if (condition.empty())
            result.Magnitude = NumberMember(*magnitude, "value");
    }
    return result;
}

// body.intensity.regions: each area's class, each area once; an area of
// 震源・震度に関する情報 without a class has only stations whose intensity
// of 5弱 or more has not come in yet.
std::vector<TAreaIntensity> AreasOf(const json& intensity, bool missingMeansUnreported) {
    std::vector<TAreaIntensity> areas;
    const json* regions = Member(intensity, "regions");
    if (regions == nullptr || !regions->is_array())
        return areas;
    for (const json& region : *regions) {
        TAreaIntensity area;
        area.Code = TextMember(region, "code").value_or("");
        if (area.Code.size() != 3 || !AllDigits(area.Code))
            continue;
        bool seen = false;
        for (const TAreaIntensity& other : areas)
            seen = seen || other.Code == area.Code;
        if (seen)
            continue;
        area.Name = TextMember(region, "name").value_or("");
        const json* given = Member(region, "maxInt");
        if (given == nullptr && missingMeansUnreported)
            area.Class = "!5-";
        else
            area.Class = IntensityClass(TextMember(region, "maxInt").value_or(""));
        if (!area.Class.empty())
            areas.push_back(std::move(area));
    }
    return areas;
}

// The texts of an array of them; anything else in it is left out.
std::vector<std::string> Texts(const json* array) {
    std::vector<std::string> texts;
    if (array != nullptr && array->is_array())
        for (const json& item : *array)
            if (item.is_string())
                texts.push_back(item.get<std::string>());
    return texts;
}

TQuakeInfo::TKind KindOf(const std::string& type, bool& known) {
    known = true;
    if (type == "震度速報")
        return TQuakeInfo::qkIntensity;
    if (type == "震源に関する情報")
        return TQuakeInfo::qkHypocentre;
    known = type == "震源・震度に関する情報";
    return TQuakeInfo::qkHypocentreAndIntensity;
}

// ---- tsunami ----

enum TGrade { tgNone, tgForecast, tgAdvisory, tgWarning, tgMajor, tgLifted };

// JMA's codes of 津波警報等, by their name when the code is not known.
TGrade GradeOf(const json* kind) {
    if (kind == nullptr)
        return tgNone;
    const std::string code = TextMember(*kind, "code").value_or("");
    if (code == "52" || code == "53")
        return tgMajor;
    if (code == "51")
        return tgWarning;
    if (code == "62")
        return tgAdvisory;
    if (code == "71" || code == "72" || code == "73")
        return tgForecast;
    if (code == "50" || code == "60")
        return tgLifted;
    if (code == "00")
        return tgNone;
    const std::string name = TextMember(*kind, "name").value_or("");
    auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (name.find("解除") != std::string::npos)
        return tgLifted;
    if (starts("大津波警報"))
        return tgMajor;
    if (starts("津波警報"))
        return tgWarning;
    if (starts("津波注意報"))
        return tgAdvisory;
    if (starts("津波予報"))
        return tgForecast;
    return tgNone;
}

std::string ArrivalOf(const json& forecast) {
    const json* first = Member(forecast, "firstHeight");
    if (first == nullptr)
        return {};
    const std::string words = FirstWaveWords(TextMember(*first, "condition").value_or(""));
    return words.empty() ? JstTimeMember(*first, "arrivalTime") : words;
}

std::string HeightOf(const json& forecast) {
    const json* maxHeight = Member(forecast, "maxHeight");
    const json* height = maxHeight ? Member(*maxHeight, "height") : nullptr;
    if (height == nullptr)
        return {};
    const std::string value = TextMember(*height, "value").value_or("");
    const bool over = BoolMember(*height, "over").value_or(false);
    // The height of 津波予報（若干の海面変動） is a ceiling: JMA's 0.2 means
    // 0.2m未満 (its XML says so; the JSON keeps only the number).
    if (value == "0.2" && !over)
        return "0.2m未満";
    if (!value.empty()) {
        // A plain decimal such as "3" or "1"; anything else is not a height.
        const bool decimal = value.find_first_not_of("0123456789.") == std::string::npos &&
                             value.front() != '.' && value.back() != '.' &&
                             value.find('.') == value.rfind('.');
        if (!decimal)
            return {};
        return value + "m" + (over ? "超" : "");
    }
    const std::string condition = TextMember(*height, "condition").value_or("");
    return condition == "巨大" || condition == "高い" ? condition : std::string();
}

} // namespace

std::string FirstWaveWords(const std::string& condition) {
    if (condition == "ただちに津波来襲と予測")
        return "ただちに";
    if (condition == "津波到達中と推測")
        return "到達中";
    if (condition == "第１波の到達を確認")
        return "到達";
    return {};
}

std::string IntensityClass(std::string_view text) {
    for (std::string_view known : {"1", "2", "3", "4", "5-", "5+", "6-", "6+", "7"})
        if (text == known)
            return std::string(known);
    return {};
}

namespace {

TFeedEvent EarthquakeInformationOf(const TJmaDocument& document) {
    const std::string& type = document.Type;
    bool known = false;
    TQuakeInfo info;
    info.Kind = KindOf(type, known);
    if (!known)
        return TFeedEvent::Ignored("earthquake information of type " + type);
    info.Title = document.Title;
    if (info.Kind == TQuakeInfo::qkHypocentreAndIntensity && info.Title == "遠地地震に関する情報")
        info.Kind = TQuakeInfo::qkDistant;
    info.Marks = document.Marks;
    if (info.Kind == TQuakeInfo::qkHypocentreAndIntensity || info.Kind == TQuakeInfo::qkDistant)
        info.Serial = document.Serial;
    const json* body = document.Body();
    if (body == nullptr)
        return TFeedEvent::Failure(type + " without body");
    if (info.Marks.InfoType != TInfoMarks::itCancelled) {
        if (const json* earthquake = Member(*body, "earthquake"))
            info.Hypocentre = HypocentreOf(*earthquake);
        // 震度速報 has no hypocentre: the time of the shaking stands for the origin.
        if (info.Kind == TQuakeInfo::qkIntensity)
            info.Hypocentre.OriginTime = JstTimeMember(document.Root, "targetDateTime");
        if (const json* intensity = Member(*body, "intensity")) {
            info.MaxIntensity = IntensityClass(TextMember(*intensity, "maxInt").value_or(""));
            info.Areas = AreasOf(*intensity, info.Kind == TQuakeInfo::qkHypocentreAndIntensity);
        }
        if (const json* comments = Member(*body, "comments"))
            if (const json* forecast = Member(*comments, "forecast")) {
                TForecastComments parted = SplitForecastComments(
                    TextMember(*forecast, "text").value_or(""), Texts(Member(*forecast, "codes")));
                info.TsunamiComment = std::move(parted.Tsunami);
                info.OtherComments = std::move(parted.Others);
            }
    }
    TFeedEvent event;
    event.Kind = TFeedEvent::feQuakeInfo;
    event.QuakeInfo = std::move(info);
    return event;
}

TFeedEvent TsunamiInformationOf(const TJmaDocument& document) {
    const std::string& type = document.Type;
    if (type != "津波警報・注意報・予報a")
        return TFeedEvent::Ignored("tsunami information of type " + type);
    TTsunamiInfo info;
    info.Marks = document.Marks;
    const json* body = document.Body();
    if (body == nullptr)
        return TFeedEvent::Failure(type + " without body");
    if (info.Marks.InfoType != TInfoMarks::itCancelled) {
        const json* tsunami = Member(*body, "tsunami");
        const json* forecasts = tsunami ? Member(*tsunami, "forecasts") : nullptr;
        if (forecasts == nullptr || !forecasts->is_array())
            return TFeedEvent::Failure(type + " without forecasts");
        for (const json& forecast : *forecasts) {
            TTsunamiArea area;
            area.Code = TextMember(forecast, "code").value_or("");
            area.Name = TextMember(forecast, "name").value_or("");
            if (area.Name.empty())
                continue;
            const json* kind = Member(forecast, "kind");
            const TGrade now = GradeOf(kind);
            const TGrade before = GradeOf(kind ? Member(*kind, "lastKind") : nullptr);
            const bool wasInForce = before == tgAdvisory || before == tgWarning || before == tgMajor;
            if (now == tgLifted || ((now == tgForecast || now == tgNone) && wasInForce))
                info.Lifted.push_back(area);
            // An area lowered from a warning or an advisory to 若干の海面変動
            // (72, 73) is lifted and still expects a slight change.
            if (now == tgLifted || now == tgNone)
                continue;
            area.Arrival = ArrivalOf(forecast);
            area.Height = HeightOf(forecast);
            switch (now) {
            case tgMajor:
                info.MajorWarning.push_back(std::move(area));
                break;
            case tgWarning:
                info.Warning.push_back(std::move(area));
                break;
            case tgAdvisory:
                info.Advisory.push_back(std::move(area));
                break;
            case tgForecast:
                info.Forecast.push_back(std::move(area));
                break;
            case tgNone:
            case tgLifted:
                break; // not reached: these went on above
            }
        }
        info.Kind = !info.MajorWarning.empty() ? TTsunamiInfo::ttMajorWarning
                    : !info.Warning.empty()    ? TTsunamiInfo::ttWarning
                    : !info.Advisory.empty()   ? TTsunamiInfo::ttAdvisory
                    : !info.Lifted.empty()     ? TTsunamiInfo::ttLifted
                                               : TTsunamiInfo::ttForecast;
        if (const json* comments = Member(*body, "comments")) {
            const json* warning = Member(*comments, "warning");
            info.Comment = warning ? TextMember(*warning, "text").value_or("") : "";
            if (info.Comment.empty())
                info.Comment = TextMember(*comments, "free").value_or("");
        }
        const json* earthquakes = Member(*body, "earthquakes");
        if (earthquakes && earthquakes->is_array() && !earthquakes->empty())
            info.Hypocentre = HypocentreOf((*earthquakes)[0]);
    }
    TFeedEvent event;
    event.Kind = TFeedEvent::feTsunamiInfo;
    event.TsunamiInfo = std::move(info);
    return event;
}

} // namespace

TFeedEvent ReadEarthquakeInformation(std::string_view text) {
    return ReadJmaDocument(text, "earthquake-information", EarthquakeInformationOf);
}

TFeedEvent ReadTsunamiInformation(std::string_view text) {
    return ReadJmaDocument(text, "tsunami-information", TsunamiInformationOf);
}

TInfoHypocentre InformationHypocentre(const json& earthquake) {
    return HypocentreOf(earthquake);
}

int HighestTsunamiGrade(const json& forecasts) {
    TGrade highest = tgNone;
    if (forecasts.is_array())
        for (const json& forecast : forecasts) {
            const TGrade grade = GradeOf(Member(forecast, "kind"));
            if (grade != tgLifted && grade > highest)
                highest = grade;
        }
    switch (highest) {
    case tgMajor:
        return TTsunamiInfo::ttMajorWarning;
    case tgWarning:
        return TTsunamiInfo::ttWarning;
    case tgAdvisory:
        return TTsunamiInfo::ttAdvisory;
    case tgForecast:
        return TTsunamiInfo::ttForecast;
    case tgNone:
    case tgLifted:
        break;
    }
    return 0;
}

} // namespace tobrel
