// P2P地震情報's messages from the text to the record lines of types 6 and 7:
// the fixtures (each valid against the service's OpenAPI description, see
// scripts/check_p2pquake_fixtures.py), the kinds of 551, a tsunami warning
// lowered and lifted, names that map to no area, the codes that are not
// used, what is refused, repeats and the history answer.

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/jst_time.h"
#include "feed_samples.h"
#include "jma/info_record_line.h"
#include "jma/p2pquake_message.h"
#include "jma/seen_ids.h"
#include "recorded_messages.h"
#include "time_zone.h"

using namespace tobrel;
using namespace tobrel::test;
using ::testing::HasSubstr;

namespace {

std::string Fixture(const std::string& name) {
    return FixtureText("p2pquake/" + name);
}

// A fixture with one member changed (and a fresh id, so that it is no repeat).
std::string Changed(const std::string& name, const nlohmann::json::json_pointer& at,
                    const nlohmann::json& value, const std::string& id) {
    nlohmann::json message = nlohmann::json::parse(Fixture(name));
    message[at] = value;
    message["id"] = id;
    return message.dump();
}

} // namespace

TEST(P2PQuake, EarthquakeInformationGivesItsLines) {
    const TTimeZone zone("America/New_York"); // the times are Japan's whatever the machine's zone
    const struct {
        const char* Name;
        std::string Line;
    } cases[] = {
        {"551-scale-prompt.json", // 46 is 震度５弱以上未入電
         "6,1,0,0,,,20240101161200,20240101161000,,,,,,7,"
         "7:390/5+:371380381391/5-:370372400/!5-:375,,,,"},
        {"551-destination.json", // depth 0 is ごく浅い; no intensity
         "6,2,0,0,,,20240101161400,20240101161000,石川県能登地方,,37.50N 137.30E,0,7.4,,,"
         "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。,,,"},
        {"551-detail-scale.json", // stations only: no area
         "6,3,0,0,,,20190826205700,20190826205300,宮古島近海,,24.40N 125.20E,50,4.0,1,,"
         "この地震による津波の心配はありません。,,,"},
        {"551-foreign.json", // depth -1 is unknown
         "6,4,0,0,,,20230820110200,20230820104400,南太平洋,,33.20S 179.50W,,7.1,,,,,,"},
        {"551-corrected.json", // a correction; the station left out
         "6,3,0,1,,,20240102093100,20240102092600,能登半島沖,,37.20N 136.70E,10,4.6,4,4:390/2:391,"
         "この地震により、日本の沿岸では若干の海面変動があるかもしれませんが、"
         "被害の心配はありません。,,,"},
    };
    TP2PQuakeReader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TP2PQuakeRead read = reader.Read(Fixture(c.Name));
        ASSERT_EQ(read.Event.Kind, TFeedEvent::feQuakeInfo) << read.Event.Text;
        EXPECT_EQ(InformationLineOf(read.Event), c.Line);
        EXPECT_FALSE(read.Id.empty());
        EXPECT_TRUE(read.Event.QuakeInfo.Marks.EventId.empty());
    }
    // The message's own time, to the millisecond.
    const TP2PQuakeRead first = TP2PQuakeReader().Read(Fixture("551-scale-prompt.json"));
    EXPECT_EQ(first.Event.TimeMs, *ParseJstSlashTime("2024/01/01 16:11:48") + 373);
}

TEST(P2PQuake, EachKindOf551BecomesJmasKind) {
    const struct {
        const char* Type;
        int Kind; // 0: ignored
        const char* Title;
    } cases[] = {
        {"ScalePrompt", TQuakeInfo::qkIntensity, "震度速報"},
        {"Destination", TQuakeInfo::qkHypocentre, "震源に関する情報"},
        {"ScaleAndDestination", TQuakeInfo::qkHypocentreAndIntensity, "震源・震度情報"},
        {"DetailScale", TQuakeInfo::qkHypocentreAndIntensity, "震源・震度情報"},
        {"Foreign", TQuakeInfo::qkDistant, "遠地地震に関する情報"},
        {"Other", 0, ""},
    };
    TP2PQuakeReader reader;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        const TFeedEvent event = reader
                                     .Read(Changed("551-corrected.json", "/issue/type"_json_pointer,
                                                   c.Type, "kind" + std::to_string(++n)))
                                     .Event;
        if (c.Kind == 0) {
            EXPECT_EQ(event.Kind, TFeedEvent::feIgnored);
            EXPECT_THAT(event.Text, HasSubstr("Other"));
            continue;
        }
        ASSERT_EQ(event.Kind, TFeedEvent::feQuakeInfo) << event.Text;
        const TQuakeInfo& info = event.QuakeInfo;
        EXPECT_EQ(info.Kind, c.Kind);
        EXPECT_EQ(info.Title, c.Title);
        EXPECT_EQ(info.Hypocentre.OriginTime, "20240102092600");
        // 震度速報 names no hypocentre; 震源に関する情報 no intensity.
        EXPECT_EQ(info.Hypocentre.Name.empty(), c.Kind == TQuakeInfo::qkIntensity);
        EXPECT_EQ(info.MaxIntensity.empty(), c.Kind == TQuakeInfo::qkHypocentre);
        EXPECT_EQ(info.Areas.empty(), c.Kind == TQuakeInfo::qkHypocentre);
        // A distant quake's tsunami words are not those of the coasts of Japan.
        EXPECT_EQ(info.TsunamiComment.empty(), c.Kind == TQuakeInfo::qkDistant);
    }
}

TEST(P2PQuake, NamesWithoutAnAreaAreLeftOutAndNotedOnce) {
    TP2PQuakeReader reader;
    const TP2PQuakeRead read = reader.Read(Fixture("551-unknown-names.json"));
    ASSERT_EQ(read.Event.Kind, TFeedEvent::feQuakeInfo) << read.Event.Text;
    EXPECT_EQ(IntensityGroupsField(read.Event.QuakeInfo.Areas), "7:390/5+:391");
    // Twice in the message, one note.
    ASSERT_EQ(read.Notes.size(), 1u);
    EXPECT_THAT(read.Notes[0], HasSubstr("「能登半島北部」"));
    // The same name in a later message: no note again.
    const TP2PQuakeRead again = reader.Read(
        Changed("551-unknown-names.json", "/issue/time"_json_pointer, "2024/01/01 16:13:00", "b"));
    EXPECT_EQ(again.Event.Kind, TFeedEvent::feQuakeInfo);
    EXPECT_TRUE(again.Notes.empty());

    // Stations name no area: left out, with one note for the whole run.
    const TP2PQuakeRead stations = reader.Read(Fixture("551-detail-scale.json"));
    ASSERT_EQ(stations.Notes.size(), 1u);
    EXPECT_THAT(stations.Notes[0], HasSubstr("station"));
    EXPECT_TRUE(reader.Read(Fixture("551-corrected.json")).Notes.empty());

    // The notes stop, with one line saying so, once many names were noted.
    TP2PQuakeReader many;
    std::size_t notes = 0;
    for (std::size_t i = 0; i < TP2PQuakeReader::MaxNotedNames + 10; ++i) {
        const std::string name = "どこでもない地域" + std::to_string(i);
        notes += many.Read(Changed("551-unknown-names.json", "/points/1/addr"_json_pointer, name,
                                   "n" + std::to_string(i)))
                     .Notes.size();
    }
    EXPECT_EQ(notes, TP2PQuakeReader::MaxNotedNames + 1);
}

TEST(P2PQuake, TsunamiWarningIsLoweredAndLifted) {
    TP2PQuakeReader reader;
    const TP2PQuakeRead warning = reader.Read(Fixture("552-warning.json"));
    ASSERT_EQ(warning.Event.Kind, TFeedEvent::feTsunamiInfo) << warning.Event.Text;
    // Each grade; the arrival by its condition, its time or "immediate"; the
    // height by JMA's words; a name of no forecast area and a grade of
    // Unknown left out with a note each.
    EXPECT_EQ(InformationLineOf(warning.Event),
              "7,1,0,0,,20240101162200,石川県能登;到達中;5m,"
              "新潟県上中下越;20240101163000;3m/富山県;ただちに;3m/佐渡;到達;3m,"
              "北海道日本海沿岸南部;20240101173000;1m/山口県日本海沿岸;ただちに;,,,,,,,");
    EXPECT_EQ(warning.Event.TsunamiInfo.MajorWarning.at(0).Code, "360");
    ASSERT_EQ(warning.Notes.size(), 2u);
    EXPECT_THAT(warning.Notes[0], HasSubstr("「能登沖合」"));
    EXPECT_THAT(warning.Notes[1], HasSubstr("「Unknown」"));

    // Areas no longer listed are lifted.
    const TP2PQuakeRead lowered = reader.Read(Fixture("552-lowered.json"));
    EXPECT_EQ(InformationLineOf(lowered.Event),
              "7,3,0,0,,20240102011500,,,石川県能登;到達;1m/富山県;到達;1m,,"
              "新潟県上中下越;;/佐渡;;/北海道日本海沿岸南部;;/山口県日本海沿岸;;,,,,,");

    // cancelled: the areas still in force are lifted; a lifting, not a
    // cancellation of JMA's.
    const TP2PQuakeRead lifted = reader.Read(Fixture("552-cancelled.json"));
    EXPECT_EQ(InformationLineOf(lifted.Event), "7,5,0,0,,20240102100000,,,,,石川県能登;;/富山県;;,,,,,");

    // A late copy of an older telegram lifts nothing and changes nothing.
    const TP2PQuakeRead late =
        reader.Read(Changed("552-lowered.json", "/areas/1/grade"_json_pointer, "Watch", "late"));
    EXPECT_EQ(late.Event.TsunamiInfo.Kind, TTsunamiInfo::ttAdvisory);
    EXPECT_TRUE(late.Event.TsunamiInfo.Lifted.empty());

    // A lifting with nothing known before it still goes, as a lifting.
    EXPECT_EQ(InformationLineOf(TP2PQuakeReader().Read(Fixture("552-cancelled.json")).Event),
              "7,5,0,0,,20240102100000,,,,,,,,,,");
}

TEST(P2PQuake, OtherCodesRepeatsAndGarbage) {
    const std::string quake = Fixture("551-destination.json");
    const struct {
        const char* Name;
        std::string Text;
        TFeedEvent::TKind Kind;
        const char* Reason;
    } cases[] = {
        {"556", Fixture("556-eew.json"), TFeedEvent::feIgnored, "556"},
        {"555", Fixture("555-areapeers.json"), TFeedEvent::feIgnored, "code 555"},
        {"561", R"({"id":"a","code":561,"time":"2024/01/01 16:10:05.000","area":250})",
         TFeedEvent::feIgnored, "code 561"},
        {"not JSON", "{\"code\":551,", TFeedEvent::feFailure, "not JSON"},
        {"empty", "", TFeedEvent::feFailure, "not JSON"},
        {"an array", "[1,2]", TFeedEvent::feFailure, "not a JSON object"},
        {"no code", R"({"id":"a"})", TFeedEvent::feFailure, "code"},
        {"code as text", R"({"id":"a","code":"551x"})", TFeedEvent::feFailure, "code"},
        {"deep", std::string(100000, '[') + std::string(100000, ']'), TFeedEvent::feFailure,
         "not JSON"},
        {"no id", R"({"code":551,"issue":{}})", TFeedEvent::feFailure, "id"},
        {"hostile id", R"({"code":551,"id":"a,b\n"})", TFeedEvent::feFailure, "id"},
        {"551 without issue", R"({"code":551,"id":"x1"})", TFeedEvent::feFailure, "issue"},
        {"551 without type", R"({"code":551,"id":"x2","issue":{"time":"2024/01/01 16:12:00"}})",
         TFeedEvent::feFailure, "issue.type"},
        {"551 of a type not known",
         Changed("551-destination.json", "/issue/type"_json_pointer, "Tomorrow", "x3"),
         TFeedEvent::feIgnored, "Tomorrow"},
        {"551 with a bad time",
         Changed("551-destination.json", "/issue/time"_json_pointer, "2024-01-01T16:12:00+09:00",
                 "x4"),
         TFeedEvent::feFailure, "issue.time"},
        {"551 without earthquake",
         Changed("551-destination.json", "/earthquake"_json_pointer, nullptr, "x5"),
         TFeedEvent::feFailure, "earthquake"},
        {"552 without cancelled",
         Changed("552-warning.json", "/cancelled"_json_pointer, "no", "x6"), TFeedEvent::feFailure,
         "cancelled"},
        {"552 without areas", Changed("552-warning.json", "/areas"_json_pointer, 3, "x7"),
         TFeedEvent::feFailure, "areas"},
        {"552 naming nothing",
         Changed("552-warning.json", "/areas"_json_pointer, nlohmann::json::array(), "x8"),
         TFeedEvent::feIgnored, "no area"},
        {"the first copy", quake, TFeedEvent::feQuakeInfo, ""},
        {"its repeat", quake, TFeedEvent::feIgnored, "again"},
    };
    TP2PQuakeReader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TP2PQuakeRead read = reader.Read(c.Text);
        EXPECT_EQ(read.Event.Kind, c.Kind) << read.Event.Text;
        EXPECT_THAT(read.Event.Text, HasSubstr(c.Reason));
    }
}

TEST(P2PQuake, HistoryAnswerIsCappedAndReadOldestFirst) {
    const TP2PQuakeHistory history = ReadP2PQuakeHistory(Fixture("history-answer.json"));
    ASSERT_TRUE(history.Error.empty()) << history.Error;
    ASSERT_EQ(history.Items.size(), 4u);
    EXPECT_EQ(history.LeftOut, 0u);
    // Oldest first through one reader: the lifting names what the warning put in force.
    TP2PQuakeReader reader;
    std::vector<TFeedEvent::TKind> kinds;
    for (auto it = history.Items.rbegin(); it != history.Items.rend(); ++it)
        kinds.push_back(reader.Read(*it).Event.Kind);
    EXPECT_EQ(kinds, (std::vector<TFeedEvent::TKind>{TFeedEvent::feQuakeInfo, TFeedEvent::feIgnored,
                                                     TFeedEvent::feTsunamiInfo,
                                                     TFeedEvent::feTsunamiInfo}));
    TP2PQuakeReader again;
    again.Read(history.Items[1]);
    EXPECT_EQ(again.Read(history.Items[0]).Event.TsunamiInfo.Lifted.size(), 6u);

    // The newest items are kept; the rest only counted.
    const TP2PQuakeHistory two = ReadP2PQuakeHistory(Fixture("history-answer.json"), 2);
    ASSERT_EQ(two.Items.size(), 2u);
    EXPECT_EQ(two.LeftOut, 2u);
    EXPECT_EQ(nlohmann::json::parse(two.Items[1])["id"], "6592637a0c7d1f0e2a8b1d01");

    std::string huge = "[";
    const std::string item = nlohmann::json::parse(Fixture("551-detail-scale.json")).dump();
    for (int i = 0; i < 5000; ++i)
        huge += (i ? "," : "") + item;
    huge += "]";
    const TP2PQuakeHistory capped = ReadP2PQuakeHistory(huge, 100);
    EXPECT_EQ(capped.Items.size(), 100u);
    EXPECT_EQ(capped.LeftOut, 4900u);

    for (const std::string& bad : {std::string("{\"code\":551}"), std::string("[{\"code\":551},"),
                                   std::string(10000, '[') + std::string(10000, ']'),
                                   std::string(MaxP2PQuakeHistoryBytes + 1, ' ')}) {
        const TP2PQuakeHistory refused = ReadP2PQuakeHistory(bad);
        EXPECT_FALSE(refused.Error.empty());
        EXPECT_TRUE(refused.Items.empty());
    }
}

TEST(P2PQuake, SeenIdsKeepTheLastOnes) {
    TSeenIds seen(3);
    EXPECT_TRUE(seen.FirstTime("a"));
    EXPECT_TRUE(seen.FirstTime("b"));
    EXPECT_TRUE(seen.FirstTime("c"));
    EXPECT_FALSE(seen.FirstTime("a"));
    EXPECT_TRUE(seen.FirstTime("d")); // "a", the oldest, goes
    EXPECT_EQ(seen.Size(), 3u);
    EXPECT_TRUE(seen.FirstTime("a"));
    EXPECT_FALSE(seen.FirstTime("d"));
    // Ids too long to keep, and empty ones, always count as new.
    const std::string longId(TSeenIds::MaxIdBytes + 1, 'x');
    EXPECT_TRUE(seen.FirstTime(longId));
    EXPECT_TRUE(seen.FirstTime(longId));
    EXPECT_TRUE(seen.FirstTime(""));
    EXPECT_EQ(seen.Size(), 3u);
}
