/*
 * Tests the steps that turn earthquake and tsunami records into post text. TAreaList holds areas
 * in headed groups and can cut them at a whole area, naming how many were left out. FitText cuts
 * the last list of a piece sequence first until a length check passes, and TidyLines cleans line
 * ends. The record readers parse comma-separated lines into typed records without failing on bad
 * fields. The InfoLists fixture feeds those records to MakeQuakeInfoList and MakeTsunamiInfoList
 * and checks the item names in order and the wording of each value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bulletin/composer.h"
#include "bulletin/fitted_text.h"
#include "bulletin/info_records.h"
#include "bulletin/item_names.h"
#include "bulletin/quake_info_list.h"
#include "bulletin/tsunami_info_list.h"
#include "bulletin_fixture.h"
#include "record_lines.h"

namespace tobrel {
namespace {

using test::WithField;
using ::testing::ElementsAre;

// Three headed groups with five areas in all; the empty 震度4 group adds no group, so Groups()
// reports three.
TAreaList Intensities() {
    TAreaList list("、", "\r\n");
    list.AddGroup("震度7：", {"石川県能登"});
    list.AddGroup("震度6弱：", {"新潟県中越", "石川県加賀"});
    list.AddGroup("震度5強：", {"新潟県上越", "富山県東部"});
    list.AddGroup("震度4：", {}); // left out
    return list;
}

TEST(AreaList, CutsAtAWholeAreaAndNamesHowManyAreLeftOut) {
    const TAreaList list = Intensities();
    // Count counts areas, not groups: 1 + 2 + 2 = 5.
    ASSERT_EQ(list.Count(), 5u);
    ASSERT_EQ(list.Groups().size(), 3u);
    // Each case gives how many areas to keep and the text expected. Keeping 5 or more gives the
    // whole list. Keeping 4 drops 富山県東部 and appends " ほか1地域". Keeping 0 leaves only the total,
    // "5地域".
    const std::pair<std::size_t, std::string> cases[] = {
        {5,
         "震度7：石川県能登\r\n震度6弱：新潟県中越、石川県加賀\r\n震度5強：新潟県上越、富山県東部"},
        {9,
         "震度7：石川県能登\r\n震度6弱：新潟県中越、石川県加賀\r\n震度5強：新潟県上越、富山県東部"},
        {4,
         "震度7：石川県能登\r\n震度6弱：新潟県中越、石川県加賀\r\n震度5強：新潟県上越 ほか1地域"},
        // A group whose areas are all cut goes with its heading.
        {3, "震度7：石川県能登\r\n震度6弱：新潟県中越、石川県加賀 ほか2地域"},
        {1, "震度7：石川県能登 ほか4地域"},
        {0, "5地域"},
    };
    for (const auto& [keep, text] : cases)
        EXPECT_EQ(list.Text(keep), text) << keep;
    // A default list has no groups and gives empty text rather than a count of zero.
    EXPECT_EQ(TAreaList().Text(), "");
}

TEST(FittedText, CutsTheLastListFirstUntilTheTextFits) {
    TAreaList first;
    first.AddGroup("A：", {"aaaaaaaaaaa1", "aaaaaaaaaaa2", "aaaaaaaaaaa3"});
    TAreaList second;
    second.AddGroup("B：", {"bbbbbbbbbbb1", "bbbbbbbbbbb2", "bbbbbbbbbbb3"});
    TTextPieces pieces;
    AppendFixed(pieces, "[");
    pieces.push_back({{}, std::make_shared<const TAreaList>(first)});
    AppendFixed(pieces, "]");
    AppendFixed(pieces, "[");
    pieces.push_back({{}, std::make_shared<const TAreaList>(second)});
    AppendFixed(pieces, "]");
    // "[", list, "][", list, "]": the two AppendFixed calls between the lists merge into one fixed
    // piece.
    ASSERT_EQ(pieces.size(), 5u); // fixed texts next to each other are one piece

    // The check passes when the std::string's size in bytes is within the limit, so the cases
    // count bytes, not characters.
    const auto within = [](std::size_t bytes) {
        return [bytes](const std::string& text) { return text.size() <= bytes; };
    };
    const std::string a = "A：aaaaaaaaaaa1、aaaaaaaaaaa2、aaaaaaaaaaa3";
    // At 96 bytes the whole text fits. Each smaller limit drops one more area from the end of the
    // second list. Once that list is down to its count alone, the first list starts to lose areas.
    const std::pair<std::size_t, std::string> cases[] = {
        {96, "[" + a + "][B：bbbbbbbbbbb1、bbbbbbbbbbb2、bbbbbbbbbbb3]"},
        {95, "[" + a + "][B：bbbbbbbbbbb1、bbbbbbbbbbb2 ほか1地域]"},
        {90, "[" + a + "][B：bbbbbbbbbbb1 ほか2地域]"},
        // The last list goes down to nothing before the one before it is cut.
        {60, "[" + a + "][3地域]"},
        {56, "[A：aaaaaaaaaaa1、aaaaaaaaaaa2 ほか1地域][3地域]"},
        {50, "[A：aaaaaaaaaaa1 ほか2地域][3地域]"},
        // Nothing fits: the shortest text.
        {10, "[3地域][3地域]"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FitText(pieces, within(bytes)), text) << bytes;
    // WholeText joins every piece uncut, which matches the case that fits in full.
    EXPECT_EQ(WholeText(pieces), cases[0].second);
}

TEST(FittedText, TidiesTrailingSpacesAndEmptyLines) {
    // Trailing half- and full-width spaces go from each line, as do empty lines (one holding only
    // a full-width space counts as empty) and trailing breaks.
    EXPECT_EQ(TidyLines("a \r\n\r\n　\r\nb　 \r\n\r\n"), "a\r\nb");
    // Leading spaces stay, and a bare "\n" comes out as "\r\n".
    EXPECT_EQ(TidyLines(" a\nb\r\n"), " a\r\nb");
    EXPECT_EQ(TidyLines(""), "");
}

TEST(InfoRecords, UnreadablePiecesAreLeftOutAndMissingFieldsReadEmpty) {
    // Fields after the type: kind 3, status 1 (a drill), info type 1 (a correction). The origin
    // time "x" is unreadable and reads 0. Of the seven intensity groups, the malformed ones are
    // dropped instead of failing the record, which leaves three.
    const TQuakeInfoRecord quake =
        ReadQuakeInfoRecord("6,3,1,1,id,,20240101161800,x,,,,,,6+,"
                            "6+:3903/8:391/5-:39x392/:100/!5-:400/4:/3:1,,");
    EXPECT_EQ(quake.Kind, 3);
    EXPECT_EQ(quake.Status, TInfoStatus::Drill);
    EXPECT_EQ(quake.InfoType, TInfoType::Correction);
    EXPECT_EQ(quake.OriginTime, 0);
    // The class "6+" reads as 8, on the same scale as QuakeInfoMinIntensity, where 5強 is 6.
    EXPECT_EQ(quake.MaxIntensity, 8);
    ASSERT_EQ(quake.Intensities.size(), 3u);
    EXPECT_EQ(quake.Intensities[0].Class, "6+");
    EXPECT_THAT(quake.Intensities[0].Codes, ElementsAre(390));
    EXPECT_THAT(quake.Intensities[1].Codes, ElementsAre(392));
    EXPECT_EQ(quake.Intensities[2].Class, "!5-");

    // A line that ends after the status: the unknown kind 9 reads 0, the unknown status 7 reads as
    // Real, and the missing fields read empty.
    const TQuakeInfoRecord shortLine = ReadQuakeInfoRecord("6,9,7");
    EXPECT_EQ(shortLine.Kind, 0);
    EXPECT_EQ(shortLine.Status, TInfoStatus::Real);
    EXPECT_EQ(shortLine.EventId, "");
    EXPECT_FALSE(shortLine.MaxIntensity);

    // Each area is "name;arrival;height", separated by "/". The nameless ";x;y" is dropped, "b"
    // has only a name, and the extra sub-field of "c" is ignored.
    const TTsunamiInfoRecord tsunami = ReadTsunamiInfoRecord(
        "7,2,2,2,id,20240101162200,,a;ただちに;3m/;x;y//b/c;;;extra,,,,,,,,,,more");
    EXPECT_EQ(tsunami.Kind, 2);
    EXPECT_EQ(tsunami.Status, TInfoStatus::Test);
    EXPECT_EQ(tsunami.InfoType, TInfoType::Cancellation);
    ASSERT_EQ(tsunami.Areas[tgWarning].size(), 3u);
    EXPECT_EQ(tsunami.Areas[tgWarning][0].Arrival, "ただちに");
    EXPECT_EQ(tsunami.Areas[tgWarning][0].Height, "3m");
    EXPECT_EQ(tsunami.Areas[tgWarning][1].Name, "b");
    EXPECT_EQ(tsunami.Areas[tgWarning][1].Arrival, "");
    EXPECT_EQ(tsunami.Areas[tgWarning][2].Name, "c");
    EXPECT_TRUE(tsunami.Areas[tgMajorWarning].empty());
    EXPECT_EQ(tsunami.Picture, "");
}

class InfoLists : public test::TBulletinTest {
  protected:
    // The map URL, the program folder and the clock come from the fixture, so image paths and
    // current-time items are fixed.
    TInfoListInputs Inputs() const { return {DefaultGoogleMapsURL, Folder(), Clock()}; }
    TFieldList Quake(const std::string& line) const {
        TFieldList list;
        MakeQuakeInfoList(ReadQuakeInfoRecord(line), list, Inputs());
        return list;
    }
    TFieldList Tsunami(const std::string& line) const {
        TFieldList list;
        MakeTsunamiInfoList(ReadTsunamiInfoRecord(line), list, Inputs());
        return list;
    }
};

TEST_F(InfoLists, QuakeInformationSampleGivesEveryItemInOrder) {
    const TFieldList list = Quake(SampleQuakeInfoRecord);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Count(); ++i)
        names.push_back(list.NameAt(i));
    // The item order must match QuakeInfoItemNames exactly.
    EXPECT_EQ(names, QuakeInfoItemNames());
    const std::string intensities =
        "震度7：石川県能登\r\n"
        "震度6弱：新潟県中越\r\n"
        "震度5強：新潟県上越、新潟県下越、新潟県佐渡、富山県東部、富山県西部、石川県加賀、"
        "福井県嶺北\r\n"
        "震度5弱：福井県嶺南、長野県北部、岐阜県飛騨\r\n"
        "震度4：青森県津軽北部、岩手県沿岸南部、宮城県北部、宮城県南部、宮城県中部、山形県庄内、"
        "山形県最上、山形県村山、山形県置賜、福島県中通り、福島県会津";
    // The current date and time come from the fixture clock. The last four items give literal
    // characters that templates can use.
    EXPECT_THAT(
        test::Entries(list),
        ElementsAre("ToolType=6", "情報の種類=震源・震度に関する情報", "地震 ID=20240101161010",
                    "報番号=第1報", "発表時刻=16:18:00", "地震発生時刻=16:10",
                    "地震発生日時=1日16時10分頃", "震央地名=石川県能登地方",
                    "詳細震央地名=", "震央コード=390", "震源の緯度・経度=37.50N 137.30E",
                    "震源の深さ=10km", "マグニチュード=7.6", "最大震度=7",
                    "地震の概要=1日16時10分頃 石川県能登地方 深さ10km M7.6 最大震度7",
                    "震度一覧=" + intensities, "観測地域の数=23地域",
                    "津波の情報=津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。",
                    "その他の付加文=この地震について、緊急地震速報を発表しています。",
                    "現在日時=2026/12/13 09:30:15", "現在時間=09:30:15",
                    "震源地図URL=https://maps.google.com/maps?t=k&ll=36.0,136.0&q=37.50,"
                    "137.30&z=5",
                    "メイン画像URL=" + Folder() + "/UpImages/Img0001.png",
                    "<半角空白>= ", "<全角空白>=　", "<コンマ>=,", "<改行>=\r\n"));
    // Only list-valued items expose their TAreaList, which FitText can cut. Its 23 areas agree
    // with 観測地域の数, and a plain item such as the depth gives nullptr.
    ASSERT_NE(list.List("震度一覧"), nullptr);
    EXPECT_EQ(list.List("震度一覧")->Count(), 23u);
    EXPECT_EQ(list.List("震源の深さ"), nullptr);
}

TEST_F(InfoLists, QuakeInformationWordsWhatEachKindCarries) {
    struct TCase {
        std::string line;
        std::string summary, depth, magnitude, maxIntensity, intensities;
    };
    // The cases show the special wordings. Depth 0 reads ごく浅い, 700 reads 700km以上 and -1 reads 不明.
    // Magnitude "8+" reads 8を超える and an unreadable one reads 不明. "!5-" reads 震度5弱以上未入電, and an
    // unknown code 999 is named 地域コード999. Without an origin time the summary starts at the place.
    const TCase cases[] = {
        // 震度速報: no hypocentre, and no 不明 for what it never carries.
        {"6,1,0,0,id,,20240101161200,20240101161000,,,,,,5+,5+:390/!5-:391/3:999",
         "1日16時10分頃 最大震度5強 震源は調査中", "", "", "5強",
         "震度5強：石川県能登\r\n震度5弱以上未入電：石川県加賀\r\n震度3：地域コード999"},
        // 震源に関する情報: no intensity.
        {"6,2,0,0,id,,20240101161500,20240101161010,石川県能登地方,390,37.50N 137.30E,0,8+",
         "1日16時10分頃 石川県能登地方 ごく浅い M8を超える", "ごく浅い", "8を超える", "", ""},
        {"6,3,0,0,id,1,20240101161500,20240101161010,南太平洋,950,,700,x,1,1:350",
         "1日16時10分頃 南太平洋 深さ700km以上 M不明 最大震度1", "700km以上", "不明", "1",
         "震度1：東京都２３区"},
        {"6,3,0,0,id,1,20240101161500,,紀伊半島沖,,,-1,,", "紀伊半島沖 M不明", "不明", "不明", "",
         ""},
    };
    for (const TCase& c : cases) {
        const TFieldList list = Quake(c.line);
        EXPECT_EQ(list.Value("地震の概要"), c.summary) << c.line;
        EXPECT_EQ(list.Value("震源の深さ"), c.depth) << c.line;
        EXPECT_EQ(list.Value("マグニチュード"), c.magnitude) << c.line;
        EXPECT_EQ(list.Value("最大震度"), c.maxIntensity) << c.line;
        EXPECT_EQ(list.Value("震度一覧"), c.intensities) << c.line;
    }
    // Kind 5 is named only 地震情報 and carries no serial or area count.
    EXPECT_EQ(Quake("6,1").Value("情報の種類"), "震度速報");
    EXPECT_EQ(Quake("6,5").Value("情報の種類"), "地震情報");
    EXPECT_EQ(Quake("6,5").Value("報番号"), "");
    EXPECT_EQ(Quake("6,5").Value("観測地域の数"), "");
    // None of these odd values writes to the error log.
    EXPECT_EQ(ErrorLog(), "");
}

// The information gives the origin time to the minute: no seconds are
// made up. A quake abroad names its detailed place, and JMA's comments that
// are not about tsunamis have an item of their own.
TEST_F(InfoLists, OriginToTheMinuteDetailedPlaceAndOtherComments) {
    // In the first case the origin is read from its own field, 23:07, not from the event id beside
    // it. The id ends 230800.
    const std::string slight =
        "この地震により、日本の沿岸では若干の海面変動があるかもしれませんが、"
        "被害の心配はありません。";
    const std::string warned = "この地震について、緊急地震速報を発表しています。";
    const struct {
        std::string Line;
        std::string Origin, Place, Detailed, Tsunami, Others;
    } cases[] = {
        {"6,3,0,0,20210213230800,1,20210213231300,20210213230700,福島県沖,289,37.70N 141.80E,60,"
         "7.1,6+,6+:221," +
             slight + ",,," + warned,
         "23:07", "福島県沖", "", slight, warned},
        {"6,3,0,0,20210722061500,1,20210722064400,20210722061500,中米,945,7.40N 82.50W,,7.0,,,"
         "震源の近傍で津波発生の可能性があります。,,パナマ南方,",
         "06:15", "中米", "パナマ南方", "震源の近傍で津波発生の可能性があります。", ""},
        {"6,3,0,0,id,1,20240101161800", "", "", "", "", ""},
    };
    // A line that ends at the report time leaves every one of these items empty.
    for (const auto& c : cases) {
        const TFieldList list = Quake(c.Line);
        EXPECT_EQ(list.Value("地震発生時刻"), c.Origin) << c.Line;
        EXPECT_EQ(list.Value("震央地名"), c.Place) << c.Line;
        EXPECT_EQ(list.Value("詳細震央地名"), c.Detailed) << c.Line;
        EXPECT_EQ(list.Value("津波の情報"), c.Tsunami) << c.Line;
        EXPECT_EQ(list.Value("その他の付加文"), c.Others) << c.Line;
    }
    // The report time keeps its seconds; a tsunami telegram gives its quake to the minute too.
    EXPECT_EQ(Quake(cases[0].Line).Value("発表時刻"), "23:13:00");
    // The tsunami record's origin time also shows as hours and minutes only.
    EXPECT_EQ(Tsunami("7,5,0,0,20210320180954,20210320193000,,,,岩手県;;/宮城県;;,宮城県;;,,"
                      "20210320180900,宮城県沖,7.2")
                  .Value("地震発生時刻"),
              "18:09");
}

TEST_F(InfoLists, TsunamiInformationSampleAndArrivals) {
    const TFieldList list = Tsunami(SampleTsunamiInfoRecord);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Count(); ++i)
        names.push_back(list.NameAt(i));
    EXPECT_EQ(names, TsunamiInfoItemNames());
    EXPECT_EQ(list.Value("津波情報の種類"), "津波注意報");
    EXPECT_EQ(list.Value("発表時刻"), "16:22:00");
    EXPECT_EQ(list.Value("津波の地域"),
              "津波注意報：山形県、新潟県上中下越、佐渡、福井県、兵庫県北部\r\n"
              "津波予報（若干の海面変動）：北海道日本海沿岸南部、青森県日本海沿岸、秋田県");
    EXPECT_EQ(list.Value("津波注意報の地域"), "山形県、新潟県上中下越、佐渡、福井県、兵庫県北部");
    EXPECT_EQ(list.Value("大津波警報の地域"), "");
    // The count covers only warning and advisory areas, 5. The 津波の地域 list also holds the three
    // forecast areas, making 8.
    EXPECT_EQ(list.Value("警報・注意報の地域の数"), "5地域");
    EXPECT_EQ(list.Value("地震の概要"), "1日16時10分頃 石川県能登地方 M7.6");
    EXPECT_EQ(list.Value("メイン画像URL"), Folder() + "/UpImages/Img0002.png");
    ASSERT_NE(list.List("津波の地域"), nullptr);
    EXPECT_EQ(list.List("津波の地域")->Count(), 8u);

    // Arrival words are expanded: ただちに becomes ただちに来襲, 到達中 becomes 到達中と推測 and 到達 becomes 第1波到達.
    // Timestamps become hours and minutes, with the day added for 新潟県上中下越 but not for 富山県. An
    // unknown word such as "soon" passes as it is, and an empty height adds nothing.
    const TFieldList arrivals = Tsunami(
        "7,1,0,0,id,20240101235000,石川県能登;ただちに;巨大,佐渡;到達中;10m超/新潟県上中下越;"
        "20240102001000;/富山県;20240101235800;3m,福井県;到達;1m/兵庫県北部;soon;,,,");
    EXPECT_EQ(arrivals.Value("到達予想"), "石川県能登：ただちに来襲 巨大\r\n"
                                          "佐渡：到達中と推測 10m超\r\n"
                                          "新潟県上中下越：2日0時10分\r\n"
                                          "富山県：23時58分 3m\r\n"
                                          "福井県：第1波到達 1m\r\n"
                                          "兵庫県北部：soon");
    // Kind 1 reads 大津波警報. The record carries no quake fields, so the summary and the magnitude
    // stay empty.
    EXPECT_EQ(arrivals.Value("津波情報の種類"), "大津波警報");
    EXPECT_EQ(arrivals.Value("地震の概要"), "");
    EXPECT_EQ(arrivals.Value("マグニチュード"), "");
    EXPECT_EQ(Tsunami("7,5").Value("津波情報の種類"), "津波警報・注意報の解除");
    EXPECT_EQ(Tsunami("7,6").Value("津波情報の種類"), "津波情報");
}

} // namespace
} // namespace tobrel
