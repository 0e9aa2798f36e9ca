/*
 * Turns one Wolfx message into a feed event. Heartbeats and pongs become keep-alives, and every
 * type other than jma_eew is ignored. An early warning becomes a report whose marks come both from
 * the JSON and from the JMA telegram read out of OriginalText. A missing EventID or Serial gives a
 * failure event instead.
 */
#include "feed/wolfx_message.h"

#include "feed/jma_telegram.h"
#include "feed/json_reading.h"
#include "feed/jst_time.h"

namespace tobrel {

using nlohmann::json;

namespace {

TFeedEvent Failure(std::string text) {
    return TFeedEvent::WithText(TFeedEvent::feFailure, std::move(text));
}

// A drill or a test by any of the message's marks: isTraining, Issue.Status
// and the telegram's own identifier. The telegram also marks a cancellation.
void TakeMarks(const json& message, const TJmaTelegram& telegram, TFeedReport& report) {
    const json* issue = Member(message, "Issue");
    const std::string status = issue ? TextMember(*issue, "Status").value_or("") : "";
    const std::string& code = telegram.DrillCode;
    // Each check uses both sources: the Issue.Status text and the telegram's DrillCode.
    const bool test = status == "試験" || code == "30" || code == "20";
    const bool drill = BoolMember(message, "isTraining").value_or(false) || status == "訓練" ||
                       code == "01" || code == "11";
    // A test takes precedence over a drill, so a message that matches both is marked rsTest.
    report.Status = test ? TFeedReport::rsTest : drill ? TFeedReport::rsDrill : TFeedReport::rsNormal;
    // The telegram code "11" counts both as a drill and as a cancellation.
    report.Cancelled =
        BoolMember(message, "isCancel").value_or(false) || code == "10" || code == "11";
}

} // namespace

std::string WolfxIntensityWords(std::string_view text) {
    // The longer suffix is tried first. Otherwise "程度以上" would be cut at "以上" and leave "程度" on
    // the intensity text. A text that is only a suffix is not split. Either suffix comes out as
    // "程度以上".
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
        return Failure("not JSON: " + error);
    const std::string type = TextMember(*message, "type").value_or("");
    // A heartbeat or pong keeps its type as the event's text.
    if (type == "heartbeat" || type == "pong") {
        TFeedEvent event;
        event.Kind = TFeedEvent::feKeepAlive;
        event.Text = type;
        return event;
    }
    if (type != "jma_eew") {
        return TFeedEvent::WithText(TFeedEvent::feIgnored, "a message of type \"" + type + "\"");
    }

    TFeedReport report;
    report.EventId = IdMember(*message, "EventID").value_or("");
    if (report.EventId.empty())
        return Failure("jma_eew without EventID");
    const auto serial = IntegerMember(*message, "Serial");
    if (!serial)
        return Failure("jma_eew without Serial");
    report.Serial = *serial;
    const TJmaTelegram telegram =
        ReadJmaTelegram(TextMember(*message, "OriginalText").value_or(""));
    TakeMarks(*message, telegram, report);
    report.Last = BoolMember(*message, "isFinal").value_or(false);

    TFeedEvent event;
    const std::string announced = TextMember(*message, "AnnouncedTime").value_or("");
    // The event time is set only when AnnouncedTime parses. If it does not, both TimeMs and
    // ReportTime keep their defaults.
    if (const auto time = ParseJstSlashTime(announced)) {
        report.ReportTime = FormatJst14(*time);
        event.TimeMs = *time;
    }
    if (const auto origin = ParseJstSlashTime(TextMember(*message, "OriginTime").value_or("")))
        report.OriginTime = FormatJst14(*origin);

    // A cancellation keeps only its id, serial, marks, final flag and times. It has no hypocentre,
    // intensity or areas.
    if (!report.Cancelled) {
        report.EpicentreName = TextMember(*message, "Hypocenter").value_or("");
        report.Latitude = NumberMember(*message, "Latitude");
        report.Longitude = NumberMember(*message, "Longitude");
        report.Magnitude = NumberMember(*message, "Magunitude");
        report.DepthKm = NumberMember(*message, "Depth");
        report.MaxIntensity =
            WolfxIntensityWords(TextMember(*message, "MaxIntensity").value_or(""));
        report.AssumedHypocentre = BoolMember(*message, "isAssumption").value_or(false);
        // The epicentre and accuracy codes and the warned areas come from the telegram text, not
        // from the JSON fields.
        report.EpicentreCode = telegram.EpicentreCode;
        report.AccuracyCode = telegram.AccuracyCode;
        report.WarnedAreas = telegram.WarnedAreas;
        report.Warning = BoolMember(*message, "isWarn").value_or(false);
    }
    event.Kind = TFeedEvent::feReport;
    event.Report = std::move(report);
    return event;
}

} // namespace tobrel
