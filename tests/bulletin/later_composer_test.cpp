/*
 * Tests tsunami observation, long-period and Nankai Trough records as they pass through
 * TBulletinComposer in a fixture that records posts. PostLaterInfo reads a line, applies the
 * page's switches and TInfoSendRules, composes the default template and hands the result to the
 * recording poster. ShowLaterInfoExample writes to FShown and posts nothing. Other tests call the
 * readers, list builders, length tables and send rules directly, so damaged lines, marks, cuts and
 * decisions can each be checked on their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bulletin/composer.h"
#include "bulletin/info_send_rules.h"
#include "bulletin/item_names.h"
#include "bulletin/later_records.h"
#include "bulletin/long_period_list.h"
#include "bulletin/nankai_list.h"
#include "bulletin/tsunami_obs_list.h"
#include "bulletin/tweet_length.h"
#include "bulletin_fixture.h"
#include "record_lines.h"

namespace tobrel {
namespace {

using test::WithField;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The posts of tsunami observations (record type 71), long-period ground
// motion (61) and the Nankai Trough (8): the default templates, the marks,
// the switches and the send rules of the "地震情報" page.

class LaterComposer : public test::TRecordingComposerTest {
  protected:
    // What goes out of a line: its text, or "(nothing)".
    std::string Posted(const std::string& line) {
        // Clearing first means the checks below see only what this line produced.
        FPoster.Posted.clear();
        FComposer.PostLaterInfo(line);
        if (FPoster.Posted.empty())
            return "(nothing)";
        // A line is expected to give at most one post; with more, the last one is returned after
        // the failure is reported.
        EXPECT_EQ(FPoster.Posted.size(), 1u) << line;
        return FPoster.Posted.back().Text;
    }
};

// The stations of 15:01 on 11 March 2011 as a sibling writes them, 微弱 and
// 観測中 in JMA's order before 釜石's 3.2 m.
const std::string Stations2011 =
    "小名浜;福島県;識別不能;;20110311145700;微弱;;/"
    "宮古;岩手県;20110311144800;引き;;観測中;;/"
    "釜石;岩手県;20110311144600;引き;20110311145800;3.2m;上昇中;重要/"
    "相馬;福島県;欠測;;;欠測;;/"
    "大船渡;岩手県;20110311144700;押し;20110312031000;8.0m以上;;";

// Builds a type-71 line: field 2 is the kind, fields 3 and 4 are the status and info type, field 8
// is the grade, field 9 holds the stations separated by "/", field 10 holds the coast estimates,
// and the last field is the image number that Image("0005") expects.
std::string Observation(const std::string& stations, const std::string& estimates = {}) {
    return "71,2,0,0,20110311144640,2,20110311150100,1," + stations + "," + estimates +
           ",,20110311144600,三陸沖,7.9,0005";
}

// The examples go to FShown with their image description; the empty poster at the end shows that
// showing an example never posts.
TEST_F(LaterComposer, ExamplesShowARealLookingPostOfEachDefaultTemplate) {
    FComposer.ShowLaterInfoExample(SampleTsunamiObsRecord);
    FComposer.ShowLaterInfoExample(SampleLongPeriodRecord);
    FComposer.ShowLaterInfoExample(SampleNankaiRecord);
    EXPECT_THAT(
        FShown,
        ElementsAre(
            "【津波観測に関する情報】第2報\r\n"
            "11日14時46分頃 三陸沖 M7.9\r\n"
            "釜石：最大波 3.2m 上昇中 14:58 重要、第1波 14:46 引き\r\n"
            "宮古：最大波 観測中、第1波 14:48 引き\r\n"
            "石巻市鮎川：最大波 観測中、第1波 14:46 引き\r\n"
            "小名浜：最大波 微弱 14:57、第1波 識別不能\r\n" +
                Image("0005") +
                "\r\n画像の説明：【津波観測に関する情報】第2報の地図。11日14時46分頃 三陸沖 "
                "M7.9。\n釜石：最大波 3.2m 上昇中 14:58 重要、第1波 14:46 引き\n"
                "宮古：最大波 観測中、第1波 14:48 引き\n"
                "石巻市鮎川：最大波 観測中、第1波 14:46 引き\n"
                "小名浜：最大波 微弱 14:57、第1波 識別不能",
            "【長周期地震動に関する観測情報】第1報\r\n"
            "21日13時30分頃 宮城県沖 深さ50km M6.5 最大震度5弱\r\n"
            "最大長周期地震動階級3\r\n"
            "階級3：宮城県北部\r\n"
            "階級2：宮城県中部\r\n"
            "階級1：宮城県南部、岩手県内陸南部\r\n" +
                Image("0006") +
                "\r\n画像の説明：【長周期地震動に関する観測情報】第1報の地図。21日13時30分頃 "
                "宮城県沖 深さ50km M6.5 最大震度5弱。最大長周期地震動階級3。\n"
                "階級3：宮城県北部\n階級2：宮城県中部\n階級1：宮城県南部、岩手県内陸南部",
            "【南海トラフ地震臨時情報（巨大地震注意）】19:15:00発表\r\n"
            "本日１６時４３分頃に日向灘を震源とするマグニチュード７．１の地震が発生しました。"
            "南海トラフ地震の想定震源域では、大規模地震の発生可能性が平常時に比べて相対的に"
            "高まっていると考えられます。今後の政府や自治体などからの呼びかけ等に応じた防災対応"
            "をとってください。\r\n"));
    EXPECT_THAT(FPoster.Posted, IsEmpty());
}

// Stations are sorted by height, and "8.0m以上" counts as 80 tenths, so it comes before 3.2m. After
// the heights come 観測中, 微弱 and 欠測. A maximum on a later day than the report's gets its day in
// front of the time. The second line, kind 3, takes the offshore title, and "到達と推定" is shown as
// 既に….
TEST_F(LaterComposer, StationsStrongestFirstInJmasWords) {
    // Heights first (a lower bound counts by its value), then 観測中, 微弱,
    // and what JMA could not measure; an observation day after the report's
    // carries its day.
    EXPECT_EQ(Posted(Observation(Stations2011)),
              "【津波観測に関する情報】第2報\r\n"
              "11日14時46分頃 三陸沖 M7.9\r\n"
              "大船渡：最大波 8.0m以上 12日 03:10、第1波 14:47 押し\r\n"
              "釜石：最大波 3.2m 上昇中 14:58 重要、第1波 14:46 引き\r\n"
              "宮古：最大波 観測中、第1波 14:48 引き\r\n"
              "小名浜：最大波 微弱 14:57、第1波 識別不能\r\n"
              "相馬：最大波 欠測、第1波 欠測");
    // The offshore observation and the coast's estimate from it.
    EXPECT_EQ(Posted("71,3,0,0,20110311144640,1,20110311151400,,青森八戸沖;;20110311150600;押し;"
                     "20110311151200;1.2m;上昇中;,青森県太平洋沿岸;到達と推定;3m;重要/"
                     "岩手県;20110311153000;推定中;,,20110311144600,三陸沖,7.9,"),
              "【沖合の津波観測に関する情報】第1報\r\n"
              "11日14時46分頃 三陸沖 M7.9\r\n"
              "青森八戸沖：最大波 1.2m 上昇中 15:12、第1波 15:06 押し\r\n"
              "青森県太平洋沿岸：既に到達と推定 3m 重要\r\n"
              "岩手県：15時30分 推定中");
}

TEST_F(LaterComposer, ALongListIsCutAtAWholeStationAndAHeadlineAtASentence) {
    // Sixty extra stations with heights from 0.0m to 0.9m, so the list cannot fit and has to be
    // cut.
    std::string stations;
    for (int i = 0; i < 60; ++i)
        stations += (i > 0 ? "/" : "") + std::string("検潮所") + std::to_string(i) +
                    ";岩手県;20110311145000;;20110311150000;0." + std::to_string(i % 10) + "m;;";
    FComposer.PostLaterInfo(Observation("釜石;岩手県;;;20110311145800;3.2m;;/" + stations));
    ASSERT_EQ(FPoster.Posted.size(), 1u);
    // The predicate counts bytes, so each Japanese character counts as three toward the 400.
    const std::string cut = FitText(FPoster.Posted[0].Pieces, [](const std::string& text) {
        return text.size() < 400;
    });
    // The expectations show that whole stations are dropped, the first station stays complete, and
    // the text closes with " ほか" and ends in "地点".
    EXPECT_THAT(cut, HasSubstr("釜石：最大波 3.2m 14:58\r\n"));
    EXPECT_THAT(cut, HasSubstr("地点"));
    EXPECT_THAT(cut, testing::EndsWith("地点"));
    EXPECT_THAT(cut, HasSubstr(" ほか"));

    FPoster.Posted.clear();
    FComposer.PostLaterInfo(SampleNankaiRecord);
    ASSERT_EQ(FPoster.Posted.size(), 1u);
    const std::string headline = FitText(FPoster.Posted[0].Pieces, [](const std::string& text) {
        return text.size() < 300;
    });
    // The Nankai headline is cut after a whole sentence and marked with "…".
    EXPECT_EQ(headline, "【南海トラフ地震臨時情報（巨大地震注意）】19:15:00発表\r\n"
                        "本日１６時４３分頃に日向灘を震源とするマグニチュード７．１の地震が"
                        "発生しました。…");
}

TEST_F(LaterComposer, MarksOfDrillsCorrectionsAndCancellations) {
    // Tide-time records (kind 1) pass the rules only with this option on; without it the first
    // cancellation case would give nothing.
    FOptions.TideTimesEnabled = true;
    const std::pair<std::string, std::string> cases[] = {
        {WithField(SampleTsunamiObsRecord, 3, "1"), "【訓練】【津波観測に関する情報】第2報\r\n"},
        {WithField(SampleLongPeriodRecord, 4, "1"), "【訂正】【長周期地震動に関する観測情報】"},
        {"71,1,0,2,20110311144640,1,20110311152000,,,,,,,,",
         "【取消】先に発表した各地の満潮時刻・津波到達予想時刻に関する情報を取り消します。"},
        {"61,,0,2,20201121133000,1,20201121140000,,,,,,,,,,",
         "【取消】先に発表した長周期地震動に関する観測情報を取り消します。"},
        {"8,1,0,2,20240808191500,,20240808194000,,,,",
         "【取消】先に発表した南海トラフ地震臨時情報を取り消します。"},
        {"8,2,2,2,20240808191500,1,20240809180000,,,,",
         "【テスト】【取消】先に発表した南海トラフ地震関連解説情報を取り消します。"},
    };
    // Only the start is compared, because the marks and the cancellation sentence come first.
    for (const auto& [line, start] : cases) {
        const std::string text = Posted(line);
        EXPECT_EQ(text.substr(0, start.size()), start) << line;
    }
    // A cancellation goes out only where the original went.
    FComposer.PostLaterInfo(cases[4].first);
    EXPECT_TRUE(FPoster.Posted.back().OnlyIfOriginalPosted);
}

// With the switches off, nothing is posted and no example is shown. Unknown kinds in field 2, and
// a Nankai line that is only its type, are dropped and logged.
TEST_F(LaterComposer, SwitchesAndRecordsOfNoKnownKind) {
    FOptions.TsunamiObsEnabled = false;
    FOptions.LongPeriodEnabled = false;
    EXPECT_EQ(Posted(SampleTsunamiObsRecord), "(nothing)");
    EXPECT_EQ(Posted(SampleLongPeriodRecord), "(nothing)");
    FComposer.ShowLaterInfoExample(SampleTsunamiObsRecord);
    EXPECT_THAT(FShown, IsEmpty());
    // The Nankai Trough has no switch: it always goes out.
    EXPECT_NE(Posted(SampleNankaiRecord), "(nothing)");

    FOptions.TsunamiObsEnabled = true;
    EXPECT_EQ(Posted(WithField(SampleTsunamiObsRecord, 2, "9")), "(nothing)");
    EXPECT_THAT(ErrorLog(), HasSubstr("without a known kind"));
    EXPECT_EQ(Posted(WithField(SampleNankaiRecord, 2, "7")), "(nothing)");
    EXPECT_EQ(Posted("8"), "(nothing)");
    EXPECT_THAT(ErrorLog(), HasSubstr("a Nankai Trough record without a known kind"));
}

// Each list gives the items its editor and its length table name, in their
// order, for a full record and for a cancellation's bare fields alike.
TEST_F(LaterComposer, ListsAndLengthTablesFollowTheItemNames) {
    // Names refers to the vectors returned by the ItemNames functions, and Table is the length
    // table built for each kind.
    const struct {
        std::string Line;
        const std::vector<std::string>& Names;
        TFieldList Table;
    } kinds[] = {
        {SampleTsunamiObsRecord, TsunamiObsItemNames(), MakeCountBaseTsunamiObs()},
        {SampleLongPeriodRecord, LongPeriodItemNames(), MakeCountBaseLongPeriod()},
        {SampleNankaiRecord, NankaiItemNames(), MakeCountBaseNankai()},
    };
    for (const auto& kind : kinds) {
        // Each kind is run on the full sample and on its first field alone, so a bare record must
        // still give every item name.
        for (const std::string& line : {kind.Line, kind.Line.substr(0, kind.Line.find(','))}) {
            FComposer.ShowLaterInfoExample(line); // no throw, whatever is missing
            TFieldList list;
            const TInfoListInputs inputs{DefaultGoogleMapsURL, Folder(), Clock()};
            // The builder is chosen by the first character: '7' for 71, '6' for 61, and anything
            // else as Nankai.
            if (line[0] == '7')
                MakeTsunamiObsList(ReadTsunamiObsRecord(line), list, inputs);
            else if (line[0] == '6')
                MakeLongPeriodList(ReadLongPeriodRecord(line), list, inputs);
            else
                MakeNankaiList(ReadNankaiRecord(line), list, inputs);
            std::vector<std::string> names;
            for (std::size_t i = 0; i < list.Count(); ++i)
                names.push_back(list.NameAt(i));
            EXPECT_EQ(names, kind.Names) << line;
        }
        // The length table must list the same names in the same order as the editor.
        ASSERT_EQ(kind.Table.Count(), kind.Names.size());
        for (std::size_t i = 0; i < kind.Table.Count(); ++i)
            EXPECT_EQ(kind.Table.NameAt(i), kind.Names[i]);
    }
    // The default templates fit a post of 140 by the estimate.
    EXPECT_LE(EstimateTweetLength(DefaultTsunamiObsTemplate(), MakeCountBaseTsunamiObs()), 140);
    EXPECT_LE(EstimateTweetLength(DefaultLongPeriodTemplate(), MakeCountBaseLongPeriod()), 140);
    EXPECT_LE(EstimateTweetLength(DefaultNankaiTemplate(), MakeCountBaseNankai()), 140);
}

// The records as the sibling may write them, damaged or not: what is read.
TEST(LaterRecords, PiecesThatMeanNothingAreLeftOut) {
    // Stations are split on "/" and their parts on ";". The first station has no name and is
    // dropped. "釜石" alone gives an empty maximum, and the part after 重要 is ignored. Field 10 is
    // empty, so there are no estimates, while field 11 gives one tide station. "x" in field 12
    // reads as time 0.
    const TTsunamiObsRecord observation = ReadTsunamiObsRecord(
        "71,2,1,1,20110311144640,3,20110311150100,9,;岩手県;;;;3m;;/釜石/宮古;岩手県;20110311144800;"
        "引き;;1.5m;上昇中;重要;extra,,沿岸;;,x,三陸沖,7.9,0005");
    EXPECT_EQ(observation.Kind, 2);
    EXPECT_EQ(observation.Status, TInfoStatus::Drill);
    EXPECT_EQ(observation.InfoType, TInfoType::Correction);
    EXPECT_EQ(observation.Grade, 0); // 9 is no grade
    ASSERT_EQ(observation.Stations.size(), 2u); // the station without a name is left out
    EXPECT_EQ(observation.Stations[0].Name, "釜石");
    EXPECT_EQ(observation.Stations[0].Max, "");
    EXPECT_TRUE(observation.Stations[1].Rising);
    EXPECT_TRUE(observation.Stations[1].Important);
    EXPECT_TRUE(observation.Estimates.empty());
    ASSERT_EQ(observation.TideStations.size(), 1u);
    EXPECT_EQ(observation.OriginTime, 0);

    // Field 2 "5" and field 14 "9" are not read. Groups take the form class:codes; classes 5 and
    // 0, the empty group and the two-digit code are dropped, and in "22x223" only 223 is kept.
    const TLongPeriodRecord longPeriod =
        ReadLongPeriodRecord("61,5,0,0,,,,,,,,,,9,,4:220/5:221/3:22x223/0:224/2:/1:35,0006");
    EXPECT_FALSE(longPeriod.MaxClass);
    EXPECT_FALSE(longPeriod.MaxIntensity);
    ASSERT_EQ(longPeriod.Groups.size(), 2u);
    EXPECT_EQ(longPeriod.Groups[0].Class, 4);
    EXPECT_EQ(longPeriod.Groups[1].Codes, std::vector<int>{223});

    // An empty line, a type alone, and commas alone all read as kind 0 with an empty headline.
    for (const std::string& line : {std::string(), std::string("8"), std::string(",,,,,,,,,,,,")}) {
        const TNankaiRecord nankai = ReadNankaiRecord(line);
        EXPECT_EQ(nankai.Kind, 0) << line;
        EXPECT_EQ(nankai.Headline, "") << line;
    }

    // MaxTenths reads a number followed by m, with an optional 以上, as tenths of a metre: "3.2m"
    // gives 32 and "8.5m以上" gives 85. Words, a missing m, 未満, negative values and nan give no
    // height.
    const struct {
        const char* Max;
        std::optional<int> Tenths;
    } heights[] = {{"3.2m", 32},      {"8.5m以上", 85},  {"0.1m", 1}, {"観測中", std::nullopt},
                   {"微弱", std::nullopt}, {"m", std::nullopt}, {"3.2", std::nullopt},
                   {"3.2m未満", std::nullopt}, {"-1m", std::nullopt}, {"nanm", std::nullopt}};
    for (const auto& h : heights) {
        TTsunamiStationRecord station;
        station.Max = h.Max;
        EXPECT_EQ(station.MaxTenths(), h.Tenths) << h.Max;
    }
}

// obs builds a minimal type-71 line with the kind in field 2, the info type in field 4, the
// stations in field 9 and the estimates in field 10.
TEST(LaterSendRules, DecideByHeightMarkClassAndKind) {
    TBulletinOptions options; // 1 m, tide times off, class 3
    const auto obs = [&options](const std::string& stations, const std::string& estimates = {},
                                const std::string& kind = "2", const std::string& type = "0") {
        return TInfoSendRules::CheckTsunamiObs(
            ReadTsunamiObsRecord("71," + kind + ",0," + type + ",1,1,," + "1," + stations + "," +
                                 estimates + ","),
            options);
    };
    const auto post = TInfoDecision::Post;
    const auto skip = TInfoDecision::Skip;
    const auto ifOriginal = TInfoDecision::IfOriginalPosted;
    EXPECT_EQ(obs("a;;;;;1.0m;;"), post);           // exactly the height
    EXPECT_EQ(obs("a;;;;;0.9m;;/b;;;;;微弱;;"), skip); // below it
    EXPECT_EQ(obs("a;;;;;0.3m;;重要"), post);         // 重要 whatever the height
    EXPECT_EQ(obs("a;;;;;観測中;;"), skip);
    EXPECT_EQ(obs("a;;;;;0.9m;;", {}, "2", "1"), ifOriginal); // a correction follows its original
    EXPECT_EQ(obs("a;;;;;0.9m;;", {}, "2", "2"), ifOriginal); // so does a cancellation
    EXPECT_EQ(obs("b;;;;;0.2m;;", "沿岸;到達と推定;1m;", "3"), post); // the coast's estimate
    EXPECT_EQ(obs("b;;;;;0.2m;;", "沿岸;;巨大;", "3"), post);
    EXPECT_EQ(obs("b;;;;;0.2m;;", "沿岸;;推定中;", "3"), skip);
    EXPECT_EQ(obs("", "", "1"), skip); // tide times only when ticked
    EXPECT_EQ(obs("", "", "4"), skip); // no such kind
    // With the minimum lowered to 5 tenths, 0.5m now reaches it exactly and is posted.
    options.TideTimesEnabled = true;
    options.TsunamiObsMinTenths = 5;
    EXPECT_EQ(obs("", "", "1"), post);
    EXPECT_EQ(obs("a;;;;;0.5m;;"), post);

    // Field 2 is the maximum class; under the default of 3, an empty class skips and a correction
    // follows its original.
    const auto longPeriod = [&options](const std::string& maxClass, const std::string& type = "0") {
        return TInfoSendRules::CheckLongPeriod(
            ReadLongPeriodRecord("61," + maxClass + ",0," + type + ",1"), options);
    };
    EXPECT_EQ(longPeriod("3"), post);
    EXPECT_EQ(longPeriod("2"), skip);
    EXPECT_EQ(longPeriod(""), skip);
    EXPECT_EQ(longPeriod("2", "1"), ifOriginal);
    options.LongPeriodMinClass = 1;
    EXPECT_EQ(longPeriod("1"), post);
    EXPECT_EQ(longPeriod("0"), skip);

    // For Nankai records only the info type counts: 0 and 1 post, and a cancellation (2) goes out
    // only where its original did.
    EXPECT_EQ(TInfoSendRules::CheckNankai(ReadNankaiRecord("8,2,0,0,1")), post);
    EXPECT_EQ(TInfoSendRules::CheckNankai(ReadNankaiRecord("8,1,0,1,1")), post);
    EXPECT_EQ(TInfoSendRules::CheckNankai(ReadNankaiRecord("8,1,0,2,1")), ifOriginal);
}

} // namespace
} // namespace tobrel
