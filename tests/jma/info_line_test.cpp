// Earthquake and tsunami information from the message to the record line:
// JMA's documents (each fixture valid against the published schema, see
// scripts/check_jma_documents.py), Wolfx's earthquake list and the lines of
// types 6 and 7. What the feed's receiver adds is tested beside the feed.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/jst_time.h"
#include "feed_samples.h"
#include "jma/dmdata_message.h"
#include "jma/info_record_line.h"
#include "jma/jma_comments.h"
#include "jma/jma_information.h"
#include "jma/wolfx_message.h"
#include "recorded_messages.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

// The intensity groups of the 2022 Fukushima lines, strongest first. Each group is "class:codes",
// with three-digit codes run together and groups separated by '/'.
const std::string FukushimaAreas =
    "6+:220221250251/6-:222/5+:213242243252/5-:211233300310372/"
    "4:202210212231240241301311321331341350360371/"
    "3:161200201203230232320330340342361370375412420";

} // namespace

// Each event goes through InformationLineOf. The first field is 6 for earthquake information and 7
// for tsunami information. Then come the kind, a drill flag, and 0, 1 or 2 for normal, correction
// or cancellation, as the drill, correction and cancel cases show.
TEST(InfoLine, DocumentsAndMessagesGiveTheirLines) {
    const struct {
        const char* Name;
        TFeedEvent Event;
        std::string Line;
    } cases[] = {
        {"震度速報 from the recording's data message (gzip, Base64)",
         ReadDmdataMessage(SampleMessage("VXSE51")),
         "6,1,0,0,20220316233634,,20220316233800,20220316233600,,,,,,6+," + FukushimaAreas +
             ",,,,今後の情報に注意してください。"},
        {"震源・震度に関する情報 from the recording", ReadDmdataMessage(SampleMessage("VXSE53")),
         "6,3,0,0,20220316233634,1,20220316234400,20220316233600,福島県沖,289,37.70N 141.62E,57,"
         "7.4,6+," + FukushimaAreas + ",津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。,,,"},
        {"the tsunami advisory from the recording: line breaks of the comment dropped",
         ReadDmdataMessage(SampleMessage("VTSE41")),
         "7,3,0,0,20220316233634,20220316233900,,,宮城県;20220317000000;1m/"
         "福島県;20220316235000;1m,岩手県;;/茨城県;;/千葉県九十九里・外房;;,,"
         "＜津波注意報＞海の中や海岸付近は危険です。海の中にいる人はただちに海から上がって、"
         "海岸から離れてください。潮の流れが速い状態が続きますので、注意報が解除されるまで"
         "海に入ったり海岸に近づいたりしないようにしてください。,20220316233600,福島県沖,7.4,"},
        {"its lifting: both areas down to a forecast, lifted and under 若干の海面変動",
         ReadDmdataMessage(SampleMessage("VTSE41", 2)),
         "7,5,0,0,20220316233634,20220317050000,,,,宮城県;;/福島県;;,宮城県;;/福島県;;,"
         "＜津波予報（若干の海面変動）＞若干の海面変動が予想されますが、被害の心配はありません。,"
         "20220316233600,福島県沖,7.4,"},
        {"震源に関する情報: ごく浅い is 0 km, Ｍ８を超える巨大地震 is 8+",
         ReadEarthquakeInformation(FixtureText("vxse52-m8-shallow.json")),
         "6,2,0,0,20110311144640,,20110311144900,20110311144600,三陸沖,288,38.00N 142.90E,0,8+,,,"
         "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。,,,"},
        {"drill and correction, ７００ｋｍ以上, an area not yet reported (!5-) last, a repeated "
         "area once, a code that is no area left out",
         ReadEarthquakeInformation(FixtureText("vxse53-drill-correction.json")),
         "6,3,1,1,20150530202302,3,20150530204000,20150530202300,小笠原諸島西方沖,499,"
         "27.86N 140.68E,700,8.1,5+,5+:359/5-:360/4:350/!5-:331,この地震による津波の心配はありません。,,,"},
        {"遠地地震に関する情報: its own kind, south and west, no intensities",
         ReadEarthquakeInformation(FixtureText("vxse53-distant.json")),
         "6,4,0,0,20100227153400,1,20100227160100,20100227153400,チリ中部沿岸,950,36.10S 72.60W,35,"
         "8.8,,,日本への津波の有無については現在調査中です。,,,"},
        {"a cancelled 震度速報: the marks only", ReadEarthquakeInformation(FixtureText("vxse51-cancel.json")),
         "6,1,0,2,20220316233634,,20220316235000,,,,,,,,,,,,"},
        // JMA's published telegrams of 2021, as JMA means them.
        {"震度速報 of 2021-02-13: 今後の情報に注意してください。 (0217) is not about tsunamis",
         ReadEarthquakeInformation(FixtureText("vxse51-2021-fukushima.json")),
         "6,1,0,0,20210213230800,,20210213230900,20210213230800,,,,,,6+,6+:250251/6-:221222,,,,"
         "今後の情報に注意してください。"},
        {"震源・震度に関する情報 of 2021-02-13: the tsunami comment (0212) apart from the early "
         "warning's (0241); the origin time to the minute, as JMA gives it",
         ReadEarthquakeInformation(FixtureText("vxse53-2021-fukushima.json")),
         "6,3,0,0,20210213230800,1,20210213231300,20210213230700,福島県沖,289,37.70N 141.80E,60,"
         "7.1,6+,6+:221250251/6-:220222,この地震により、日本の沿岸では若干の海面変動があるかもしれ"
         "ませんが、被害の心配はありません。,,,この地震について、緊急地震速報を発表しています。"},
        {"遠地地震に関する情報 of 2021-07-22: its own kind, the detailed place within 中米, "
         "深さ不明, two comments about tsunamis",
         ReadEarthquakeInformation(FixtureText("vxse53-2021-abroad.json")),
         "6,4,0,0,20210722061500,1,20210722064400,20210722061500,中米,945,7.40N 82.50W,,7.0,,,"
         "震源の近傍で津波発生の可能性があります。この地震による日本への津波の影響はありません。,,"
         "パナマ南方,"},
        {"津波注意報 of 2021-03-20 18:11: 若干の海面変動's 0.2 is a ceiling",
         ReadTsunamiInformation(FixtureText("vtse41-2021-advisory.json")),
         "7,3,0,0,20210320180954,20210320181100,,,宮城県;到達中;1m,岩手県;;0.2m未満/福島県;;0.2m未満,,"
         "＜津波注意報＞海の中や海岸付近は危険です。海の中にいる人はただちに海から上がって、海岸から"
         "離れてください。潮の流れが速い状態が続きますので、注意報が解除されるまで海に入ったり海岸に"
         "近づいたりしないようにしてください。　＜津波予報（若干の海面変動）＞若干の海面変動が予想"
         "されますが、被害の心配はありません。　場所によっては津波の高さが「予想される津波の高さ」"
         "より高くなる可能性があります。,20210320180900,宮城県沖,7.2,"},
        {"its lifting at 19:30: 宮城県 (72, from the advisory) lifted and under 若干の海面変動",
         ReadTsunamiInformation(FixtureText("vtse41-2021-lowered.json")),
         "7,5,0,0,20210320180954,20210320193000,,,,岩手県;;/宮城県;;/福島県;;,宮城県;;,"
         "＜津波予報（若干の海面変動）＞若干の海面変動が予想されますが、被害の心配はありません。　"
         "今後若干の海面変動があるかもしれませんが、被害の心配はありません。　現在、大津波警報・"
         "津波警報・津波注意報を発表している沿岸はありません。,20210320180900,宮城県沖,7.2,"},
        {"every grade, every form of arrival and height, the first of two event ids",
         ReadTsunamiInformation(FixtureText("vtse41-major.json")),
         "7,1,0,0,20110311144640,20110311151400,岩手県;ただちに;巨大/宮城県;到達;10m超,福島県;到達中;高い,"
         "茨城県;20110311151000;1m/小笠原諸島;20110311160000;1m,陸奥湾;;/北海道日本海沿岸北部;;,"
         "青森県太平洋沿岸;;/陸奥湾;;,＜大津波警報＞大きな津波が襲い甚大な被害が発生します。,"
         "20110311144600,三陸沖,7.9,"},
        {"a cancelled tsunami telegram on its own: its kind unknown",
         ReadTsunamiInformation(FixtureText("vtse41-cancel.json")),
         "7,,0,2,20220316233634,20220316234200,,,,,,,,,,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The whole line is compared, so a shifted or extra field fails the case.
        EXPECT_EQ(InformationLineOf(c.Event), c.Line);
    }
}

// JMA's fixed comments told apart by their codes; by their wording where
// the codes do not pair with the lines, or where none come (Wolfx's list).
TEST(InfoLine, CommentsAboutTsunamisApartFromTheOthers) {
    // JMA's fixed comments, reused below to build the cases.
    const std::string slight = "この地震により、日本の沿岸では若干の海面変動があるかもしれませんが、"
                               "被害の心配はありません。";
    const std::string warned = "この地震について、緊急地震速報を発表しています。";
    const std::string watch = "今後の情報に注意してください。";
    const std::string none = "この地震による津波の心配はありません。";
    // Codes are the comment codes that come with Text. Tsunami and Others are the halves
    // SplitForecastComments must return.
    const struct {
        const char* Name;
        std::string Text;
        std::vector<std::string> Codes;
        std::string Tsunami, Others;
    } cases[] = {
        {"by their codes, a line each", slight + "\n" + warned, {"0212", "0241"}, slight, warned},
        {"0217 alone", watch, {"0217"}, "", watch},
        {"abroad: both about tsunamis",
         "震源の近傍で津波発生の可能性があります。\nこの地震による日本への津波の影響はありません。",
         {"0226", "0230"},
         "震源の近傍で津波発生の可能性があります。\nこの地震による日本への津波の影響はありません。",
         ""},
        {"a code that is none of JMA's tsunami comments", "x", {"0299"}, "", "x"},
        {"codes that do not pair with the lines", none + "\r\n" + watch, {"0215"}, none, watch},
        {"no codes, a comment a line",
         "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。\n" + warned +
             "この地震の最大震度は２でした。",
         {},
         "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。",
         warned + "この地震の最大震度は２でした。"},
        {"no codes, comments run together", none + warned + watch, {}, none, warned + "\n" + watch},
        {"nothing", "", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TForecastComments parted = SplitForecastComments(c.Text, c.Codes);
        EXPECT_EQ(parted.Tsunami, c.Tsunami);
        EXPECT_EQ(parted.Others, c.Others);
    }
    // Only four-digit numeric codes can count as tsunami comment codes. "211", "02a1" and "02111"
    // are false for their form alone.
    const struct {
        const char* Code;
        bool Tsunami;
    } codes[] = {{"0210", false}, {"0211", true},  {"0216", true},  {"0217", false},
                 {"0220", false}, {"0221", true},  {"0230", true},  {"0231", false},
                 {"211", false},  {"02a1", false}, {"02111", false}};
    for (const auto& c : codes)
        EXPECT_EQ(IsTsunamiCommentCode(c.Code), c.Tsunami) << c.Code;
}

TEST(InfoLine, OtherDocumentsAreIgnoredAndBrokenOnesFail) {
    // Each event is read at construction, so only its Kind is left to check in the loop.
    const struct {
        const char* Name;
        TFeedEvent Event;
        TFeedEvent::TKind Kind;
    } cases[] = {
        {"long-period ground motion", ReadEarthquakeInformation(
             R"({"_schema":{"type":"earthquake-information","version":"1.1.0"},"type":"長周期地震動に関する観測情報","body":{}})"),
         TFeedEvent::feIgnored},
        {"an early warning read as information",
         ReadEarthquakeInformation(R"({"_schema":{"type":"eew-information","version":"1.0.0"}})"),
         TFeedEvent::feIgnored},
        {"tsunami observations", ReadTsunamiInformation(
             R"({"_schema":{"type":"tsunami-information","version":"1.1.0"},"type":"津波情報a","body":{}})"),
         TFeedEvent::feIgnored},
        {"not JSON", ReadEarthquakeInformation("{\"type\":"), TFeedEvent::feFailure},
        {"no body", ReadEarthquakeInformation(R"({"type":"震度速報"})"), TFeedEvent::feFailure},
        {"a tsunami telegram without forecasts",
         ReadTsunamiInformation(R"({"type":"津波警報・注意報・予報a","body":{"tsunami":{}}})"),
         TFeedEvent::feFailure},
        {"a data message of VTSE51", ReadDmdataMessage(DmdataData("{}", "", "utf-8", "VTSE51")),
         TFeedEvent::feIgnored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Event.Kind, c.Kind) << c.Event.Text;
    }
}

TEST(InfoLine, WriterKeepsEveryFieldWhole) {
    TQuakeInfo quake;
    // A thirteen-digit id leaves the event id field empty.
    quake.Marks.EventId = "2022031623363"; // 13 digits: not JMA's
    quake.Marks.ReportTime = "20220316233800";
    // A comma in a field becomes 、 and line breaks are dropped: "福島県沖、北部".
    quake.Hypocentre.Name = "福島県沖,\n北部";
    // A code containing a letter is left out.
    quake.Hypocentre.Code = "28a";
    quake.Hypocentre.Latitude = 37.7;
    quake.Hypocentre.Longitude = 141.6;
    // A maximum intensity of "0" leaves its field empty.
    quake.MaxIntensity = "0";
    // Of the areas, the two-digit code "22" and the class written in words ("5弱") are dropped. 220
    // and the not-yet-reported !5- are kept.
    quake.Areas = {{"220", "", "6+"}, {"22", "", "5-"}, {"221", "", "5弱"}, {"222", "", "!5-"}};
    // The tab is dropped and the comma becomes 、, which gives "a、bc".
    quake.TsunamiComment = "a,b\tc";
    quake.Hypocentre.DetailedName = "パナマ,南方\n";
    quake.OtherComments = "d\ne,f";
    // The field of "12ab" stays empty, while "0007" below is written as given.
    EXPECT_EQ(MakeQuakeInfoLine(quake, "12ab"),
              "6,3,0,0,,,20220316233800,,福島県沖、北部,,37.70N 141.60E,,,,6+:220/!5-:222,a、bc,,"
              "パナマ、南方,de、f");

    TTsunamiInfo tsunami;
    // The advisory kind gives 3 as the second field, and the test status gives 2 as the third.
    tsunami.Kind = TTsunamiInfo::ttAdvisory;
    tsunami.Marks.Status = TInfoMarks::isTest;
    // ';' and '/' in a name are dropped, since they separate the parts of an area. The
    // thirteen-digit time is kept as given. The entry with no code and no name is left out.
    tsunami.Advisory = {{"250", "福島;県/南", "2022031623500", "1m,2"}, {"", "", "x", "y"}};
    // A lifted area keeps only its name. Its time and height fields are written empty.
    tsunami.Lifted = {{"220", "宮城県", "20220316235000", "1m"}};
    EXPECT_EQ(MakeTsunamiInfoLine(tsunami, "0007"),
              "7,3,2,0,,,,,福島県南;2022031623500;1m、2,,宮城県;;,,,,,0007");
}

TEST(InfoLine, WolfxEarthquakeListGivesItsNewestEntry) {
    const std::vector<std::string> lines = SampleLines("wolfx-fukushima-2022.jsonl");
    // The last two lines are the 震度速報 and the 震源・震度 entries checked here.
    ASSERT_EQ(lines.size(), 4u);
    // No report time and no marks in the list: the receiver adds the time.
    // Its comments come without their codes: told apart by JMA's wording.
    EXPECT_EQ(InformationLineOf(ReadWolfxMessage(lines[2])), "6,1,0,0,20220316233634,,,20220316233600,,,,,,6+,,"
                                                  ",,,今後の情報に注意してください。");
    EXPECT_EQ(InformationLineOf(ReadWolfxMessage(lines[3])),
              "6,3,0,0,20220316233634,,,20220316233600,福島県沖,,37.70N 141.60E,57,7.4,6+,,"
              "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。,,,");

    // Entry is the JSON of the list's first entry, Kind the expected event, and Line the record
    // line when it is earthquake information.
    const struct {
        const char* Name;
        std::string Entry;
        TFeedEvent::TKind Kind;
        std::string Line;
    } cases[] = {
        {"震源に関する情報, ごく浅い, 5弱 as words",
         R"({"Title":"震源に関する情報","EventID":20240101161010,"time_full":"2024/01/01 16:10:00",
             "location":"石川県能登地方","magnitude":"7.6","shindo":"5弱","depth":"ごく浅い",
             "latitude":"37.5","longitude":"137.3","info":""})",
         TFeedEvent::feQuakeInfo, "6,2,0,0,20240101161010,,,20240101161000,石川県能登地方,,37.50N 137.30E,0,7.6,,,,,,"},
        {"a depth and a place that are no values",
         R"({"Title":"震源・震度情報","EventID":"x","time_full":"soon","location":"沖","magnitude":"不明",
             "shindo":"7","depth":"深い","latitude":"95","longitude":"137.3"})",
         TFeedEvent::feQuakeInfo, "6,3,0,0,,,,,沖,,,,,7,,,,,"},
        {"遠地地震に関する情報: its own kind",
         R"({"Title":"遠地地震に関する情報","EventID":"20210722061500","time_full":"2021/07/22 06:15:00",
             "location":"中米","magnitude":"7.0","shindo":"","depth":"10km","latitude":"7.4",
             "longitude":"-82.5","info":""})",
         TFeedEvent::feQuakeInfo, "6,4,0,0,20210722061500,,,20210722061500,中米,,7.40N 82.50W,10,7.0,,,,,,"},
        {"another title", R"({"Title":"顕著な地震の震源要素更新のお知らせ"})", TFeedEvent::feIgnored, ""},
        {"no entry", "null", TFeedEvent::feFailure, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The entry is placed as No1 of a jma_eqlist message, and it is the entry the reader
        // takes.
        const TFeedEvent event = ReadWolfxMessage(R"({"type":"jma_eqlist","md5":"m","No1":)" + c.Entry + "}");
        EXPECT_EQ(event.Kind, c.Kind) << event.Text;
        if (c.Kind == TFeedEvent::feQuakeInfo) {
            EXPECT_EQ(MakeQuakeInfoLine(event.QuakeInfo), c.Line);
        }
    }
}
