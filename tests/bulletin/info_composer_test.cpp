#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bulletin/composer.h"
#include "bulletin/info_send_rules.h"
#include "bulletin_fixture.h"
#include "record_lines.h"

namespace tobrel {
namespace {

using test::WithField;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The posts of earthquake and tsunami information: the default templates, the
// marks, the switches and the send rules of the "地震情報" page.

const std::string QuakeExampleText =
    "【震源・震度に関する情報】第1報\r\n"
    "1日16時10分頃 石川県能登地方 深さ10km M7.6 最大震度7\r\n"
    "震度7：石川県能登\r\n"
    "震度6弱：新潟県中越\r\n"
    "震度5強：新潟県上越、新潟県下越、新潟県佐渡、富山県東部、富山県西部、石川県加賀、福井県嶺北\r"
    "\n"
    "震度5弱：福井県嶺南、長野県北部、岐阜県飛騨\r\n"
    "震度4：青森県津軽北部、岩手県沿岸南部、宮城県北部、宮城県南部、宮城県中部、山形県庄内、"
    "山形県最上、山形県村山、山形県置賜、福島県中通り、福島県会津\r\n"
    "津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。";

const std::string TsunamiExampleText =
    "【津波注意報】16:22:00発表\r\n"
    "1日16時10分頃 石川県能登地方 M7.6\r\n"
    "津波注意報：山形県、新潟県上中下越、佐渡、福井県、兵庫県北部\r\n"
    "津波予報（若干の海面変動）：北海道日本海沿岸南部、青森県日本海沿岸、秋田県";

// The descriptions of the samples' pictures, by the default templates: the
// summary, then the intensities or the tsunami areas, line by line.
const std::string QuakeExampleDescription =
    "【震源・震度に関する情報】第1報の地図。1日16時10分頃 石川県能登地方 深さ10km M7.6 "
    "最大震度7。津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。\n"
    "震度7：石川県能登\n"
    "震度6弱：新潟県中越\n"
    "震度5強：新潟県上越、新潟県下越、新潟県佐渡、富山県東部、富山県西部、石川県加賀、福井県嶺北\n"
    "震度5弱：福井県嶺南、長野県北部、岐阜県飛騨\n"
    "震度4：青森県津軽北部、岩手県沿岸南部、宮城県北部、宮城県南部、宮城県中部、山形県庄内、"
    "山形県最上、山形県村山、山形県置賜、福島県中通り、福島県会津";
const std::string TsunamiExampleDescription =
    "【津波注意報】16:22:00発表の地図。1日16時10分頃 石川県能登地方 M7.6。\n"
    "津波注意報：山形県、新潟県上中下越、佐渡、福井県、兵庫県北部\n"
    "津波予報（若干の海面変動）：北海道日本海沿岸南部、青森県日本海沿岸、秋田県";

// A 震度速報 of the quake of the samples, with a maximum intensity of its own.
std::string FlashReport(const std::string& maxIntensity) {
    return "6,1,0,0,20240101161010,,20240101161200,20240101161010,,,,,," + maxIntensity + "," +
           maxIntensity + ":390,,0003";
}

class InfoComposer : public test::TRecordingComposerTest {
  protected:
    std::vector<std::string> PostedTexts() const {
        std::vector<std::string> texts;
        for (const TBulletin& bulletin : FPoster.Posted)
            texts.push_back(bulletin.Text);
        return texts;
    }
};

TEST_F(InfoComposer, ExamplesShowARealLookingPostOfEachDefaultTemplate) {
    FComposer.ShowQuakeInfoExample();
    FComposer.ShowTsunamiInfoExample();
    EXPECT_THAT(FShown, ElementsAre(QuakeExampleText + "\r\n" + Image("0001") +
                                        "\r\n画像の説明：" + QuakeExampleDescription,
                                    TsunamiExampleText + "\r\n" + Image("0002") +
                                        "\r\n画像の説明：" + TsunamiExampleDescription));
    EXPECT_THAT(FPoster.Posted, IsEmpty());

    // A 震度速報 and a lifting, which carry less, leave no empty line behind.
    FShown.clear();
    FComposer.ShowQuakeInfoExample(FlashReport("5+"));
    FComposer.ShowTsunamiInfoExample(
        "7,5,0,0,20240101161010,20240102100000,,,,北海道日本海沿岸南部;;,"
        "山形県;;/佐渡;;,,,,,");
    EXPECT_THAT(FShown, ElementsAre("【震度速報】\r\n"
                                    "1日16時10分頃 最大震度5強 震源は調査中\r\n"
                                    "震度5強：石川県能登\r\n" +
                                        Image("0003") +
                                        "\r\n画像の説明：【震度速報】の地図。1日16時10分頃 "
                                        "最大震度5強 震源は調査中。\n震度5強：石川県能登",
                                    "【津波警報・注意報の解除】10:00:00発表\r\n"
                                    "津波予報（若干の海面変動）：北海道日本海沿岸南部\r\n"
                                    "解除：山形県、佐渡\r\n"));
}

TEST_F(InfoComposer, ARecordGoesOutWithItsPiecesSoThatDestinationsCanCutItsAreas) {
    FComposer.PostQuakeInfo(SampleQuakeInfoRecord);
    ASSERT_EQ(FPoster.Posted.size(), 1u);
    const TBulletin& bulletin = FPoster.Posted[0];
    EXPECT_EQ(bulletin.Text, QuakeExampleText);
    EXPECT_EQ(bulletin.ImageFile, Image("0001"));
    EXPECT_EQ(bulletin.Record->Line, SampleQuakeInfoRecord);
    EXPECT_FALSE(bulletin.OnlyIfOriginalPosted);
    EXPECT_EQ(WholeText(bulletin.Pieces), QuakeExampleText);
    EXPECT_EQ(DescriptionText(bulletin.Description), QuakeExampleDescription);
    // Cut to fit: whole areas give way at the end of the list, the comment after it stays.
    const std::string cut = FitText(bulletin.Pieces, [](const std::string& text) {
        return text.find("青森県") == std::string::npos && text.find("岐阜県") == std::string::npos;
    });
    EXPECT_THAT(cut, HasSubstr("震度5弱：福井県嶺南、長野県北部 ほか12地域\r\n津波警報等"));
    // Its worded fields go along by the items' names (what the webhook sends),
    // without the separators, the kind of record and the picture's file.
    const auto& fields = bulletin.Fields;
    const auto value = [&fields](const std::string& name) {
        for (const auto& [key, text] : fields)
            if (key == name)
                return text;
        return std::string("(none)");
    };
    EXPECT_EQ(value("震央地名"), "石川県能登地方");
    EXPECT_EQ(value("最大震度"), "7");
    EXPECT_THAT(value("震度一覧"), HasSubstr("震度7：石川県能登"));
    for (const char* hidden : {"ToolType", "メイン画像URL", "<改行>", "<コンマ>"})
        EXPECT_EQ(value(hidden), "(none)") << hidden;
}

TEST_F(InfoComposer, MarksOfDrillsTestsCorrectionsAndCancellations) {
    const std::string quake = SampleQuakeInfoRecord;
    const std::string tsunami = SampleTsunamiInfoRecord;
    const std::pair<std::string, std::string> cases[] = {
        {WithField(quake, 3, "1"), "【訓練】【震源・震度に関する情報】第1報\r\n"},
        {WithField(WithField(quake, 3, "2"), 4, "1"),
         "【テスト】【訂正】【震源・震度に関する情報】"},
        {"6,3,0,2,20240101161010,1,20240101170000,,,,,,,,,,",
         "【取消】先に発表した震源・震度に関する情報を取り消します。"},
        {"7,3,1,2,20240101161010,20240101170000",
         "【訓練】【取消】先に発表した津波情報（津波注意報）を取り消します。"},
        // What a cancellation cancels may be unknown.
        {"7,,0,2,20240101161010,20240101170000", "【取消】先に発表した津波情報を取り消します。"},
        {WithField(tsunami, 4, "1"), "【訂正】【津波注意報】16:22:00発表\r\n"},
        // A distant quake by its own name, with its serial; no intensity to hold it back.
        {"6,4,0,0,20210722061500,1,20210722064200,20210722061500,中米,945,7.40N 82.50W,10,7.0,,,"
         "震源の近傍で津波発生の可能性があります。この地震による日本への津波の影響はありません。,",
         "【遠地地震に関する情報】第1報\r\n22日6時15分頃 中米 深さ10km M7.0\r\n"
         "震源の近傍で津波発生の可能性があります。"},
        {"6,4,0,2,20210722061500,1,20210722070000,,,,,,,,,,",
         "【取消】先に発表した遠地地震に関する情報を取り消します。"},
    };
    for (const auto& [line, start] : cases) {
        FPoster.Posted.clear();
        if (line[0] == '6')
            FComposer.PostQuakeInfo(line);
        else
            FComposer.PostTsunamiInfo(line);
        ASSERT_EQ(FPoster.Posted.size(), 1u) << line;
        EXPECT_EQ(FPoster.Posted[0].Text.rfind(start, 0), 0u) << FPoster.Posted[0].Text;
    }
    // A cancellation goes out only where the original did, with no picture.
    FPoster.Posted.clear();
    FComposer.PostTsunamiInfo("7,3,0,2,20240101161010,20240101170000,,,,,,,,,,0009");
    ASSERT_EQ(FPoster.Posted.size(), 1u);
    EXPECT_TRUE(FPoster.Posted[0].OnlyIfOriginalPosted);
    EXPECT_EQ(FPoster.Posted[0].ImageFile, "");
}

TEST_F(InfoComposer, SwitchesOffPostNothingAndShowNoExample) {
    FOptions.QuakeInfoEnabled = false;
    FOptions.TsunamiInfoEnabled = false;
    FComposer.PostQuakeInfo(SampleQuakeInfoRecord);
    FComposer.PostTsunamiInfo(SampleTsunamiInfoRecord);
    FComposer.ShowQuakeInfoExample();
    FComposer.ShowTsunamiInfoExample();
    EXPECT_THAT(FPoster.Posted, IsEmpty());
    EXPECT_THAT(FShown, IsEmpty());
}

TEST_F(InfoComposer, ATsunamiRecordOfNoKnownKindIsLoggedAndNotPosted) {
    FComposer.PostTsunamiInfo(WithField(SampleTsunamiInfoRecord, 2, "9"));
    EXPECT_THAT(FPoster.Posted, IsEmpty());
    EXPECT_THAT(ErrorLog(), HasSubstr("TOptionsForm.PostTsunamiInfo:a tsunami record without a "
                                      "known kind (field 2) is not posted"));
}

TEST_F(InfoComposer, EarthquakeInformationFromTheChosenMaximumIntensityUp) {
    // Default: 3 and up.
    FComposer.PostQuakeInfo(FlashReport("2"));
    FComposer.PostQuakeInfo(FlashReport("3"));
    FOptions.QuakeInfoMinIntensity = 6; // 5強
    FComposer.PostQuakeInfo(FlashReport("5-"));
    FComposer.PostQuakeInfo(FlashReport("5+"));
    EXPECT_THAT(PostedTexts(), ElementsAre(HasSubstr("最大震度3"), HasSubstr("最大震度5強")));

    // A 震源に関する情報 goes by the quake's intensity so far (here 4, below
    // 5強); an example does not change what the program remembers.
    FPoster.Posted.clear();
    const auto other = [](const std::string& line) { return WithField(line, 5, "20240102090000"); };
    FComposer.PostQuakeInfo(other(FlashReport("4")));
    FComposer.ShowQuakeInfoExample(other(FlashReport("7")));
    const std::string hypocentre =
        other(WithField(WithField(SampleQuakeInfoRecord, 2, "2"), 14, ""));
    FComposer.PostQuakeInfo(hypocentre);
    EXPECT_THAT(FPoster.Posted, IsEmpty());
    FComposer.PostQuakeInfo(other(FlashReport("6-")));
    FComposer.PostQuakeInfo(WithField(hypocentre, 7, "20240102091500"));
    EXPECT_THAT(PostedTexts(),
                ElementsAre(HasSubstr("最大震度6弱"), HasSubstr("【震源に関する情報】")));
}

TEST(InfoSendRules, DecideByIntensityKindAndMark) {
    using D = TInfoDecision;
    TBulletinOptions options;
    options.QuakeInfoMinIntensity = 5; // 5弱
    TDateTime now = EncodeDateTime(2024, 1, 1, 16, 12, 0);
    TInfoSendRules rules([&now] { return now; });
    const auto quake = [&](const std::string& line) {
        return rules.CheckQuakeInfo(ReadQuakeInfoRecord(line), options);
    };
    // A report without an intensity goes by what the quake's earlier reports gave.
    EXPECT_EQ(quake("6,2,0,0,A,,t"), D::Post); // nothing known of A yet
    EXPECT_EQ(quake("6,1,0,0,A,,t,,,,,,,4,4:390"), D::Skip);
    EXPECT_EQ(quake("6,2,0,0,A,,t"), D::Skip);
    EXPECT_EQ(quake("6,2,1,0,A,,t"), D::Post); // the drill of A is another quake
    EXPECT_EQ(quake("6,3,0,0,A,1,t,,,,,,,5-,5-:390"), D::Post);
    EXPECT_EQ(quake("6,2,0,0,A,,t"), D::Post);                            // A reached 5弱
    EXPECT_EQ(quake("6,3,0,1,A,1,t,,,,,,,4,4:390"), D::IfOriginalPosted); // a correction down
    EXPECT_EQ(quake("6,3,0,1,A,1,t,,,,,,,6-,6-:390"), D::Post);
    EXPECT_EQ(quake("6,3,0,2,A,1,t"), D::IfOriginalPosted);
    EXPECT_EQ(quake("6,3,0,0,,,t,,,,,,,1,1:390"), D::Skip); // no event id
    // A quake is forgotten a day after its last report.
    EXPECT_EQ(quake("6,1,0,0,B,,t,,,,,,,3,3:390"), D::Skip);
    now += 1.5;
    EXPECT_EQ(quake("6,2,0,0,B,,t"), D::Post);

    const auto tsunami = [&](const std::string& line) {
        return rules.CheckTsunamiInfo(ReadTsunamiInfoRecord(line), options);
    };
    for (const char* kind : {"1", "2", "3", "5"})
        EXPECT_EQ(tsunami(std::string("7,") + kind + ",0,0,A,t"), D::Post) << kind;
    EXPECT_EQ(tsunami("7,4,0,0,A,t"), D::Skip);
    EXPECT_EQ(tsunami("7,4,0,1,A,t"), D::IfOriginalPosted);
    EXPECT_EQ(tsunami("7,3,0,2,A,t"), D::IfOriginalPosted);
    EXPECT_EQ(tsunami("7,0,0,0,A,t"), D::Skip);
    options.TsunamiForecastEnabled = true;
    EXPECT_EQ(tsunami("7,4,0,0,A,t"), D::Post);
}

} // namespace
} // namespace tobrel
