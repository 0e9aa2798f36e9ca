/*
 * Tests the readers that turn DM-D.S.S and Wolfx feed messages into TFeedEvent values, and JMA's
 * coded early-warning text into TJmaTelegram. Most tests build a message from WarningDocument or a
 * fixture with the feed_samples helpers (DmdataData, DmdataSent, Gzip, EncodeBase64, DataId), pass
 * it to a reader, and check the event's Kind and its report fields. ReportOf unwraps the report
 * and flags any event that is not one. Other tests cover the ping and error control messages, the
 * JSON nesting limit of ParseJson, and the record line that MakeRecordLine writes from a report.
 */
#include <cctype>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feed_samples.h"
#include "jma/dmdata_message.h"
#include "jma/jma_telegram.h"
#include "jma/json_reading.h"
#include "jma/record_line.h"
#include "jma/wolfx_message.h"
#include "temp_folder.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

// An eew-information document under warning. Its regions repeat code 220 and include 9999, which
// is no area, so the tests can check that both are left out of WarnedAreas. Its forecastMaxInt
// runs from 5- to 5+, so MaxIntensity comes from the upper bound.
const char* WarningDocument = R"({
  "_schema": {"type": "eew-information", "version": "1.0.0"},
  "status": "通常", "infoType": "発表",
  "reportDateTime": "2011-03-11T14:46:48+09:00",
  "eventId": "20110311144640", "serialNo": "4",
  "body": {
    "isLastInfo": false, "isCanceled": false, "isWarning": true,
    "regions": [{"code": "220", "name": "宮城県北部"}, {"code": "221", "name": "宮城県南部"},
                {"code": "220", "name": "宮城県北部"}, {"code": "9999", "name": "not an area"}],
    "earthquake": {
      "originTime": "2011-03-11T14:46:18+09:00", "arrivalTime": "2011-03-11T14:46:31+09:00",
      "hypocenter": {"code": "288", "name": "三陸沖",
        "coordinate": {"latitude": {"text": "38.1˚N", "value": "38.1000"},
                       "longitude": {"text": "142.9˚E", "value": "142.9000"}},
        "depth": {"type": "深さ", "unit": "km", "value": "10"},
        "accuracy": {"epicenters": ["4", "4"], "depth": "4", "magnitudeCalculation": "2",
                     "numberOfMagnitudeCalculation": "5"}},
      "magnitude": {"type": "マグニチュード", "unit": "Mj", "value": "7.2"}},
    "intensity": {"forecastMaxInt": {"from": "5-", "to": "5+"}}
  }})";

// message (a JSON object) with key set to value.
std::string WithMember(const std::string& message, const char* key, const nlohmann::json& value) {
    // Throws on text that is not JSON, so it is only given messages built by the helpers. A
    // nullptr value stores a JSON null, which the "no id" case relies on.
    nlohmann::json changed = nlohmann::json::parse(message);
    changed[key] = value;
    // The message is written out again as text because every reader takes the text of the message.
    return changed.dump();
}

TFeedReport ReportOf(const TFeedEvent& event) {
    // EXPECT rather than ASSERT, so the test keeps going. A non-report event still returns its
    // Report, and the checks that follow then fail against its fields as well.
    EXPECT_EQ(event.Kind, TFeedEvent::feReport) << event.Text;
    return event.Report;
}

} // namespace

TEST(DmdataMessage, WarningInEveryBodyForm) {
    // Gzip then Base64, Base64 of the plain text, and the plain text sent as UTF-8. An empty
    // compression means none.
    for (const auto& [compression, encoding] :
         {std::pair{"gzip", "base64"}, std::pair{"", "base64"}, std::pair{"", "utf-8"}}) {
        // Names the body form in any failure, because all three forms share the same checks.
        SCOPED_TRACE(std::string(compression) + "/" + encoding);
        const TFeedEvent event =
            ReadDmdataMessage(DmdataData(WarningDocument, compression, encoding));
        const TFeedReport report = ReportOf(event);
        EXPECT_EQ(report.EventId, "20110311144640");
        EXPECT_EQ(report.Serial, 4);
        EXPECT_EQ(report.Status, TFeedReport::rsNormal);
        EXPECT_FALSE(report.Cancelled);
        EXPECT_FALSE(report.Last);
        // Times lose their separators and offset and keep the local clock:
        // "2011-03-11T14:46:48+09:00" gives "20110311144648".
        EXPECT_EQ(report.ReportTime, "20110311144648");
        EXPECT_EQ(report.OriginTime, "20110311144618");
        EXPECT_EQ(report.EpicentreName, "三陸沖");
        EXPECT_EQ(report.EpicentreCode, "288");
        EXPECT_DOUBLE_EQ(report.Latitude.value_or(0), 38.1);
        EXPECT_DOUBLE_EQ(report.Longitude.value_or(0), 142.9);
        EXPECT_DOUBLE_EQ(report.Magnitude.value_or(0), 7.2);
        EXPECT_DOUBLE_EQ(report.DepthKm.value_or(0), 10);
        // The range 5- to 5+ is written from its upper bound: "5+" becomes "5強".
        EXPECT_EQ(report.MaxIntensity, "5強");
        EXPECT_EQ(report.AccuracyCode, "4");
        // The region codes are joined in order. The repeated 220 and the non-area 9999 are
        // dropped, which gives "220" + "221".
        EXPECT_EQ(report.WarnedAreas, "220221");
        // Each area's name once, beside its code; the map lists them.
        EXPECT_EQ(report.WarnedAreaNames, (std::vector<std::string>{"宮城県北部", "宮城県南部"}));
        EXPECT_TRUE(report.Warning);
        EXPECT_FALSE(report.AssumedHypocentre);
        ASSERT_TRUE(event.TimeMs.has_value());
        EXPECT_EQ(*event.TimeMs, 1704093022300LL);
    }
}

// A data message is read only when its id is the SHA-384 of its body as
// sent (Base64 undone, still compressed); the id goes with the event.
TEST(DmdataMessage, DataIdIsCheckedAndCarried) {
    // DataId is the SHA-384 digest as 96 lowercase hex characters. It is checked here against the
    // digest of "abc".
    EXPECT_EQ(DataId("abc"), "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
                             "8086072ba1e7cc2358baeca134c825a7");
    const std::string gzipped = Gzip(WarningDocument);
    // DmdataSent takes bytes that are already compressed, so the id it sets can be compared with
    // the digest of exactly these gzip bytes.
    const std::string message = DmdataSent(gzipped, "gzip", "base64", "VXSE45");
    const TFeedEvent read = ReadDmdataMessage(message);
    ASSERT_EQ(read.Kind, TFeedEvent::feReport) << read.Text;
    EXPECT_EQ(read.DataId, DataId(gzipped));

    // The same id in uppercase hex must still be accepted. The event then carries the lowercase
    // form, which the check below compares against.
    std::string upper = DataId(gzipped);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadDmdataMessage(WithMember(message, "id", upper)).DataId, DataId(gzipped));

    // Each of these messages must fail with "refused" in its text and no DataId. Only the digest
    // of the Base64-decoded, still-compressed body is accepted.
    const struct {
        const char* Description;
        std::string Message;
    } refused[] = {
        {"the id of the inflated document", WithMember(message, "id", DataId(WarningDocument))},
        {"the id of the Base64 text", WithMember(message, "id", DataId(EncodeBase64(gzipped)))},
        {"the id of another telegram", WithMember(message, "id", DataId(Gzip("{}")))},
        {"an id cut short", WithMember(message, "id", DataId(gzipped).substr(0, 95))},
        {"a SHA-256 instead", WithMember(message, "id", DataId(gzipped).substr(0, 64))},
        {"no id", WithMember(message, "id", nullptr)},
        {"an id that is a number", WithMember(message, "id", 1)},
        {"a body changed under its id",
         WithMember(message, "body", EncodeBase64(Gzip(std::string(WarningDocument) + " ")))},
        {"an ignored type with a wrong id",
         WithMember(DmdataSent("x", "", "utf-8", "VPWW54"), "id", DataId("y"))},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Description);
        const TFeedEvent event = ReadDmdataMessage(c.Message);
        EXPECT_EQ(event.Kind, TFeedEvent::feFailure);
        EXPECT_NE(event.Text.find("refused"), std::string::npos) << event.Text;
        EXPECT_TRUE(event.DataId.empty());
    }
}

// A body fetched on its own (the telegram list's url) is read as the same
// body arriving in a data message: the same event, plain or gzip.
TEST(DmdataMessage, FetchedBodyReadsAsTheLiveMessage) {
    // One fixture of each kind: earthquake information, tsunami information and an early warning.
    for (const auto& [type, fixture] : {std::pair{"VXSE53", "vxse53-2021-fukushima.json"},
                                        std::pair{"VTSE41", "vtse41-major.json"},
                                        std::pair{"VXSE45", "vxse45-assumed-hypocentre.json"}}) {
        SCOPED_TRACE(fixture);
        const std::string document = FixtureText(fixture);
        // The live reading is the reference. Its DataId and TimeMs go into the head below, so the
        // fetched reading can be expected to match them.
        const TFeedEvent live = ReadDmdataMessage(DmdataData(document, "gzip", "base64", type));
        ASSERT_NE(live.Kind, TFeedEvent::feFailure) << live.Text;
        // The head's fields are the data id, the classification, the telegram type, the format and
        // the time, taken from the live event.
        const TDmdataHead head{live.DataId, "telegram.earthquake", type, "json", live.TimeMs};
        // Once as plain text and once gzipped. The reader tells the two apart itself, because the
        // head says nothing of compression.
        for (const std::string& body : {document, Gzip(document)}) {
            const TFeedEvent fetched = ReadDmdataTelegram(head, body);
            EXPECT_EQ(fetched.Kind, live.Kind) << fetched.Text;
            EXPECT_EQ(fetched.DataId, live.DataId);
            EXPECT_EQ(fetched.TimeMs, live.TimeMs);
            // Only one of Report, QuakeInfo and TsunamiInfo is filled for a given type. The other
            // two stay default in both events, so all three comparisons hold.
            EXPECT_EQ(fetched.Report.EventId, live.Report.EventId);
            EXPECT_EQ(fetched.QuakeInfo.Marks.EventId, live.QuakeInfo.Marks.EventId);
            EXPECT_EQ(fetched.TsunamiInfo.Marks.EventId, live.TsunamiInfo.Marks.EventId);
        }
    }
    const TDmdataHead xml{DataId("x"), "telegram.earthquake", "VXSE53", "xml", std::nullopt};
    // An XML telegram is ignored rather than failed.
    EXPECT_EQ(ReadDmdataTelegram(xml, "<Report/>").Kind, TFeedEvent::feIgnored);
    const TDmdataHead json{DataId("x"), "telegram.earthquake", "VXSE53", "json", std::nullopt};
    // The first 12 bytes of a gzip stream give a truncated stream. That is a failure, unlike the
    // XML case above.
    EXPECT_EQ(ReadDmdataTelegram(json, Gzip("{}").substr(0, 12)).Kind, TFeedEvent::feFailure);
}

TEST(DmdataMessage, StatusCancellationAssumedHypocentreAndOpenRange) {
    // ReadEewInformation reads the bare document, without a data message around it. Here 訓練 marks
    // a drill, and a body with no intensity gives "不明".
    const TFeedReport drill = ReportOf(ReadEewInformation(
        R"({"status":"訓練","eventId":"1","serialNo":"2","body":{"isLastInfo":false,"isCanceled":false}})"));
    EXPECT_EQ(drill.Status, TFeedReport::rsDrill);
    EXPECT_EQ(drill.MaxIntensity, "不明");
    // 試験 marks a test. A body that is empty still yields a report, because eventId and serialNo
    // are present.
    const TFeedReport test =
        ReportOf(ReadEewInformation(R"({"status":"試験","eventId":"1","serialNo":"2","body":{}})"));
    EXPECT_EQ(test.Status, TFeedReport::rsTest);

    const TFeedReport cancelled = ReportOf(ReadEewInformation(
        R"({"status":"通常","infoType":"取消","reportDateTime":"2024-01-01T16:11:33+09:00",
            "eventId":"20240101161133","serialNo":"6","body":{"isLastInfo":true,"isCanceled":true,
            "text":"先ほどの緊急地震速報を取り消します。"}})"));
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_TRUE(cancelled.Last);
    EXPECT_EQ(cancelled.Serial, 6);
    EXPECT_EQ(cancelled.ReportTime, "20240101161133");

    // An assumed hypocentre comes with no originTime, so OriginTime is taken from arrivalTime
    // ("20230505215720"). A range open upwards from 5- is read as "5弱程度以上", and with no coordinate
    // the latitude stays empty.
    const TFeedReport assumed = ReportOf(ReadEewInformation(
        R"({"eventId":"9","serialNo":"1","body":{"earthquake":{
            "arrivalTime":"2023-05-05T21:57:20+09:00","condition":"仮定震源要素",
            "hypocenter":{"depth":{"value":"10"}},"magnitude":{"value":"1.0"}},
            "intensity":{"forecastMaxInt":{"from":"5-","to":"over"}}}})"));
    EXPECT_TRUE(assumed.AssumedHypocentre);
    EXPECT_EQ(assumed.OriginTime, "20230505215720");
    EXPECT_EQ(assumed.MaxIntensity, "5弱程度以上");
    EXPECT_FALSE(assumed.Latitude.has_value());
}

// JMA's published early warnings (tests/jma/fixtures) as DM-D.S.S delivers
// them, in the record line: a 予報 that carries a warning names its warned
// areas, and an assumed hypocentre says so, without its placeholder size;
// each names its areas' forecasts.
TEST(DmdataMessage, EarlyWarningsAsJmaMeansThem) {
    // Line is the whole record line without its last field. JmaGroups are the groups of that last
    // field that carry no leading '*', and Computed says whether any group does.
    const struct {
        const char* Name;
        const char* Type;
        const char* Fixture;
        std::string Line; // but for its last field, the areas' forecasts
        std::vector<std::string> JmaGroups;
        bool Computed;
    } cases[] = {
        {"VXSE44 of 2018-09-06: its warned areas are those of intensity.regions under warning "
         "(kinds 19 and 11), not those of the forecast (01)",
         "VXSE44", "vxse44-2018-iburi.json",
         "0,20180906030805,26,1,20180906031016,20240101161100,20180906030759,胆振地方中東部,146,"
         "42.70N 142.00E,7.0,30,,7,,,0,146102122100,正常,,,",
         {"7:146", "6+:102", "6-:122100", "4:126105"}, true},
        {"a warning of an assumed hypocentre (仮定震源要素): no magnitude nor depth", "VXSE45",
         "vxse45-assumed-hypocentre.json",
         "0,20200102000005,1,0,20200102000012,20240101161100,20200102000005,胆振地方中東部,146,"
         "42.70N 141.90E,,,,5弱,,,4,146102,仮定震源,,,",
         {"5-:146102"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each fixture is wrapped in a gzip and Base64 data message of its own type, as the live
        // feed sends it.
        const TFeedReport report = ReportOf(ReadDmdataMessage(
            DmdataData(FixtureText(c.Fixture), "gzip",
                       "base64", c.Type)));
        EXPECT_TRUE(report.Warning);
        // JMA's areas, strongest first; then, but for an assumed hypocentre,
        // the feed's own estimates for the others (area_forecast_test.cpp).
        const std::string line = MakeRecordLine(report, "20240101161100", std::nullopt);
        // The line is split at its last comma, so the fixed fields are compared whole and the area
        // forecasts separately.
        EXPECT_EQ(line.substr(0, line.rfind(',')), c.Line);
        std::vector<std::string> groups;
        bool computed = false;
        // The area forecasts are '/'-separated groups of the form "class:codes". A leading '*'
        // marks the feed's own estimate rather than JMA's.
        std::istringstream field(line.substr(line.rfind(',') + 1));
        for (std::string group; std::getline(field, group, '/');) {
            computed = computed || group.starts_with('*');
            if (!group.starts_with('*'))
                groups.push_back(group);
        }
        EXPECT_EQ(groups, c.JmaGroups);
        // The assumed hypocentre of VXSE45 expects no '*' group, and its line above leaves the
        // magnitude and depth fields empty.
        EXPECT_EQ(computed, c.Computed);
    }
}

// forecastMaxLgInt as field 22 of the record line takes it.
TEST(DmdataMessage, ForecastLongPeriodClass) {
    // Intensity is the body.intensity object to embed, and Class is the MaxLongPeriodClass
    // expected from it.
    const struct {
        const char* Intensity; // body.intensity
        const char* Class;
    } cases[] = {
        {R"({"forecastMaxInt":{"from":"5-","to":"5+"},"forecastMaxLgInt":{"from":"2","to":"3"}})", "3"},
        {R"({"forecastMaxLgInt":{"from":"3","to":"over"}})", "3程度以上"},
        {R"({"forecastMaxLgInt":{"from":"0","to":"0"}})", "0"},
        {R"({"forecastMaxLgInt":{"from":"不明","to":"不明"}})", "不明"},
        {R"({"forecastMaxLgInt":{"from":"5","to":"over"}})", "不明"},
        {R"({"forecastMaxLgInt":{"from":"1","to":"4+"}})", "不明"},
        {R"({"forecastMaxInt":{"from":"4","to":"4"}})", ""}, // VXSE44, or a deep quake
    };
    for (const auto& c : cases) {
        const TFeedReport report = ReportOf(ReadEewInformation(
            std::string(R"({"eventId":"1","serialNo":"1","body":{"intensity":)") + c.Intensity + "}}"));
        EXPECT_EQ(report.MaxLongPeriodClass, c.Class) << c.Intensity;
    }
}

TEST(DmdataMessage, ControlMessages) {
    // A ping is answered by an feReply event whose Reply is the pong to send. The replies are
    // compared as parsed JSON, so key order does not matter.
    const TFeedEvent ping = ReadDmdataMessage(R"({"type":"ping","pingId":"012345"})");
    ASSERT_EQ(ping.Kind, TFeedEvent::feReply);
    EXPECT_EQ(nlohmann::json::parse(ping.Reply),
              nlohmann::json::parse(R"({"type":"pong","pingId":"012345"})"));
    // With no pingId, the pong carries none either.
    EXPECT_EQ(nlohmann::json::parse(ReadDmdataMessage(R"({"type":"ping"})").Reply),
              nlohmann::json::parse(R"({"type":"pong"})"));
    // start is treated as a sign that the connection is alive.
    EXPECT_EQ(ReadDmdataMessage(R"({"type":"start","socketId":1})").Kind, TFeedEvent::feKeepAlive);

    const TFeedEvent error =
        ReadDmdataMessage(R"({"type":"error","error":"Server error.","code":4503,"close":true})");
    EXPECT_EQ(error.Kind, TFeedEvent::feServerError);
    EXPECT_TRUE(error.Close);
    // The server's text and code are joined as "text (code)".
    EXPECT_EQ(error.Text, "Server error. (4503)");
    EXPECT_FALSE(
        ReadDmdataMessage(R"({"type":"error","error":"x","code":4640,"close":false})").Close);
}

// The ping's id goes back only as a short text; nothing in it can end the feed.
TEST(DmdataMessage, PingIdIsEchoedOnlyAsAShortText) {
    // Two hundred thousand brackets, far past the depth limit, to show that the limit turns such
    // an id into a failure instead of a reply.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        const char* Description;
        // The id is spliced into the message as raw JSON text, so it can be a number, an object or
        // an array as well as a string.
        std::string PingId; // as JSON
        std::optional<std::string> Echoed;
    } cases[] = {
        {"a text", R"("p-1")", "p-1"},
        {"64 bytes", '"' + std::string(64, 'a') + '"', std::string(64, 'a')},
        {"65 bytes", '"' + std::string(65, 'a') + '"', std::nullopt},
        {"a number", "7", std::nullopt},
        {"an object", R"({"id":"x"})", std::nullopt},
        {"an array 100,000 levels deep", deep, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Description);
        const TFeedEvent event =
            ReadDmdataMessage(R"({"type":"ping","pingId":)" + c.PingId + "}");
        if (c.PingId == deep) {
            EXPECT_EQ(event.Kind, TFeedEvent::feFailure);
            // The parse is cut off at the 64-level limit, and the text says so.
            EXPECT_NE(event.Text.find("deeper than 64"), std::string::npos) << event.Text;
            continue;
        }
        ASSERT_EQ(event.Kind, TFeedEvent::feReply);
        nlohmann::json pong{{"type", "pong"}};
        if (c.Echoed)
            pong["pingId"] = *c.Echoed;
        EXPECT_EQ(nlohmann::json::parse(event.Reply), pong);
        // A note is left in Text exactly when the id was not echoed.
        EXPECT_EQ(event.Text.empty(), c.Echoed.has_value()) << event.Text;
    }
}

TEST(JsonReading, NestingUpToTheLimitIsReadOneLevelMoreIsNot) {
    // The error text is shared by both bracket kinds and read only after the failing call, which
    // sets it.
    std::string error;
    for (const auto& brackets : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        const char open = brackets.first, close = brackets.second;
        // nested(n) wraps the value 1 in n arrays, or in n objects each of the form {"a": ...}.
        auto nested = [&](int levels) {
            std::string text;
            for (int i = 0; i < levels; ++i)
                text += open == '[' ? std::string("[") : std::string(R"({"a":)");
            text += "1";
            for (int i = 0; i < levels; ++i)
                text += close;
            return text;
        };
        // Exactly MaxJsonDepth levels must parse, and one more must fail with "deeper than" in the
        // error.
        EXPECT_TRUE(ParseJson(nested(MaxJsonDepth), error).has_value()) << error;
        EXPECT_FALSE(ParseJson(nested(MaxJsonDepth + 1), error).has_value());
        EXPECT_NE(error.find("deeper than"), std::string::npos) << error;
    }
}

TEST(DmdataMessage, BadMessagesAreFailuresOrIgnored) {
    struct TCase {
        const char* Description;
        std::string Text;
        TFeedEvent::TKind Kind;
    };
    const std::string doc = WarningDocument;
    const TCase cases[] = {
        {"not JSON", "{\"type\":", TFeedEvent::feFailure},
        {"not an object", "[1,2]", TFeedEvent::feIgnored},
        {"unknown type", R"({"type":"hello"})", TFeedEvent::feIgnored},
        {"XML telegram", WithMember(DmdataData(doc), "format", "xml"), TFeedEvent::feIgnored},
        {"other data type", DmdataData(doc, "gzip", "base64", "VXSE53"), TFeedEvent::feIgnored},
        {"broken Base64",
         R"({"type":"data","head":{"type":"VXSE45"},"format":"json","compression":"gzip","encoding":"base64","body":"H4s*"})",
         TFeedEvent::feFailure},
        {"not gzip", DmdataSent("plain", "gzip", "base64", "VXSE45"), TFeedEvent::feFailure},
        {"body not JSON", DmdataData("plain", "", "utf-8"), TFeedEvent::feFailure},
        {"truncated gzip", DmdataSent(Gzip(doc).substr(0, 40), "gzip", "base64", "VXSE45"),
         TFeedEvent::feFailure},
        {"zip compression", DmdataSent(Gzip(doc), "zip", "base64", "VXSE45"),
         TFeedEvent::feFailure},
        {"body of another schema",
         DmdataData(R"({"_schema":{"type":"earthquake-information"}})", "", "utf-8"),
         TFeedEvent::feIgnored},
        {"no event id", DmdataData(R"({"serialNo":"1","body":{}})", "", "utf-8"),
         TFeedEvent::feFailure},
        {"serial not a number",
         DmdataData(R"({"eventId":"1","serialNo":"x","body":{}})", "", "utf-8"),
         TFeedEvent::feFailure},
        {"invalid UTF-8", std::string("{\"type\":\"ping\",\"pingId\":\"\xff\"}"),
         TFeedEvent::feFailure},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Description);
        const TFeedEvent event = ReadDmdataMessage(c.Text);
        EXPECT_EQ(event.Kind, c.Kind) << event.Text;
        // A failure never comes with an empty Text.
        EXPECT_FALSE(c.Kind == TFeedEvent::feFailure && event.Text.empty());
    }
}

TEST(JmaTelegram, EpicentreAccuracyAndWarnedAreas) {
    // The coded telegram, here broken over several lines. After "EBI", each area is a code, an "S"
    // intensity pair, a time or "//////", and a two-digit flag. Areas flagged 11 count as warned
    // and those flagged 00 do not, and the repeated 220 is kept once, which gives "220222".
    const TJmaTelegram warning = ReadJmaTelegram(
        "37 03 00 110311144648 C11\n110311144618\nND20110311144640 NCN004 JD////////////// JN///\n"
        "288 N381 E1429 010 72 5+ RK44204 RT10/// RC0////\n"
        "EBI 220 S5+5- ////// 11 221 S5+5- 144700 00 222 S5-04 144705 11 220 S5+5- ////// 11\n"
        "9999=");
    // The drill code is the third group of the first line.
    EXPECT_EQ(warning.DrillCode, "00");
    EXPECT_EQ(warning.EpicentreCode, "288");
    // AccuracyCode is the first digit after "RK": RK44204 gives "4", and RK14204 below gives "1".
    EXPECT_EQ(warning.AccuracyCode, "4");
    EXPECT_EQ(warning.WarnedAreas, "220222");

    // The same layout on a single line. Area 390 is flagged 01, and it is not counted as warned.
    const TJmaTelegram oneLine = ReadJmaTelegram(
        "37 03 00 240101161022 C11 240101161009 ND20240101161010 NCN001 JD////////////// JN/// "
        "390 N375 E1372 010 57 04 RK14204 RT00/// RC0//// EBI 390 S0404 ////// 01 9999=");
    EXPECT_EQ(oneLine.EpicentreCode, "390");
    EXPECT_EQ(oneLine.AccuracyCode, "1");
    EXPECT_EQ(oneLine.WarnedAreas, "");

    // The third group "10" belongs to a cancellation, whose slash-filled fields give empty codes.
    const TJmaTelegram cancel = ReadJmaTelegram(
        "39 03 10 240101161133 C11 240101161122 ND20240101161133 NCN006 JD////////////// JN/// "
        "/// //// ///// /// // // RK///// RT///// RC///// 9999=");
    EXPECT_EQ(cancel.DrillCode, "10");
    EXPECT_EQ(cancel.EpicentreCode, "");
    EXPECT_EQ(cancel.AccuracyCode, "");

    // Truncated or incomplete input leaves every field empty rather than failing.
    for (const char* broken : {"", "EBI", "EBI 123", "JN/// RK1", "JD JN 12 RK12", "EBI 390 S04"}) {
        SCOPED_TRACE(broken);
        const TJmaTelegram nothing = ReadJmaTelegram(broken);
        EXPECT_EQ(nothing.EpicentreCode + nothing.AccuracyCode + nothing.WarnedAreas, "");
    }
}

TEST(WolfxMessage, ShippedSamples) {
    // The four lines are a keep-alive, a forecast, a warning and its cancellation, in that order.
    const auto lines = SampleLines("wolfx-noto-2024.jsonl");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(ReadWolfxMessage(lines[0]).Kind, TFeedEvent::feKeepAlive);

    const TFeedEvent forecast = ReadWolfxMessage(lines[1]);
    const TFeedReport first = ReportOf(forecast);
    EXPECT_EQ(first.EventId, "20240101161010");
    EXPECT_EQ(first.Serial, 1);
    EXPECT_EQ(first.ReportTime, "20240101161022");
    EXPECT_EQ(first.OriginTime, "20240101161009");
    EXPECT_EQ(first.EpicentreName, "石川県能登地方");
    EXPECT_EQ(first.EpicentreCode, "390");
    EXPECT_EQ(first.AccuracyCode, "4");
    EXPECT_EQ(first.WarnedAreas, "");
    EXPECT_FALSE(first.Warning);
    EXPECT_EQ(first.MaxIntensity, "4");
    EXPECT_DOUBLE_EQ(first.Magnitude.value_or(0), 5.7);
    EXPECT_EQ(forecast.TimeMs.value_or(0), 1704093022000LL);

    const TFeedReport warning = ReportOf(ReadWolfxMessage(lines[2]));
    // The codes of the warned areas are joined, as with DM-D.S.S.
    EXPECT_EQ(warning.WarnedAreas, "390391380381");
    EXPECT_TRUE(warning.Warning);
    // The Wolfx sample gives the same words as the DM-D.S.S sample of the same warning, tested in
    // DmdataMessage.ShippedSamples.
    EXPECT_EQ(warning.MaxIntensity, "6強程度以上");

    const TFeedReport cancel = ReportOf(ReadWolfxMessage(lines[3]));
    EXPECT_TRUE(cancel.Cancelled);
    EXPECT_TRUE(cancel.Last);
    EXPECT_EQ(cancel.EpicentreName, "");
    EXPECT_FALSE(cancel.Latitude.has_value());
}

TEST(WolfxMessage, FlagsIntensitiesAndBadMessages) {
    // EventID is given as a number and Serial as a string, and both are still read. isAssumption
    // sets AssumedHypocentre.
    const TFeedReport drill = ReportOf(ReadWolfxMessage(
        R"({"type":"jma_eew","EventID":20240101161010,"Serial":"2","isTraining":true,"isAssumption":true,
            "AnnouncedTime":"2024/13/01 16:10:22","MaxIntensity":"5+"})"));
    EXPECT_EQ(drill.Status, TFeedReport::rsDrill);
    EXPECT_TRUE(drill.AssumedHypocentre);
    EXPECT_EQ(drill.EventId, "20240101161010");
    EXPECT_EQ(drill.Serial, 2);
    // An impossible date leaves ReportTime empty without failing the report.
    EXPECT_EQ(drill.ReportTime, ""); // month 13
    EXPECT_EQ(drill.MaxIntensity, "5強");

    // Signs become words. An open range becomes "程度以上", and an empty or unknown class becomes
    // "不明".
    for (const auto& [text, words] :
         {std::pair{"7", "7"}, std::pair{"6弱", "6弱"}, std::pair{"5-以上", "5弱程度以上"},
          std::pair{"不明", "不明"}, std::pair{"", "不明"}, std::pair{"8", "不明"}})
        EXPECT_EQ(WolfxIntensityWords(text), words) << text;

    EXPECT_EQ(ReadWolfxMessage(R"({"type":"pong"})").Kind, TFeedEvent::feKeepAlive);
    EXPECT_EQ(ReadWolfxMessage(R"({"type":"cenc_eqlist"})").Kind, TFeedEvent::feIgnored);
    // A missing EventID fails, and so does a Serial that is not a whole number.
    EXPECT_EQ(ReadWolfxMessage(R"({"type":"jma_eew","Serial":1})").Kind, TFeedEvent::feFailure);
    EXPECT_EQ(ReadWolfxMessage(R"({"type":"jma_eew","EventID":"1","Serial":1.5})").Kind,
              TFeedEvent::feFailure);
    EXPECT_EQ(ReadWolfxMessage("heartbeat").Kind, TFeedEvent::feFailure);
}

// A drill or a test by any of Wolfx's marks never reads as a normal report:
// isTraining, Issue.Status, or the telegram's drill and test identifier.
TEST(WolfxMessage, DrillsAndTestsByEveryMark) {
    // The forecast line of the sample is the base that each case changes.
    const nlohmann::json sample = nlohmann::json::parse(SampleLines("wolfx-noto-2024.jsonl")[1]);
    const struct {
        // Its first digit marks a cancellation (1) or a test (2, 3), and its second digit marks a
        // drill.
        const char* Identifier; // the third group of the telegram
        const char* IssueStatus;
        bool Training;
        TFeedReport::TStatus Status;
        bool Cancelled;
    } cases[] = {
        {"00", "通常", false, TFeedReport::rsNormal, false},
        {"01", "通常", false, TFeedReport::rsDrill, false},
        {"10", "通常", false, TFeedReport::rsNormal, true},
        {"11", "通常", false, TFeedReport::rsDrill, true},
        {"20", "通常", false, TFeedReport::rsTest, false},
        {"30", "通常", false, TFeedReport::rsTest, false},
        {"00", "訓練", false, TFeedReport::rsDrill, false},
        {"00", "試験", false, TFeedReport::rsTest, false},
        {"00", nullptr, true, TFeedReport::rsDrill, false},
        {"30", "訓練", true, TFeedReport::rsTest, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Identifier) + " " + (c.IssueStatus ? c.IssueStatus : "-"));
        nlohmann::json message = sample;
        std::string text = message["OriginalText"];
        // Characters 6 and 7 of "37 03 00 …" are that third group.
        text.replace(6, 2, c.Identifier);
        message["OriginalText"] = text;
        if (c.IssueStatus)
            message["Issue"]["Status"] = c.IssueStatus;
        else
            message.erase("Issue");
        message["isTraining"] = c.Training;
        const TFeedReport report = ReportOf(ReadWolfxMessage(message.dump()));
        // A test mark wins over drill marks: "30" with 訓練 and isTraining still reads as a test.
        EXPECT_EQ(report.Status, c.Status);
        EXPECT_EQ(report.Cancelled, c.Cancelled);
    }
}

TEST(DmdataMessage, ShippedSamples) {
    const auto lines = SampleLines("dmdata-noto-2024.jsonl");
    // The five lines are a start, a forecast, a ping, a warning and a cancellation, in that order.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(ReadDmdataMessage(lines[0]).Kind, TFeedEvent::feKeepAlive);
    EXPECT_EQ(ReportOf(ReadDmdataMessage(lines[1])).Serial, 1);
    EXPECT_EQ(ReadDmdataMessage(lines[2]).Kind, TFeedEvent::feReply);
    const TFeedReport warning = ReportOf(ReadDmdataMessage(lines[3]));
    EXPECT_EQ(warning.WarnedAreas, "390391380381");
    EXPECT_EQ(warning.MaxIntensity, "6強程度以上");
    EXPECT_TRUE(ReportOf(ReadDmdataMessage(lines[4])).Cancelled);
}

// The estimated intensity by area, for the map: the upper bound, the lower
// one when the range is open upwards, each area once, nothing for an unknown
// estimate or a code that is no area's.
TEST(AreaEstimates, FromEitherSource) {
    auto document = nlohmann::json::parse(WarningDocument);
    // The cases are an upper bound (220: 5+), a range open upwards (221: lower bound 6-), and an
    // unknown estimate (222), which is dropped. Also a code that is no area (2201) and a repeated
    // 220, both dropped so the first entry is kept, and an area with no estimate (250), also
    // dropped. That leaves two.
    document["body"]["intensity"]["regions"] = nlohmann::json::parse(R"([
        {"code": "220", "name": "宮城県北部", "forecastMaxInt": {"from": "5-", "to": "5+"}},
        {"code": "221", "name": "宮城県南部", "forecastMaxInt": {"from": "6-", "to": "over"}},
        {"code": "222", "name": "宮城県中部", "forecastMaxInt": {"from": "不明", "to": "不明"}},
        {"code": "2201", "name": "no area", "forecastMaxInt": {"from": "4", "to": "4"}},
        {"code": "220", "name": "宮城県北部", "forecastMaxInt": {"from": "1", "to": "1"}},
        {"code": "250", "name": "福島県中通り"}])");
    const TFeedReport dmdata = ReportOf(ReadEewInformation(document.dump()));
    ASSERT_EQ(dmdata.AreaEstimates.size(), 2u);
    // Code and class are joined so one comparison checks both, as "220" + "5+".
    EXPECT_EQ(dmdata.AreaEstimates[0].Code + dmdata.AreaEstimates[0].Class, "2205+");
    EXPECT_EQ(dmdata.AreaEstimates[0].Name, "宮城県北部");
    EXPECT_EQ(dmdata.AreaEstimates[1].Code + dmdata.AreaEstimates[1].Class, "2216-");

    // JMA's coded telegram (Wolfx): Se1e2e3e4, e1e2 the upper bound, "//"
    // when open.
    const TJmaTelegram telegram = ReadJmaTelegram(
        "37 03 00 110311144648 C11 110311144618 ND20110311144640 NCN004 JD////////////// JN/// "
        "288 N381 E1429 010 72 5+ RK44204 RT10/// RC0//// EBI 220 S6+5- ////// 11 "
        "221 S//5+ 144700 10 222 S0403 144705 00 223 S07// ////// 11 224 S//// ////// 00 "
        "220 S0201 ////// 00 9999=");
    std::string estimates;
    for (const TAreaIntensity& area : telegram.AreaEstimates)
        estimates += area.Code + ":" + area.Class + " ";
    // In the telegram, S6+5- gives 6+, S//5+ (open) gives its lower bound 5+, S0403 gives 4, and
    // S07// gives 7. S//// and the second 220 are dropped.
    EXPECT_EQ(estimates, "220:6+ 221:5+ 222:4 223:7 ");
    const auto noto = SampleLines("wolfx-noto-2024.jsonl");
    const TFeedReport wolfx = ReportOf(ReadWolfxMessage(noto[1]));
    ASSERT_EQ(wolfx.AreaEstimates.size(), 1u);
    EXPECT_EQ(wolfx.AreaEstimates[0].Code + wolfx.AreaEstimates[0].Class, "3904");

    // The recorded warning of 2022 carries its estimates.
    for (const std::string& line : SampleLines("dmdata-fukushima-2022.jsonl")) {
        const TFeedEvent event = ReadDmdataMessage(line);
        // Only the warning reports are checked, since the other lines of the recording carry no
        // estimates here.
        if (event.Kind == TFeedEvent::feReport && event.Report.Warning) {
            ASSERT_FALSE(event.Report.AreaEstimates.empty());
            EXPECT_EQ(event.Report.AreaEstimates[0].Code + event.Report.AreaEstimates[0].Class,
                      "2516+");
        }
    }
}
