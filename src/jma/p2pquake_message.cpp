#include "jma/p2pquake_message.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "common/eew_area_table.h"
#include "common/eew_areas.h"
#include "common/jst_time.h"
#include "jma/info_record_line.h"
#include "jma/jma_information.h"
#include "jma/json_reading.h"
#include "jma/server_text.h"
#include "rules/places.h"

namespace tobrel {

using nlohmann::json;

namespace {

// The service's ids are 24 hexadecimal digits; anything of this shape is taken.
bool IsMessageId(std::string_view id) {
    return !id.empty() && id.size() <= TSeenIds::MaxIdBytes &&
           std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '_' || c == '-';
           });
}

std::string Code3(int code) {
    std::string text = std::to_string(code);
    text.insert(0, 3 - std::min<std::size_t>(3, text.size()), '0');
    return text;
}

// JMA's codes by name: the areas of observed intensity (地震情報／細分区域)
// and the tsunami forecast areas (津波予報区), from the built-in tables.
const std::string& CodeByName(const std::map<std::string, std::string, std::less<>>& table,
                              std::string_view name) {
    static const std::string none;
    const auto found = table.find(name);
    return found == table.end() ? none : found->second;
}

const std::string& IntensityAreaCode(std::string_view name) {
    static const auto table = [] {
        std::vector<std::string> problems;
        std::map<std::string, std::string, std::less<>> codes;
        for (const TEewArea& area : ParseEewAreas(EewAreaTableCsv(), problems))
            codes.emplace(area.Name, Code3(area.Code));
        return codes;
    }();
    return CodeByName(table, name);
}

const std::string& TsunamiAreaCode(std::string_view name) {
    static const auto table = [] {
        std::vector<std::string> problems;
        std::map<std::string, std::string, std::less<>> codes;
        for (const TTsunamiAreaRow& area : ParseTsunamiAreas(TsunamiAreaTableCsv(), problems))
            codes.emplace(area.Name, Code3(area.Code));
        return codes;
    }();
    return CodeByName(table, name);
}

// "yyyy/MM/dd HH:mm:ss", with up to three digits of a fraction after it
// (the messages' own time), as Japan time.
std::optional<TUnixMs> P2PTime(std::string_view text) {
    if (text.size() < 19)
        return std::nullopt;
    const auto whole = ParseJstSlashTime(text.substr(0, 19));
    if (!whole || text.size() == 19)
        return whole;
    const std::string_view fraction = text.substr(20);
    if (text[19] != '.' || fraction.empty() || fraction.size() > 3 ||
        fraction.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int ms = 0;
    for (std::size_t i = 0; i < 3; ++i)
        ms = ms * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    return *whole + ms;
}

std::string P2PTime14(const json& object, std::string_view key) {
    const auto time = P2PTime(TextMember(object, key).value_or(""));
    return time ? FormatJst14(*time) : std::string();
}

// A name the service chose, fit for a log line.
std::string LogName(const std::string& name) {
    return "「" + CleanServerText(name, {100, true, false}) + "」";
}

// ---- earthquake information ----

bool QuakeKind(const std::string& type, TQuakeInfo& info) {
    if (type == "ScalePrompt")
        info.Kind = TQuakeInfo::qkIntensity, info.Title = "震度速報";
    else if (type == "Destination")
        info.Kind = TQuakeInfo::qkHypocentre, info.Title = "震源に関する情報";
    else if (type == "ScaleAndDestination" || type == "DetailScale")
        info.Kind = TQuakeInfo::qkHypocentreAndIntensity, info.Title = "震源・震度情報";
    else if (type == "Foreign")
        info.Kind = TQuakeInfo::qkDistant, info.Title = "遠地地震に関する情報";
    else
        return false;
    return true;
}

// The hypocentre; the service writes -200 for no latitude or longitude and
// -1 for no depth or magnitude.
void TakeHypocentre(const json& hypocentre, TInfoHypocentre& h) {
    h.Name = TextMember(hypocentre, "name").value_or("");
    const auto latitude = NumberMember(hypocentre, "latitude");
    const auto longitude = NumberMember(hypocentre, "longitude");
    if (latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180)
        h.Latitude = latitude, h.Longitude = longitude;
    if (const auto depth = NumberMember(hypocentre, "depth"); depth && *depth >= 0)
        h.DepthKm = depth;
    if (const auto magnitude = NumberMember(hypocentre, "magnitude"); magnitude && *magnitude >= 0)
        h.Magnitude = magnitude;
}

// JMA's fixed comments that the service's domesticTsunami stands for (0215,
// 0212 and 0211 of the earthquake information); none for the others
// (Checking, Unknown), whose wording the service does not keep.
std::string TsunamiComment(const std::string& domesticTsunami) {
    if (domesticTsunami == "None")
        return "この地震による津波の心配はありません。";
    if (domesticTsunami == "NonEffective")
        return "この地震により、日本の沿岸では若干の海面変動があるかもしれませんが、"
               "被害の心配はありません。";
    if (domesticTsunami == "Watch" || domesticTsunami == "Warning")
        return "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。";
    return {};
}

// ---- tsunami information ----

std::string Arrival(const json& area) {
    const json* first = Member(area, "firstHeight");
    if (first != nullptr) {
        const std::string words = FirstWaveWords(TextMember(*first, "condition").value_or(""));
        if (!words.empty())
            return words;
        const std::string time = P2PTime14(*first, "arrivalTime");
        if (!time.empty())
            return time;
    }
    return BoolMember(area, "immediate").value_or(false) ? "ただちに" : "";
}

// The height as the record lines write it: JMA's words in half-width, the
// service's description first (it keeps 超 and 未満), else its value.
std::string Height(const json& area) {
    const json* max = Member(area, "maxHeight");
    if (max == nullptr)
        return {};
    static constexpr std::pair<std::string_view, std::string_view> words[] = {
        {"巨大", "巨大"}, {"高い", "高い"}, {"１０ｍ超", "10m超"}, {"１０ｍ", "10m"},
        {"５ｍ", "5m"},   {"３ｍ", "3m"},   {"１ｍ", "1m"},        {"０．２ｍ未満", "0.2m未満"}};
    const std::string description = TextMember(*max, "description").value_or("");
    for (const auto& [given, written] : words)
        if (description == given)
            return std::string(written);
    const auto value = NumberMember(*max, "value");
    if (!value)
        return {};
    if (*value == 0.2)
        return "0.2m未満";
    if (*value >= 1 && *value <= 100 && *value == std::floor(*value))
        return std::to_string(static_cast<int>(*value)) + "m";
    return {};
}

TFeedEvent QuakeEvent(TQuakeInfo info) {
    TFeedEvent event;
    event.Kind = TFeedEvent::feQuakeInfo;
    event.QuakeInfo = std::move(info);
    return event;
}

bool Holds(const std::vector<TTsunamiArea>& areas, const std::string& name) {
    return std::any_of(areas.begin(), areas.end(),
                       [&](const TTsunamiArea& area) { return area.Name == name; });
}

} // namespace

std::string P2PScaleClass(double scale) {
    static constexpr std::pair<int, const char*> classes[] = {
        {10, "1"},   {20, "2"},  {30, "3"},  {40, "4"},  {45, "5-"},
        {46, "!5-"}, {50, "5+"}, {55, "6-"}, {60, "6+"}, {70, "7"}};
    for (const auto& [number, name] : classes)
        if (scale == number)
            return name;
    return {};
}

void TP2PQuakeReader::NoteUnknown(const std::string& what, const std::string& name,
                                  std::vector<std::string>& notes) {
    const std::string key = what + '\n' + name.substr(0, 200);
    if (FNotedNames.count(key) != 0 || FNamesFull)
        return;
    if (FNotedNames.size() >= MaxNotedNames) {
        FNamesFull = true;
        notes.push_back("P2P地震情報: more names map to no JMA area; the rest are left out "
                        "without a note");
        return;
    }
    FNotedNames.insert(key);
    notes.push_back("P2P地震情報: the " + what + " " + LogName(name) +
                    " is not in JMA's table; left out (noted once)");
}

TFeedEvent TP2PQuakeReader::ReadQuake(const json& message, std::vector<std::string>& notes) {
    const json* issue = Member(message, "issue");
    if (issue == nullptr || !issue->is_object())
        return TFeedEvent::Failure("551 without issue");
    const std::string type = TextMember(*issue, "type").value_or("");
    if (type.empty())
        return TFeedEvent::Failure("551 without issue.type");
    TQuakeInfo info;
    if (!QuakeKind(type, info))
        return TFeedEvent::Ignored("551 of type " + type);
    info.Marks.ReportTime = P2PTime14(*issue, "time");
    if (info.Marks.ReportTime.empty())
        return TFeedEvent::Failure("551 whose issue.time is not a time");
    const std::string correct = TextMember(*issue, "correct").value_or("");
    if (correct == "ScaleOnly" || correct == "DestinationOnly" || correct == "ScaleAndDestination")
        info.Marks.InfoType = TInfoMarks::itCorrected;

    const json* earthquake = Member(message, "earthquake");
    if (earthquake == nullptr || !earthquake->is_object())
        return TFeedEvent::Failure("551 without earthquake");
    // 震度速報 has no hypocentre: its time is the time of the shaking.
    info.Hypocentre.OriginTime = P2PTime14(*earthquake, "time");
    if (info.Kind != TQuakeInfo::qkIntensity)
        if (const json* hypocentre = Member(*earthquake, "hypocenter"))
            TakeHypocentre(*hypocentre, info.Hypocentre);
    if (info.Kind != TQuakeInfo::qkDistant)
        info.TsunamiComment =
            TsunamiComment(TextMember(*earthquake, "domesticTsunami").value_or(""));
    if (info.Kind == TQuakeInfo::qkHypocentre)
        return QuakeEvent(std::move(info));

    if (const auto max = NumberMember(*earthquake, "maxScale"))
        info.MaxIntensity = P2PScaleClass(*max);
    if (info.MaxIntensity == "!5-")
        info.MaxIntensity.clear();
    const json* points = Member(message, "points");
    if (points != nullptr && points->is_array()) {
        bool stations = false;
        for (const json& point : *points) {
            if (!point.is_object())
                continue;
            if (!BoolMember(point, "isArea").value_or(false)) {
                stations = true;
                continue;
            }
            TAreaIntensity area;
            area.Name = TextMember(point, "addr").value_or("");
            area.Class = P2PScaleClass(NumberMember(point, "scale").value_or(-1));
            if (area.Name.empty() || area.Class.empty())
                continue;
            area.Code = IntensityAreaCode(area.Name);
            if (area.Code.empty()) {
                NoteUnknown("intensity area", area.Name, notes);
                continue;
            }
            // Each area once, at its strongest.
            const auto same =
                std::find_if(info.Areas.begin(), info.Areas.end(),
                             [&](const auto& other) { return other.Code == area.Code; });
            if (same == info.Areas.end())
                info.Areas.push_back(std::move(area));
            else if (IntensityRank(area.Class) > IntensityRank(same->Class))
                same->Class = area.Class;
        }
        if (stations && !std::exchange(FStationsNoted, true))
            notes.push_back("P2P地震情報: intensities by station are left out (the service names "
                            "stations, not the areas they lie in; noted once)");
    }
    return QuakeEvent(std::move(info));
}

TFeedEvent TP2PQuakeReader::ReadTsunami(const json& message, std::vector<std::string>& notes) {
    const auto cancelled = BoolMember(message, "cancelled");
    if (!cancelled)
        return TFeedEvent::Failure("552 without cancelled");
    const json* issue = Member(message, "issue");
    if (issue == nullptr || !issue->is_object())
        return TFeedEvent::Failure("552 without issue");
    TTsunamiInfo info;
    info.Marks.ReportTime = P2PTime14(*issue, "time");
    if (info.Marks.ReportTime.empty())
        return TFeedEvent::Failure("552 whose issue.time is not a time");
    const json* areas = Member(message, "areas");
    if (!*cancelled && (areas == nullptr || !areas->is_array()))
        return TFeedEvent::Failure("552 without areas");

    std::vector<TTsunamiArea> inForce;
    if (!*cancelled) {
        for (const json& given : *areas) {
            if (!given.is_object())
                continue;
            TTsunamiArea area;
            area.Name = TextMember(given, "name").value_or("");
            if (area.Name.empty() || Holds(inForce, area.Name))
                continue;
            area.Code = TsunamiAreaCode(area.Name);
            if (area.Code.empty()) {
                NoteUnknown("tsunami forecast area", area.Name, notes);
                continue;
            }
            const std::string grade = TextMember(given, "grade").value_or("");
            std::vector<TTsunamiArea>* list = grade == "MajorWarning" ? &info.MajorWarning
                                              : grade == "Warning"    ? &info.Warning
                                              : grade == "Watch"      ? &info.Advisory
                                                                      : nullptr;
            if (list == nullptr) {
                notes.push_back("P2P地震情報: the tsunami forecast area " + LogName(area.Name) +
                                " comes with the grade " + LogName(grade) + "; left out");
                continue;
            }
            inForce.push_back(TTsunamiArea{area.Code, area.Name, {}, {}});
            area.Arrival = Arrival(given);
            area.Height = Height(given);
            list->push_back(std::move(area));
        }
    }
    // What was in force after the last telegram and is no longer is lifted
    // now; an older telegram (a late copy) says nothing about that.
    if (info.Marks.ReportTime >= FInForceTime) {
        for (const TTsunamiArea& area : FInForce)
            if (!Holds(inForce, area.Name))
                info.Lifted.push_back(area);
        FInForce = std::move(inForce);
        FInForceTime = info.Marks.ReportTime;
    }
    info.Kind = !info.MajorWarning.empty()           ? TTsunamiInfo::ttMajorWarning
                : !info.Warning.empty()              ? TTsunamiInfo::ttWarning
                : !info.Advisory.empty()             ? TTsunamiInfo::ttAdvisory
                : *cancelled || !info.Lifted.empty() ? TTsunamiInfo::ttLifted
                                                     : TTsunamiInfo::ttForecast;
    if (info.Kind == TTsunamiInfo::ttForecast)
        return TFeedEvent::Ignored("552 that names no area in force and lifts none");
    TFeedEvent event;
    event.Kind = TFeedEvent::feTsunamiInfo;
    event.TsunamiInfo = std::move(info);
    return event;
}

TP2PQuakeRead TP2PQuakeReader::Read(std::string_view text) {
    TP2PQuakeRead read;
    std::string error;
    const auto message = ParseJson(text, error);
    if (!message) {
        read.Event = TFeedEvent::Failure("not JSON: " + error);
        return read;
    }
    if (!message->is_object()) {
        read.Event = TFeedEvent::Failure("not a JSON object");
        return read;
    }
    const auto code = IntegerMember(*message, "code");
    if (!code) {
        read.Event = TFeedEvent::Failure("a message without its code");
        return read;
    }
    if (*code == 556) {
        read.Event = TFeedEvent::Ignored(
            "code 556 (early warning): not used, the service does not recommend it as an alert");
        return read;
    }
    if (*code != 551 && *code != 552) {
        read.Event = TFeedEvent::Ignored("code " + std::to_string(*code));
        return read;
    }
    const std::string id = TextMember(*message, "id").value_or("");
    if (!IsMessageId(id)) {
        read.Event = TFeedEvent::Failure(std::to_string(*code) + " without a usable id");
        return read;
    }
    if (!FSeen.FirstTime(id)) {
        read.Event = TFeedEvent::Ignored(std::to_string(*code) + " " + id + " again: dropped");
        return read;
    }
    read.Id = id;
    read.Event = *code == 551 ? ReadQuake(*message, read.Notes) : ReadTsunami(*message, read.Notes);
    if (const auto time = P2PTime(TextMember(*message, "time").value_or("")))
        read.Event.TimeMs = *time;
    return read;
}

TP2PQuakeHistory ReadP2PQuakeHistory(std::string_view text, std::size_t maxItems) {
    TP2PQuakeHistory history;
    if (text.size() > MaxP2PQuakeHistoryBytes) {
        history.Error = "a history answer of " + std::to_string(text.size()) +
                        " bytes, more than " + std::to_string(MaxP2PQuakeHistoryBytes);
        return history;
    }
    struct TTooDeep {};
    std::size_t items = 0;
    bool array = false;
    // Items past the cap are dropped as they are read: their values are
    // never kept.
    const json::parser_callback_t keep = [&](int depth, json::parse_event_t event, json&) {
        const bool start =
            event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (start && depth >= MaxJsonDepth)
            throw TTooDeep{};
        if (depth == 0 && event == json::parse_event_t::array_start)
            array = true;
        if (array && depth == 1 && (start || event == json::parse_event_t::value))
            return ++items <= maxItems;
        return true;
    };
    json answer;
    try {
        answer = json::parse(text, keep);
    } catch (const json::exception& e) {
        history.Error = std::string("not JSON: ") + e.what();
        return history;
    } catch (const TTooDeep&) {
        history.Error = "nested deeper than " + std::to_string(MaxJsonDepth) + " levels";
        return history;
    }
    if (!answer.is_array()) {
        history.Error = "not a JSON array";
        return history;
    }
    history.LeftOut = items > maxItems ? items - maxItems : 0;
    for (const json& item : answer)
        history.Items.push_back(item.dump(-1, ' ', false, json::error_handler_t::replace));
    return history;
}

} // namespace tobrel
