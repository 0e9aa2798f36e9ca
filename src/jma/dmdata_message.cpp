/*
 * Reads DM-D.S.S messages into feed events. ReadDmdataMessage answers pings and passes keep-alives
 * and server errors through. For a data message it undoes the body's encoding, checks the id
 * against the SHA-384 of those bytes, and only then checks the type and inflates gzip. The JSON
 * document then goes to the reader that ReaderOf picks by telegram type. ReadDmdataTelegram takes
 * that last path for a head and body already split, detecting gzip by its magic bytes. EewReportOf
 * maps an eew-information document into a report.
 */
#include "jma/dmdata_message.h"

#include <algorithm>
#include <string>

#include "common/jst_time.h"
#include "jma/body_decoding.h"
#include "jma/jma_document.h"
#include "jma/jma_information.h"
#include "jma/jma_telegram.h"
#include "jma/json_reading.h"
#include "jma/later_information.h"

namespace tobrel {

using nlohmann::json;

namespace {

// A longer pingId is left out of the pong, and a note is written instead.
constexpr std::size_t MaxPingIdBytes = 64;

// forecastMaxInt {from, to}: the upper bound, or "<from>程度以上" when open.
std::string MaxIntensityWords(const json& body) {
    const json* intensity = Member(body, "intensity");
    const json* range = intensity ? Member(*intensity, "forecastMaxInt") : nullptr;
    // With no forecast range at all the result is "不明", not empty, unlike the long-period words.
    if (range == nullptr)
        return "不明";
    const std::string from = TextMember(*range, "from").value_or("");
    const std::string to = TextMember(*range, "to").value_or("");
    if (to == "over") {
        const std::string words = IntensityWords(from);
        return words.empty() ? "不明" : words + "程度以上";
    }
    // An absent "to" falls back to "from". Words that IntensityWords cannot give become "不明".
    const std::string words = IntensityWords(to.empty() ? from : to);
    return words.empty() ? "不明" : words;
}

// forecastMaxLgInt {from, to} as MaxLongPeriodClass says; empty without one.
std::string MaxLongPeriodWords(const json& body) {
    const json* intensity = Member(body, "intensity");
    const json* range = intensity ? Member(*intensity, "forecastMaxLgInt") : nullptr;
    if (range == nullptr)
        return {};
    auto isClass = [](const std::string& text) {
        // Only a single digit from 0 to 4 is a class. Once the range exists, any other value, an
        // empty one included, gives "不明".
        return text.size() == 1 && text[0] >= '0' && text[0] <= '4';
    };
    const std::string from = TextMember(*range, "from").value_or("");
    const std::string to = TextMember(*range, "to").value_or("");
    if (to == "over")
        return isClass(from) ? from + "程度以上" : "不明";
    return isClass(to) ? to : "不明";
}

// A region of intensity.regions under warning: isWarning, or one of the
// warning's kinds (10, 11, 19; the forecast's are 00, 01, 09).
bool WarnedRegion(const json& region) {
    // The isWarning flag settles the question first. Otherwise the region's kind.code decides.
    if (BoolMember(region, "isWarning").value_or(false))
        return true;
    const json* kind = Member(region, "kind");
    const std::string code = kind ? TextMember(*kind, "code").value_or("") : "";
    return code == "10" || code == "11" || code == "19";
}

// The areas under warning: their 3-digit codes, each once, and their names.
// They are body.regions; a telegram without them that still carries a
// warning (a 緊急地震速報（予報）, VXSE44, of a quake with a warning) names
// them among the forecast's intensity.regions.
void ReadWarnedAreas(const json& body, TFeedReport& report) {
    const json* regions = Member(body, "regions");
    bool fromIntensity = false;
    // The reader falls back to intensity.regions only when body.regions is absent. Regions from
    // there must pass WarnedRegion, whereas every body.regions entry with a valid code is taken.
    if (regions == nullptr) {
        const json* intensity = Member(body, "intensity");
        regions = intensity ? Member(*intensity, "regions") : nullptr;
        fromIntensity = true;
    }
    if (regions == nullptr || !regions->is_array())
        return;
    std::string& codes = report.WarnedAreas;
    for (const json& region : *regions) {
        if (fromIntensity && !WarnedRegion(region))
            continue;
        const std::string code = TextMember(region, "code").value_or("");
        const bool threeDigits =
            code.size() == 3 && code.find_first_not_of("0123456789") == std::string::npos;
        if (!threeDigits)
            continue;
        bool seen = false;
        // WarnedAreas is one string of 3-digit codes joined together, so it is scanned in steps of
        // 3. For example, "301302" already holds "302".
        for (std::size_t k = 0; k + 3 <= codes.size(); k += 3)
            seen = seen || codes.compare(k, 3, code) == 0;
        if (seen)
            continue;
        codes += code;
        // A name is added only for a new code and only when it is non-empty. WarnedAreaNames can
        // therefore be shorter than the list of codes and need not line up with it.
        if (auto name = TextMember(region, "name"); name && !name->empty())
            report.WarnedAreaNames.push_back(std::move(*name));
    }
}

// body.intensity.regions: each area's estimated intensity, the upper bound
// of its range (the lower when the range is open upwards, and the area is
// then among the open ones), each area once.
void ReadAreaEstimates(const json& body, TFeedReport& report) {
    const json* intensity = Member(body, "intensity");
    const json* regions = intensity ? Member(*intensity, "regions") : nullptr;
    if (regions == nullptr || !regions->is_array())
        return;
    for (const json& region : *regions) {
        const std::string code = TextMember(region, "code").value_or("");
        const json* range = Member(region, "forecastMaxInt");
        if (code.size() != 3 || code.find_first_not_of("0123456789") != std::string::npos ||
            range == nullptr)
            continue;
        const std::string to = TextMember(*range, "to").value_or("");
        const std::string klass =
            IntensityClass(to == "over" ? TextMember(*range, "from").value_or("") : to);
        const bool seen =
            std::any_of(report.AreaEstimates.begin(), report.AreaEstimates.end(),
                        [&](const TAreaIntensity& area) { return area.Code == code; });
        if (klass.empty() || seen)
            continue;
        report.AreaEstimates.push_back({code, TextMember(region, "name").value_or(""), klass});
        // Recording the open code lets AreaForecasts mark that area OrMore.
        if (to == "over")
            report.OpenEstimateCodes.push_back(code);
    }
}

void ReadEarthquake(const json& earthquake, TFeedReport& report) {
    report.OriginTime = JstTimeMember(earthquake, "originTime");
    if (report.OriginTime.empty()) // an assumed hypocentre has only the detection time
        report.OriginTime = JstTimeMember(earthquake, "arrivalTime");
    // AssumedHypocentre is set only by this exact condition text. AreaForecasts then computes no
    // estimates.
    report.AssumedHypocentre = TextMember(earthquake, "condition").value_or("") == "仮定震源要素";
    if (const json* hypocentre = Member(earthquake, "hypocenter")) {
        report.EpicentreName = TextMember(*hypocentre, "name").value_or("");
        report.EpicentreCode = TextMember(*hypocentre, "code").value_or("");
        if (const json* coordinate = Member(*hypocentre, "coordinate")) {
            if (const json* latitude = Member(*coordinate, "latitude"))
                report.Latitude = NumberMember(*latitude, "value");
            if (const json* longitude = Member(*coordinate, "longitude"))
                report.Longitude = NumberMember(*longitude, "value");
        }
        if (const json* depth = Member(*hypocentre, "depth"))
            report.DepthKm = NumberMember(*depth, "value");
        if (const json* accuracy = Member(*hypocentre, "accuracy")) {
            const json* epicentres = Member(*accuracy, "epicenters");
            // Only the first epicenters entry is read, and only when it is a string.
            if (epicentres && epicentres->is_array() && !epicentres->empty() &&
                (*epicentres)[0].is_string())
                report.AccuracyCode = (*epicentres)[0].get<std::string>();
        }
    }
    if (const json* magnitude = Member(earthquake, "magnitude"))
        report.Magnitude = NumberMember(*magnitude, "value");
}

// The body as sent: its encoding (base64 or utf-8) undone, still compressed.
std::optional<std::string> SentBytes(const json& message, std::string& error) {
    const auto body = TextMember(message, "body");
    if (!body) {
        error = "a data message without a body";
        return std::nullopt;
    }
    // Without an encoding the body text is taken as the sent bytes.
    const std::string encoding = TextMember(message, "encoding").value_or("utf-8");
    if (encoding == "utf-8")
        return *body;
    if (encoding != "base64") {
        error = "unknown encoding " + encoding;
        return std::nullopt;
    }
    // error is set only when decoding fails. The optional result is returned in either case.
    auto decoded = DecodeBase64(*body);
    if (!decoded)
        error = "the body is not Base64";
    return decoded;
}

bool IsDataId(std::string_view id) {
    // 96 lowercase hex digits are 48 bytes, the length of a SHA-384 digest.
    return id.size() == 96 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string LowerCase(std::string text) {
    // Only A to F are lowered, which is enough for hex. Any other letter stays as it is, so
    // IsDataId still refuses the id.
    for (char& c : text)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

using TReader = TFeedEvent (*)(std::string_view);

// Any type not listed gives nullptr, and both NotRead and IsReadDmdataType rely on this.
// ReadDocument calls the result without checking it, so NotRead must come first.
TReader ReaderOf(std::string_view type) {
    if (type == "VXSE43" || type == "VXSE44" || type == "VXSE45")
        return ReadEewInformation;
    if (type == "VXSE51" || type == "VXSE52" || type == "VXSE53")
        return ReadEarthquakeInformation;
    if (type == "VTSE41")
        return ReadTsunamiInformation;
    if (type == "VTSE51" || type == "VTSE52")
        return ReadTsunamiObservation;
    if (type == "VXSE62")
        return ReadLongPeriodInformation;
    if (type == "VYSE50" || type == "VYSE51" || type == "VYSE52")
        return ReadNankaiInformation;
    return nullptr;
}

// The event of a telegram the feed does not read; nothing when it reads it.
std::optional<TFeedEvent> NotRead(const TDmdataHead& head) {
    // The type is checked before the format, so a telegram of an unread type is named by its type
    // alone.
    if (ReaderOf(head.Type) == nullptr)
        return TFeedEvent::Ignored("data of type " + head.Type);
    if (head.Format != "json")
        return TFeedEvent::Ignored(head.Type + " in format " + head.Format);
    return std::nullopt;
}

TFeedEvent ReadDocument(const TDmdataHead& head, std::string_view document) {
    // Precondition: NotRead found nothing for head, so the reader is not null.
    TFeedEvent event = ReaderOf(head.Type)(document);
    if (event.Kind == TFeedEvent::feFailure)
        event.Text = head.Type + ": " + event.Text;
    // The head's time and id always replace whatever the reader set. The id is what lets one
    // telegram be recognised when it arrives again.
    event.TimeMs = head.TimeMs;
    event.DataId = head.Id;
    return event;
}

TFeedEvent EewReportOf(const TJmaDocument& document) {
    const json& root = document.Root;
    TFeedReport report;
    const std::string status = TextMember(root, "status").value_or("");
    // Any status other than 訓練 or 試験, an absent one included, counts as normal.
    report.Status = status == "訓練"   ? TFeedReport::rsDrill
                    : status == "試験" ? TFeedReport::rsTest
                                       : TFeedReport::rsNormal;
    report.EventId = TextMember(root, "eventId").value_or("");
    // An eventId, a serialNo and a body are each required, and each one that is missing gives a
    // failure event.
    if (report.EventId.empty())
        return TFeedEvent::Failure("a report without eventId");
    const auto serial = IntegerMember(root, "serialNo");
    if (!serial)
        return TFeedEvent::Failure("a report without a serial number");
    report.Serial = *serial;
    report.ReportTime = JstTimeMember(root, "reportDateTime");
    const json* body = document.Body();
    if (body == nullptr)
        return TFeedEvent::Failure("a report without body");
    report.Last = BoolMember(*body, "isLastInfo").value_or(false);
    // Either isCanceled or an infoType of 取消 marks a cancellation.
    report.Cancelled = BoolMember(*body, "isCanceled").value_or(false) ||
                       TextMember(root, "infoType").value_or("") == "取消";
    // A cancellation carries no hypocentre, intensities or areas.
    if (!report.Cancelled) {
        if (const json* earthquake = Member(*body, "earthquake"))
            ReadEarthquake(*earthquake, report);
        report.MaxIntensity = MaxIntensityWords(*body);
        report.MaxLongPeriodClass = MaxLongPeriodWords(*body);
        ReadWarnedAreas(*body, report);
        ReadAreaEstimates(*body, report);
        report.Warning = BoolMember(*body, "isWarning").value_or(false);
    }
    TFeedEvent event;
    event.Kind = TFeedEvent::feReport;
    event.Report = std::move(report);
    return event;
}

} // namespace

TFeedEvent ReadEewInformation(std::string_view document) {
    return ReadJmaDocument(document, "eew-information", EewReportOf);
}

TFeedEvent ReadDmdataMessage(std::string_view text) {
    std::string error;
    const auto message = ParseJson(text, error);
    if (!message)
        return TFeedEvent::Failure("not JSON: " + error);
    const std::string type = TextMember(*message, "type").value_or("");
    if (type == "ping") {
        TFeedEvent event;
        event.Kind = TFeedEvent::feReply;
        json pong{{"type", "pong"}};
        // The id goes back only as the short text it should be.
        const auto id = TextMember(*message, "pingId");
        // The pong always goes back. A pingId that is absent gets no note, while one that is
        // present but not a short text gets a note in Text.
        if (id && id->size() <= MaxPingIdBytes)
            pong["pingId"] = *id;
        else if (Member(*message, "pingId") != nullptr)
            event.Text = "a ping whose pingId is not a text of at most " +
                         std::to_string(MaxPingIdBytes) + " bytes: answered without it";
        event.Reply = pong.dump();
        return event;
    }
    // Both start and pong only show that the connection is alive.
    if (type == "start" || type == "pong") {
        TFeedEvent event;
        event.Kind = TFeedEvent::feKeepAlive;
        event.Text = type;
        return event;
    }
    if (type == "error") {
        TFeedEvent event;
        event.Kind = TFeedEvent::feServerError;
        event.Text = TextMember(*message, "error").value_or("(no message)");
        // A numeric or text code is added in parentheses. Close reports the server's close flag.
        if (const auto code = IdMember(*message, "code"))
            event.Text += " (" + *code + ")";
        event.Close = BoolMember(*message, "close").value_or(false);
        return event;
    }
    if (type != "data")
        return TFeedEvent::Ignored("a message of type \"" + type + "\"");

    const json* head = Member(*message, "head");
    TDmdataHead telegram;
    telegram.Type = head ? TextMember(*head, "type").value_or("") : "";
    telegram.Classification = TextMember(*message, "classification").value_or("");
    telegram.Format = TextMember(*message, "format").value_or("");
    const json* passing = Member(*message, "passing");
    // The time of the last passing entry is preferred. When that entry is missing or its time does
    // not parse, head.time is tried instead.
    if (passing && passing->is_array() && !passing->empty())
        if (const auto time = TextMember(passing->back(), "time"))
            telegram.TimeMs = ParseIsoTime(*time);
    if (!telegram.TimeMs && head)
        if (const auto time = TextMember(*head, "time"))
            telegram.TimeMs = ParseIsoTime(*time);
    // The label prefixes every failure text from here on, and "data" is used when the head names
    // no type.
    const std::string label = telegram.Type.empty() ? "data" : telegram.Type;

    // The id covers the body after its encoding is undone and before it is inflated. The check
    // therefore sits between those two steps, and it runs even for types that are not read.
    const auto sent = SentBytes(*message, error);
    if (!sent)
        return TFeedEvent::Failure(label + ": " + error);
    // The id is lowercased so that uppercase hex is accepted, matching the lowercase output of
    // DataId.
    const std::string id = LowerCase(TextMember(*message, "id").value_or(""));
    if (!IsDataId(id))
        return TFeedEvent::Failure(label + ": refused, its id is not a SHA-384 in hex");
    if (id != DataId(*sent))
        return TFeedEvent::Failure(label + ": refused, its id is not the SHA-384 of its body");
    telegram.Id = id;
    if (auto skip = NotRead(telegram))
        return std::move(*skip);

    const std::string compression = TextMember(*message, "compression").value_or("");
    // Without a compression the sent bytes are the document itself.
    if (compression.empty())
        return ReadDocument(telegram, *sent);
    if (compression != "gzip")
        return TFeedEvent::Failure(label + ": unknown compression " + compression);
    const auto inflated = InflateGzip(*sent);
    if (!inflated)
        return TFeedEvent::Failure(label + ": the body is not a whole gzip stream");
    return ReadDocument(telegram, *inflated);
}

TFeedEvent ReadDmdataTelegram(const TDmdataHead& head, std::string_view body) {
    if (auto skip = NotRead(head))
        return std::move(*skip);
    // Here no id is checked. The body is inflated only when it starts with the gzip magic bytes 1f
    // 8b, and is read as it stands otherwise.
    if (body.size() >= 2 && body[0] == '\x1f' && body[1] == '\x8b') {
        const auto inflated = InflateGzip(body);
        if (!inflated)
            return TFeedEvent::Failure(head.Type + ": the body is not a whole gzip stream");
        return ReadDocument(head, *inflated);
    }
    return ReadDocument(head, body);
}

bool IsReadDmdataType(std::string_view type) {
    return ReaderOf(type) != nullptr;
}

} // namespace tobrel
