#include "jma/later_information.h"

#include <algorithm>

#include "jma/jma_document.h"
#include "jma/jma_information.h"
#include "jma/json_reading.h"

namespace tobrel {

using nlohmann::json;

namespace {

bool Digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A height as JMA writes it, "3.2" or "10": digits with at most one inner
// point; anything else is no height.
bool Metres(std::string_view value) {
    const std::size_t point = value.find('.');
    if (point == std::string_view::npos)
        return Digits(value);
    return point > 0 && Digits(value.substr(0, point)) && Digits(value.substr(point + 1));
}

// A member's object, or null when it is missing or not an object.
const json* Object(const json& parent, std::string_view key) {
    const json* member = Member(parent, key);
    return member && member->is_object() ? member : nullptr;
}

const json* Array(const json& parent, std::string_view key) {
    const json* member = Member(parent, key);
    return member && member->is_array() ? member : nullptr;
}

// ---- tsunami observations ----

void ReadFirstWave(const json& station, TTsunamiStation& out) {
    const json* first = Object(station, "firstHeight");
    if (first == nullptr)
        return;
    if (TextMember(*first, "status").value_or("") == "欠測") {
        out.FirstTime = "欠測";
        return;
    }
    if (TextMember(*first, "condition").value_or("") == "第１波識別不能") {
        out.FirstTime = "識別不能";
        return;
    }
    out.FirstTime = JstTimeMember(*first, "arrivalTime");
    const std::string initial = TextMember(*first, "initial").value_or("");
    if (!out.FirstTime.empty() && (initial == "押し" || initial == "引き"))
        out.Initial = initial;
}

void ReadHighestWave(const json& station, TTsunamiStation& out) {
    const json* highest = Object(station, "maxHeight");
    if (highest == nullptr)
        return;
    const std::string condition = TextMember(*highest, "condition").value_or("");
    const json* height = Object(*highest, "height");
    const std::string value = height ? TextMember(*height, "value").value_or("") : "";
    if (Metres(value)) {
        out.MaxHeight = value;
        out.MaxOver = BoolMember(*height, "over").value_or(false);
        out.Rising = TextMember(*height, "condition").value_or("") == "上昇中";
        out.Important = condition == "重要";
        out.MaxTime = JstTimeMember(*highest, "dateTime");
        return;
    }
    if (condition == "観測中" || condition == "微弱") {
        out.MaxCondition = condition;
        if (condition == "微弱")
            out.MaxTime = JstTimeMember(*highest, "dateTime");
    } else if (TextMember(*highest, "status").value_or("") == "欠測") {
        out.MaxCondition = "欠測";
    }
}

// Calls take(area, station) for each station that has a name, under each of
// the entries (observations, or forecasts with their tide stations); the
// area is the entry's name (none offshore).
template <typename Take> void EachStation(const json& entries, Take take) {
    for (const json& entry : entries) {
        const std::string area = TextMember(entry, "name").value_or("");
        const json* list = Array(entry, "stations");
        if (list == nullptr)
            continue;
        for (const json& station : *list) {
            std::string name = TextMember(station, "name").value_or("");
            if (!name.empty())
                take(area, std::move(name), station);
        }
    }
}

// body.tsunami.observations: each station under its coastal area.
std::vector<TTsunamiStation> StationsOf(const json& tsunami) {
    std::vector<TTsunamiStation> stations;
    if (const json* observations = Array(tsunami, "observations"))
        EachStation(*observations,
                    [&](const std::string& area, std::string name, const json& station) {
                        TTsunamiStation out;
                        out.Name = std::move(name);
                        out.Area = area;
                        ReadFirstWave(station, out);
                        ReadHighestWave(station, out);
                        stations.push_back(std::move(out));
                    });
    return stations;
}

// The coast's estimates of 沖合の津波観測に関する情報.
std::vector<TTsunamiEstimate> EstimatesOf(const json& tsunami) {
    std::vector<TTsunamiEstimate> estimates;
    const json* list = Array(tsunami, "estimations");
    if (list == nullptr)
        return estimates;
    for (const json& estimation : *list) {
        TTsunamiEstimate out;
        out.Area = TextMember(estimation, "name").value_or("");
        if (out.Area.empty())
            continue;
        // JMA's words that it has arrived somewhere already stand over a time.
        if (const json* first = Object(estimation, "firstHeight"))
            out.Arrival =
                TextMember(*first, "condition").value_or("") == "早いところでは既に津波到達と推定"
                    ? "到達と推定"
                    : JstTimeMember(*first, "arrivalTime");
        if (const json* highest = Object(estimation, "maxHeight")) {
            const std::string condition = TextMember(*highest, "condition").value_or("");
            out.Important = condition == "重要";
            const json* height = Object(*highest, "height");
            const std::string value = height ? TextMember(*height, "value").value_or("") : "";
            const std::string words = height ? TextMember(*height, "condition").value_or("") : "";
            if (Metres(value))
                out.Height =
                    value + "m" + (BoolMember(*height, "over").value_or(false) ? "超" : "");
            else if (words == "巨大" || words == "高い")
                out.Height = words;
            else if (condition == "推定中")
                out.Height = condition;
        }
        estimates.push_back(std::move(out));
    }
    return estimates;
}

std::string ExpectedArrival(const json& first) {
    const std::string words = FirstWaveWords(TextMember(first, "condition").value_or(""));
    return words.empty() ? JstTimeMember(first, "arrivalTime") : words;
}

// The tide stations of the forecasts, each under its area.
std::vector<TTideStation> TideStationsOf(const json& forecasts) {
    std::vector<TTideStation> stations;
    EachStation(forecasts, [&](const std::string& area, std::string name, const json& station) {
        TTideStation out;
        out.Name = std::move(name);
        out.Area = area;
        out.HighTide = JstTimeMember(station, "highTideDateTime");
        if (const json* first = Object(station, "firstHeight"))
            out.Arrival = ExpectedArrival(*first);
        stations.push_back(std::move(out));
    });
    return stations;
}

// ---- the Nankai Trough ----

constexpr std::string_view NankaiKeywords[] = {"調査中", "巨大地震警戒", "巨大地震注意",
                                               "調査終了"};

bool IsNankaiKeyword(std::string_view text) {
    return std::find(std::begin(NankaiKeywords), std::end(NankaiKeywords), text) !=
           std::end(NankaiKeywords);
}

TFeedEvent TsunamiObservationOf(const TJmaDocument& document) {
    const std::string& type = document.Type;
    const std::string& title = document.Title;
    TTsunamiObservation info;
    if (type == "沖合の津波観測に関する情報")
        info.Kind = TTsunamiObservation::toOffshore;
    else if (type == "津波情報a" && title == "各地の満潮時刻・津波到達予想時刻に関する情報")
        info.Kind = TTsunamiObservation::toTideTimes;
    else if (type == "津波情報a" && title == "津波観測に関する情報")
        info.Kind = TTsunamiObservation::toCoast;
    else
        return TFeedEvent::Ignored("tsunami information of type " + type + " titled " + title);
    info.Marks = document.Marks;
    info.Serial = document.Serial;
    const json* body = document.Body();
    if (body == nullptr)
        return TFeedEvent::Failure(type + " without body");
    if (info.Marks.InfoType != TInfoMarks::itCancelled) {
        const json* tsunami = Object(*body, "tsunami");
        if (tsunami == nullptr)
            return TFeedEvent::Failure(type + " without tsunami");
        if (const json* forecasts = Array(*tsunami, "forecasts")) {
            info.Grade = HighestTsunamiGrade(*forecasts);
            if (info.Kind == TTsunamiObservation::toTideTimes)
                info.TideStations = TideStationsOf(*forecasts);
        }
        info.Stations = StationsOf(*tsunami);
        info.Estimates = EstimatesOf(*tsunami);
        const json* earthquakes = Array(*body, "earthquakes");
        if (earthquakes && !earthquakes->empty())
            info.Hypocentre = InformationHypocentre((*earthquakes)[0]);
    }
    TFeedEvent event;
    event.Kind = TFeedEvent::feTsunamiObservation;
    event.TsunamiObservation = std::move(info);
    return event;
}

TFeedEvent LongPeriodInformationOf(const TJmaDocument& document) {
    const std::string& type = document.Type;
    if (type != "長周期地震動に関する観測情報")
        return TFeedEvent::Ignored("earthquake information of type " + type);
    TLongPeriodInfo info;
    info.Marks = document.Marks;
    info.Serial = document.Serial;
    const json* body = document.Body();
    if (body == nullptr)
        return TFeedEvent::Failure(type + " without body");
    if (info.Marks.InfoType != TInfoMarks::itCancelled) {
        if (const json* earthquake = Object(*body, "earthquake"))
            info.Hypocentre = InformationHypocentre(*earthquake);
        if (const json* intensity = Object(*body, "intensity")) {
            const std::string maxClass = TextMember(*intensity, "maxLgInt").value_or("");
            if (maxClass.size() == 1 && maxClass[0] >= '0' && maxClass[0] <= '4')
                info.MaxClass = maxClass;
            info.MaxIntensity = IntensityClass(TextMember(*intensity, "maxInt").value_or(""));
            const std::string category = TextMember(*intensity, "lgCategory").value_or("");
            if (category.size() == 1 && category[0] >= '1' && category[0] <= '4')
                info.Category = category;
            if (const json* regions = Array(*intensity, "regions")) {
                for (const json& region : *regions) {
                    TAreaLongPeriod area;
                    area.Code = TextMember(region, "code").value_or("");
                    area.Class = TextMember(region, "maxLgInt").value_or("");
                    const bool seen = std::any_of(
                        info.Areas.begin(), info.Areas.end(),
                        [&](const TAreaLongPeriod& other) { return other.Code == area.Code; });
                    if (area.Code.size() != 3 || !Digits(area.Code) || seen ||
                        area.Class.size() != 1 || area.Class[0] < '1' || area.Class[0] > '4')
                        continue;
                    area.Name = TextMember(region, "name").value_or("");
                    info.Areas.push_back(std::move(area));
                }
            }
        }
    }
    TFeedEvent event;
    event.Kind = TFeedEvent::feLongPeriod;
    event.LongPeriod = std::move(info);
    return event;
}

} // namespace

TFeedEvent ReadTsunamiObservation(std::string_view text) {
    return ReadJmaDocument(text, "tsunami-information", TsunamiObservationOf);
}

TFeedEvent ReadLongPeriodInformation(std::string_view text) {
    return ReadJmaDocument(text, "earthquake-information", LongPeriodInformationOf);
}

std::string NankaiKeyword(std::string_view kindName, std::string_view kindCode,
                          std::string_view title) {
    if (IsNankaiKeyword(kindName))
        return std::string(kindName);
    if (kindCode == "111" || kindCode == "112" || kindCode == "113")
        return "調査中";
    if (kindCode == "120")
        return "巨大地震警戒";
    if (kindCode == "130")
        return "巨大地震注意";
    if (kindCode == "190")
        return "調査終了";
    const std::size_t open = title.find("（");
    const std::size_t close = title.rfind("）");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    const std::string_view inside = title.substr(open + std::string_view("（").size(),
                                                 close - open - std::string_view("（").size());
    return IsNankaiKeyword(inside) ? std::string(inside) : std::string();
}

namespace {

TFeedEvent NankaiInformationOf(const TJmaDocument& document) {
    const std::string& type = document.Type;
    TNankaiInfo info;
    if (type == "南海トラフ地震臨時情報")
        info.Kind = TNankaiInfo::nkExtra;
    else if (type == "南海トラフ地震関連解説情報")
        info.Kind = TNankaiInfo::nkExplanation;
    else
        return TFeedEvent::Ignored("Nankai information of type " + type);
    info.Marks = document.Marks;
    info.Serial = document.Serial;
    info.Title = document.Title;
    const json* body = document.Body();
    if (body == nullptr)
        return TFeedEvent::Failure(type + " without body");
    if (info.Marks.InfoType != TInfoMarks::itCancelled) {
        const json* earthquakeInfo = Object(*body, "earthquakeInfo");
        const json* kind = earthquakeInfo ? Object(*earthquakeInfo, "kind") : nullptr;
        if (info.Kind == TNankaiInfo::nkExtra)
            info.Keyword =
                NankaiKeyword(kind ? TextMember(*kind, "name").value_or("") : "",
                              kind ? IdMember(*kind, "code").value_or("") : "", info.Title);
        info.Headline = TextMember(document.Root, "headline").value_or("");
        if (info.Headline.empty() && earthquakeInfo)
            info.Headline = TextMember(*earthquakeInfo, "text").value_or("");
        info.NextAdvisory = TextMember(*body, "nextAdvisory").value_or("");
    }
    TFeedEvent event;
    event.Kind = TFeedEvent::feNankai;
    event.Nankai = std::move(info);
    return event;
}

} // namespace

TFeedEvent ReadNankaiInformation(std::string_view text) {
    return ReadJmaDocument(text, "earthquake-nankai", NankaiInformationOf);
}

} // namespace tobrel
