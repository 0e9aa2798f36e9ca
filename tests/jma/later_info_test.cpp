// What JMA tells after the warnings, from the message to the record line:
// tsunami observations (type 71), long-period ground motion (61) and the
// Nankai Trough (8). The fixtures and recordings are valid against the
// published schemas (scripts/make_later_samples.py writes them,
// scripts/check_jma_documents.py checks them).

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/comma_fields.h"
#include "common/jst_time.h"
#include "feed_samples.h"
#include "jma/dmdata_message.h"
#include "jma/later_information.h"
#include "jma/later_record_lines.h"
#include "recorded_messages.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

// Turns a decoded event of one of the three later kinds into its record line by switching on Kind
// to the matching Make*Line builder. This lets one case table mix tsunami observation, long-period
// and Nankai events.
std::string LineOf(const TFeedEvent& event) {
    switch (event.Kind) {
    case TFeedEvent::feTsunamiObservation:
        return MakeTsunamiObservationLine(event.TsunamiObservation);
    case TFeedEvent::feLongPeriod:
        return MakeLongPeriodLine(event.LongPeriod);
    case TFeedEvent::feNankai:
        return MakeNankaiLine(event.Nankai);
    default:
        // Any other kind (a failure, an ignored message or another information type) fails the
        // running test and prints the event's Text, which carries the reader's reason. It then
        // returns an empty string, so the comparison that follows also fails instead of reading a
        // member that was never filled.
        ADD_FAILURE() << "not one of the later kinds: " << event.Text;
        return {};
    }
}

// The four coastal station entries shared by the type 71 expectations. Stations are joined by '/'
// and each has eight ';'-separated fields. 小名浜 shows 識別不能 in the slot where the others carry a
// first-wave time.
const std::string Kamaishi =
    "釜石;岩手県;20110311144600;引き;20110311145800;3.2m;上昇中;重要/"
    "宮古;岩手県;20110311144800;引き;;観測中;;/石巻市鮎川;宮城県;20110311144600;引き;;観測中;;/"
    "小名浜;福島県;識別不能;;20110311145700;微弱;;";
// Origin time, hypocentre name and magnitude, in the order they close the type 71 lines of these
// samples. The cancelled observation leaves all three empty.
const std::string Tohoku = "20110311144600,三陸沖,7.9";

} // namespace

// Each case reads a recording or a fixture through the reader its source needs and compares the
// whole line, so a change in any field shows as one string difference. The recorded observation
// lists 相馬 with 欠測 after the Kamaishi stations and the 1.0.0 fixture does not; otherwise the two
// give the same line.
TEST(LaterInfo, DocumentsAndMessagesGiveTheirLines) {
    const struct {
        const char* Name;
        TFeedEvent Event;
        std::string Line;
    } cases[] = {
        {"津波観測に関する情報 of 15:01 from the recording: 釜石 3.2m rising, 重要; 観測中, "
         "微弱, 第１波識別不能 and 欠測 as JMA words them",
         ReadDmdataMessage(RecordedMessage("dmdata-tohoku-2011.jsonl", 3)),
         "71,2,0,0,20110311144640,2,20110311150100,1," + Kamaishi + "/相馬;福島県;欠測;;;欠測;;,,," +
             Tohoku + ","},
        {"the same in schema 1.0.0", ReadTsunamiObservation(FixtureText("vtse51-observation-v100.json")),
         "71,2,0,0,20110311144640,2,20110311150100,1," + Kamaishi + ",,," + Tohoku + ","},
        {"各地の満潮時刻・津波到達予想時刻に関する情報: the tide stations under their areas",
         ReadTsunamiObservation(FixtureText("vtse51-tide-times.json")),
         "71,1,0,0,20110311144640,1,20110311145000,1,,,石巻市鮎川;宮城県;20110311143000;"
         "20110311150000/釜石;岩手県;20110311142600;20110311150000/相馬;福島県;20110311143500;"
         "20110311151000," + Tohoku + ","},
        {"沖合の津波観測に関する情報: the GPS buoy and the coast's estimate",
         ReadDmdataMessage(RecordedMessage("dmdata-tohoku-2011.jsonl", 4)),
         "71,3,0,0,20110311144640,1,20110311151400,,青森八戸沖;;20110311150600;押し;"
         "20110311151200;1.2m;上昇中;,青森県太平洋沿岸;到達と推定;3m;重要,," + Tohoku + ","},
        {"a cancelled observation: the marks only", ReadTsunamiObservation(FixtureText("vtse51-cancel.json")),
         "71,2,0,2,20110311144640,2,20110311152000,,,,,,,,"},
        {"長周期地震動に関する観測情報: class 3 in 宮城県北部, class 0 left out",
         ReadDmdataMessage(RecordedMessage("dmdata-later-2020-2024.jsonl", 1)),
         "61,3,0,0,20201121133000,1,20201121134100,20201121133000,宮城県沖,287,38.30N 141.80E,50,"
         "6.5,5-,2,3:220/2:222/1:221213,"},
        {"南海トラフ地震臨時情報（巨大地震注意）of 2024-08-08",
         ReadDmdataMessage(RecordedMessage("dmdata-later-2020-2024.jsonl", 3)),
         "8,1,0,0,20240808191500,,20240808191500,巨大地震注意,南海トラフ地震臨時情報（巨大地震注意）,"
         "本日１６時４３分頃に日向灘を震源とするマグニチュード７．１の地震が発生しました。"
         "南海トラフ地震の想定震源域では、大規模地震の発生可能性が平常時に比べて相対的に高まっていると"
         "考えられます。今後の政府や自治体などからの呼びかけ等に応じた防災対応をとってください。,"
         "今後、南海トラフ地震関連解説情報で地殻活動の状況等をお知らせします。"},
        {"南海トラフ地震関連解説情報 with its number, no keyword",
         ReadNankaiInformation(FixtureText("vyse51-explanation.json")),
         "8,2,0,0,20240808191500,1,20240809170000,,南海トラフ地震関連解説情報（第１号）,"
         "南海トラフ地震臨時情報（巨大地震注意）の発表後の地震活動と地殻変動の状況をお知らせします。,"},
        {"a cancelled 臨時情報", ReadNankaiInformation(FixtureText("vyse50-cancel.json")),
         "8,1,0,2,20240808191500,,20240808194000,,,,"},
    };
    for (const auto& c : cases) {
        // All cases share one expectation, so the trace names the case that failed.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LineOf(c.Event), c.Line);
    }
}

// Input is sorted three ways: bad JSON, a missing body or a missing tsunami is a failure; another
// schema or an unhandled type or title is ignored. Once a message is read, bad values are dropped
// field by field instead of failing it. In the long-period case, 220 is kept once with class 4,
// while 22 (two digits), 221 (class 0), 222 (class 5) and 223 (no class) are dropped, which leaves
// 4:220/1:350.
TEST(LaterInfo, DecodersTakeOnlyWhatIsTheirsAndWhatMeansSomething) {
    // These prefixes leave the object open; each case appends its own members and closes it.
    const std::string tsunami = R"({"_schema":{"type":"tsunami-information","version":"1.1.0"},)";
    const std::string quake = R"({"_schema":{"type":"earthquake-information","version":"1.1.0"},)";
    const struct {
        const char* Name;
        TFeedEvent Event;
        TFeedEvent::TKind Kind;
        std::string Line; // when it is read
    } cases[] = {
        {"not JSON", ReadTsunamiObservation("{\"type\":"), TFeedEvent::feFailure, ""},
        {"another schema", ReadNankaiInformation(tsunami + "\"type\":\"x\"}"), TFeedEvent::feIgnored, ""},
        {"the tsunami warning is not an observation",
         ReadTsunamiObservation(tsunami + R"("type":"津波警報・注意報・予報a","body":{}})"),
         TFeedEvent::feIgnored, ""},
        {"津波情報a of a title JMA does not use",
         ReadTsunamiObservation(tsunami + R"("type":"津波情報a","title":"津波情報","body":{}})"),
         TFeedEvent::feIgnored, ""},
        {"no body", ReadLongPeriodInformation(quake + R"("type":"長周期地震動に関する観測情報"})"),
         TFeedEvent::feFailure, ""},
        {"an observation without its tsunami",
         ReadTsunamiObservation(tsunami + R"("type":"沖合の津波観測に関する情報","body":{}})"),
         TFeedEvent::feFailure, ""},
        {"stations without a name, heights that are no heights, a direction that is none",
         ReadTsunamiObservation(tsunami + R"("type":"津波情報a","title":"津波観測に関する情報",
             "eventId":"20110311144640 20110311150000","body":{"tsunami":{"forecasts":[
               {"kind":{"code":"62"}},{"kind":{"code":"60"}}],
             "observations":[{"name":"岩手県","stations":[{"code":"1"},
               {"name":"a","firstHeight":{"arrivalTime":"2011-03-11T14:46:00+09:00","initial":"横"},
                "maxHeight":{"dateTime":"2011-03-11T14:50:00+09:00","height":{"value":"3.2.1"}}},
               {"name":"b","maxHeight":{"height":{"value":".5"},"condition":"重要"}},
               {"name":"c","maxHeight":{"height":{"value":"0.5","over":true},"status":"欠測"}},
               {"name":"d","maxHeight":{"condition":"静穏"}}]}]}}})"),
         TFeedEvent::feTsunamiObservation,
         "71,2,0,0,20110311144640,,,3,a;岩手県;20110311144600;;;;;/b;岩手県;;;;;;/"
         "c;岩手県;;;;0.5m以上;;/d;岩手県;;;;;;,,,,,,"},
        {"long-period areas: each once, class 1 to 4, JMA's 3-digit codes",
         ReadLongPeriodInformation(quake + R"("type":"長周期地震動に関する観測情報","body":{
             "intensity":{"maxLgInt":"5","lgCategory":"0","maxInt":"0","regions":[
               {"code":"220","maxLgInt":"4"},{"code":"220","maxLgInt":"1"},{"code":"22","maxLgInt":"2"},
               {"code":"221","maxLgInt":"0"},{"code":"222","maxLgInt":"5"},{"code":"223"},
               {"code":"350","maxLgInt":"1"}]}}})"),
         TFeedEvent::feLongPeriod, "61,,0,0,,,,,,,,,,,,4:220/1:350,"},
        {"臨時情報 without a headline: its text, lines joined without their spaces",
         ReadNankaiInformation(R"({"_schema":{"type":"earthquake-nankai","version":"1.0.0"},
             "type":"南海トラフ地震臨時情報","title":"南海トラフ地震臨時情報（調査中）",
             "headline":null,"body":{"earthquakeInfo":{"text":"　一文目です。\n　二文目,です。 \n"}}})"),
         TFeedEvent::feNankai, "8,1,0,0,,,,調査中,南海トラフ地震臨時情報（調査中）,一文目です。二文目、です。,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The event's Text is streamed so that a wrong kind shows the reader's own reason.
        EXPECT_EQ(c.Event.Kind, c.Kind) << c.Event.Text;
        // Failed and ignored cases have no line, and LineOf would add a failure for those kinds,
        // so it is called only when a line is expected.
        if (!c.Line.empty()) {
            EXPECT_EQ(LineOf(c.Event), c.Line);
        }
    }
}

// The expected keyword comes from the name when the name is one, otherwise from the code,
// otherwise from the bracketed part of the title. Code 130 wins over a title that says 調査終了. Code
// 210, and titles whose brackets are reversed or left open, give an empty keyword.
TEST(LaterInfo, NankaiKeywordByNameCodeOrTitle) {
    const struct {
        const char* Name;
        const char* Code;
        const char* Title;
        const char* Keyword;
    } cases[] = {
        {"巨大地震警戒", "", "", "巨大地震警戒"},
        {"", "111", "", "調査中"},
        {"", "113", "", "調査中"},
        {"", "120", "", "巨大地震警戒"},
        {"", "130", "南海トラフ地震臨時情報（調査終了）", "巨大地震注意"},
        {"", "190", "", "調査終了"},
        {"", "", "南海トラフ地震臨時情報（巨大地震注意）", "巨大地震注意"},
        {"臨時解説", "210", "南海トラフ地震関連解説情報（第１号）", ""},
        {"", "", "南海トラフ地震臨時情報）（", ""},
        {"", "", "南海トラフ地震臨時情報（", ""},
    };
    // The rows have no case name, so the message prints all three inputs to identify a failing
    // row.
    for (const auto& c : cases)
        EXPECT_EQ(NankaiKeyword(c.Name, c.Code, c.Title), c.Keyword)
            << c.Name << " " << c.Code << " " << c.Title;
}
