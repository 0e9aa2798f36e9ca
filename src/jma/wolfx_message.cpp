#include "jma/wolfx_message.h"

#include <charconv>

#include "common/jst_time.h"
#include "jma/jma_comments.h"
#include "jma/jma_information.h"
#include "jma/jma_telegram.h"
#include "jma/json_reading.h"

namespace tobrel {

using nlohmann::json;

namespace {

// A drill or a test by any of the message's marks: isTraining, Issue.Status
// and the telegram's own identifier. The telegram also marks a cancellation.
void TakeMarks(const json& message, const TJmaTelegram& telegram, TFeedReport& report) {
    const json* issue = Member(message, "Issue");
    const std::string status = issue ? TextMember(*issue, "Status").value_or("") : "";
    const std::string& code = telegram.DrillCode;
    const bool test = status == "試験" || code == "30" || code == "20";
    const bool drill = BoolMember(message, "isTraining").value_or(false) || status == "訓練" ||
                       code == "01" || code == "11";
    report.Status = test ? TFeedReport::rsTest : drill ? TFeedReport::rsDrill : TFeedReport::rsNormal;
    report.Cancelled =
        BoolMember(message, "isCancel").value_or(false) || code == "10" || code == "11";
}

// The kind of information by the entry's title; false for other titles.
bool EqlistKind(const std::string& title, TQuakeInfo::TKind& kind) {
    if (title == "震度速報")
        kind = TQuakeInfo::qkIntensity;
    else if (title == "震源に関する情報" || title == "震源速報")
        kind = TQuakeInfo::qkHypocentre;
    else if (title == "震源・震度情報" || title == "震源・震度に関する情報")
        kind = TQuakeInfo::qkHypocentreAndIntensity;
    else if (title == "遠地地震に関する情報")
        kind = TQuakeInfo::qkDistant;
    else
        return false;
    return true;
}

// The newest entry (No1) of a jma_eqlist message. The list carries neither
// a report time nor marks of drills or corrections.
TFeedEvent ReadEqlist(const json& message) {
    const json* entry = Member(message, "No1");
    if (entry == nullptr || !entry->is_object())
        return TFeedEvent::Failure("jma_eqlist without No1");
    TQuakeInfo info;
    info.Title = TextMember(*entry, "Title").value_or("");
    if (!EqlistKind(info.Title, info.Kind))
        return TFeedEvent::Ignored("jma_eqlist entry " + info.Title);
    info.Marks.EventId = IdMember(*entry, "EventID").value_or("");
    if (info.Marks.EventId.size() != 14 ||
        info.Marks.EventId.find_first_not_of("0123456789") != std::string::npos)
        info.Marks.EventId.clear();
    TInfoHypocentre& h = info.Hypocentre;
    if (const auto origin = ParseJstSlashTime(TextMember(*entry, "time_full").value_or("")))
        h.OriginTime = FormatJst14(*origin);
    if (info.Kind != TQuakeInfo::qkIntensity) {
        h.Name = TextMember(*entry, "location").value_or("");
        h.Latitude = NumberMember(*entry, "latitude");
        h.Longitude = NumberMember(*entry, "longitude");
        if (!h.Latitude || !h.Longitude)
            h.Latitude.reset(), h.Longitude.reset();
        h.Magnitude = NumberMember(*entry, "magnitude");
        std::string depth = TextMember(*entry, "depth").value_or("");
        if (depth == "ごく浅い") {
            h.DepthKm = 0;
        } else if (depth.size() > 2 && depth.compare(depth.size() - 2, 2, "km") == 0) {
            double km = 0;
            const char* last = depth.data() + depth.size() - 2;
            const auto [end, ec] = std::from_chars(depth.data(), last, km);
            if (ec == std::errc() && end == last)
                h.DepthKm = km;
        }
    }
    std::string shindo = TextMember(*entry, "shindo").value_or("");
    for (const auto& [words, code] : {std::pair{"5弱", "5-"}, std::pair{"5強", "5+"},
                                      std::pair{"6弱", "6-"}, std::pair{"6強", "6+"}})
        if (shindo == words)
            shindo = code;
    if (info.Kind != TQuakeInfo::qkHypocentre)
        info.MaxIntensity = IntensityClass(shindo);
    // The list gives JMA's comments without their codes: parted by their wording.
    TForecastComments parted = SplitForecastComments(TextMember(*entry, "info").value_or(""), {});
    info.TsunamiComment = std::move(parted.Tsunami);
    info.OtherComments = std::move(parted.Others);
    TFeedEvent event;
    event.Kind = TFeedEvent::feQuakeInfo;
    event.QuakeInfo = std::move(info);
    return event;
}

} // namespace

std::string WolfxIntensityWords(std::string_view text) {
    for (std::string_view suffix : {std::string_view("程度以上"), std::string_view("以上")}) {
        if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
            const std::string words = IntensityWords(text.substr(0, text.size() - suffix.size()));
            return words.empty() ? "不明" : words + "程度以上";
        }
    }
    const std::string words = IntensityWords(text);
    return words.empty() ? "不明" : words;
}

TFeedEvent ReadWolfxMessage(std::string_view text) {
    std::string error;
    const auto message = ParseJson(text, error);
    if (!message)
        return TFeedEvent::Failure("not JSON: " + error);
    const std::string type = TextMember(*message, "type").value_or("");
    if (type == "heartbeat" || type == "pong") {
        TFeedEvent event;
        event.Kind = TFeedEvent::feKeepAlive;
        event.Text = type;
        return event;
    }
    if (type == "jma_eqlist")
        return ReadEqlist(*message);
    if (type != "jma_eew") {
        return TFeedEvent::Ignored("a message of type \"" + type + "\"");
    }

    TFeedReport report;
    report.EventId = IdMember(*message, "EventID").value_or("");
    if (report.EventId.empty())
        return TFeedEvent::Failure("jma_eew without EventID");
    const auto serial = IntegerMember(*message, "Serial");
    if (!serial)
        return TFeedEvent::Failure("jma_eew without Serial");
    report.Serial = *serial;
    const TJmaTelegram telegram =
        ReadJmaTelegram(TextMember(*message, "OriginalText").value_or(""));
    TakeMarks(*message, telegram, report);
    report.Last = BoolMember(*message, "isFinal").value_or(false);

    TFeedEvent event;
    const std::string announced = TextMember(*message, "AnnouncedTime").value_or("");
    if (const auto time = ParseJstSlashTime(announced)) {
        report.ReportTime = FormatJst14(*time);
        event.TimeMs = *time;
    }
    if (const auto origin = ParseJstSlashTime(TextMember(*message, "OriginTime").value_or("")))
        report.OriginTime = FormatJst14(*origin);

    if (!report.Cancelled) {
        report.EpicentreName = TextMember(*message, "Hypocenter").value_or("");
        report.Latitude = NumberMember(*message, "Latitude");
        report.Longitude = NumberMember(*message, "Longitude");
        report.Magnitude = NumberMember(*message, "Magunitude");
        report.DepthKm = NumberMember(*message, "Depth");
        report.MaxIntensity =
            WolfxIntensityWords(TextMember(*message, "MaxIntensity").value_or(""));
        report.AssumedHypocentre = BoolMember(*message, "isAssumption").value_or(false);
        report.EpicentreCode = telegram.EpicentreCode;
        report.AccuracyCode = telegram.AccuracyCode;
        report.WarnedAreas = telegram.WarnedAreas;
        report.AreaEstimates = telegram.AreaEstimates;
        report.OpenEstimateCodes = telegram.OpenEstimateCodes;
        report.Warning = BoolMember(*message, "isWarn").value_or(false);
    }
    event.Kind = TFeedEvent::feReport;
    event.Report = std::move(report);
    return event;
}

} // namespace tobrel
