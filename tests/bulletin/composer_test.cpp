#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "bulletin/composer.h"
#include "bulletin/item_names.h"
#include "bulletin_fixture.h"
#include "common/jst_time.h"
#include "record_lines.h"
#include "time_zone.h"

namespace tobrel {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using test::WithField;

class TMockPoster : public TTweetPoster {
public:
    MOCK_METHOD(std::string, PostTweet, (const std::string& text), (override));
    MOCK_METHOD(std::string, PostTweet, (const std::string& text, const std::string& fileName),
                (override));
    void PostBulletin(const TBulletin& bulletin) override {
        FollowOriginal.push_back(bulletin.OnlyIfOriginalPosted);
        TTweetPoster::PostBulletin(bulletin);
    }
    // Each bulletin's OnlyIfOriginalPosted, in order.
    std::vector<bool> FollowOriginal;
};

const std::string EewExampleText = "[緊急地震速報]09:30:15現在\r\n"
                                   "第7報(終)　3地域に警報\r\n"
                                   "発生：22:49:02\r\n"
                                   "震源：福島県沖　37.30N 141.20E　60km\r\n"
                                   "規模：M5.1　最大3\r\n"
                                   "予想：1.8　到達　-";
// The default description of the sample's map, as the example shows it.
const std::string EewExampleDescription =
    "緊急地震速報 第7報(終)の地図。震源 福島県沖、M5.1、深さ 60km、最大震度 3。"
    "3地域に警報。現在地の予想震度 1.8、S波 到達。";

class Composer : public test::TBulletinTest {
protected:
    void SetUp() override {
        test::TBulletinTest::SetUp();
        FComposer.SetPoster(&FPoster);
        FComposer.SetClock(Clock());
        FComposer.SetLogClock(Clock());
        FComposer.SetProgramFolder(Folder());
        FComposer.SetExampleDisplay([this](const std::string& text) { FShown.push_back(text); });
        FComposer.SetLogPage([this](const std::string& text) { FLogPage.push_back(text); });
    }
    std::string Image() const { return Folder() + "/UpImages/Img0001.png"; }
    // The picture's line and, after it, the description's.
    std::string Picture(const std::string& prefix = {}) const {
        return "\r\n" + Image() + "\r\n画像の説明：" + prefix + EewExampleDescription;
    }
    std::string TempLog() const { return test::ReadWholeFile(Folder() + "/Temp.log"); }

    TBulletinOptions FOptions;
    TSendConditions FConditions;
    ::testing::StrictMock<TMockPoster> FPoster;
    TBulletinComposer FComposer{FOptions, FConditions};
    std::vector<std::string> FShown;
    std::vector<std::string> FLogPage;
};

TEST_F(Composer, EewExampleShowsTheSevenLinesOfTheDefaultTemplateAndTheDescription) {
    FComposer.ShowEewExample();
    EXPECT_THAT(FShown, ElementsAre(EewExampleText + Picture()));
}

TEST_F(Composer, KindPrefixes) {
    struct TCase {
        std::string kind, expected;
    };
    const TCase cases[] = {
        {"1", "【訓練】" + EewExampleText + Picture("【訓練】")},
        {"2", "【テスト】" + EewExampleText + Picture("【テスト】")},
        {"3", "【キャンセル】\r\n"}, // no picture, no description
        {"4", EewExampleText + Picture()},
    };
    for (const TCase& c : cases) {
        FShown.clear();
        FComposer.ShowEewExample(WithField(SampleEewRecord, 1, c.kind));
        EXPECT_THAT(FShown, ElementsAre(c.expected)) << c.kind;
    }
    EXPECT_EQ(EewKind("x"), 0);
    EXPECT_EQ(EewKind("-1"), 0);
}

// A report without an epicentre or a size (an assumed hypocentre, Ｍ不明)
// through the default templates: JMA's 不明 where a unit would stand alone,
// and no coordinates for a station's position.
TEST_F(Composer, EewWithoutEpicentreOrSizeNeverPostsAUnitAlone) {
    struct TCase {
        const char* name;
        std::string line, text, description;
    };
    const std::string assumed =
        WithField(WithField(WithField(SampleEewRecord, 11, ""), 12, ""), 19, "仮定震源");
    const TCase cases[] = {
        {"an assumed hypocentre", assumed,
         "第7報(終)　3地域に警報\r\n発生：22:49:02\r\n震源：福島県沖　　不明\r\n"
         "規模：M不明　最大3\r\n予想：-　-　-",
         "震源 福島県沖、M不明、深さ 不明、最大震度 3。3地域に警報。現在地の予想震度 -、S波 -。"},
        {"Ｍ不明 with a depth", WithField(SampleEewRecord, 11, ""),
         "第7報(終)　3地域に警報\r\n発生：22:49:02\r\n震源：福島県沖　37.30N 141.20E　60km\r\n"
         "規模：M不明　最大3\r\n予想：1.8　到達　-",
         "震源 福島県沖、M不明、深さ 60km、最大震度 3。3地域に警報。現在地の予想震度 1.8、S波 "
         "到達。"},
    };
    for (const TCase& c : cases) {
        FShown.clear();
        FComposer.ShowEewExample(c.line);
        EXPECT_THAT(FShown,
                    ElementsAre("[緊急地震速報]09:30:15現在\r\n" + c.text + "\r\n" + Image() +
                                "\r\n画像の説明：緊急地震速報 第7報(終)の地図。" + c.description))
            << c.name;
    }
}

TEST_F(Composer, KmmExampleShowsTheSixLinesOfTheDefaultTemplate) {
    FOptions.CheckBox1 = true;
    FOptions.CheckBox4 = true; // the example is shown, not logged
    FComposer.ShowKmmExample();
    EXPECT_THAT(FShown, ElementsAre("[強震モニタ監視]09:30:15現在\r\n"
                                    "第1報　検出：21:05:48\r\n"
                                    "推定震度：2.5\r\n"
                                    "7都道府県で検出\r\n"
                                    "宮城県 325gal,岩手県 154gal,福島県 83.0gal,茨城県 3.0gal…"
                                    "\r\n" +
                                    Image() +
                                    "\r\n画像の説明：強震モニタの検出 第1報の地図。検出 21:05:48、"
                                    "推定震度 2.5。7都道府県で検出：宮城県 325gal,岩手県 154gal,"
                                    "福島県 83.0gal,茨城県 3.0gal…"));
    EXPECT_THAT(FLogPage, IsEmpty());
}

TEST_F(Composer, PostsWithTheImageOnlyWhenTheTemplateAndTheRecordNameOne) {
    EXPECT_CALL(FPoster, PostTweet(EewExampleText, Image()));
    FComposer.PostTweet(SampleEewRecord);

    EXPECT_CALL(FPoster, PostTweet(EewExampleText));
    FComposer.PostTweet(WithField(SampleEewRecord, 20, ""));

    FOptions.EewTemplate.pop_back(); // no メイン画像URL entry
    EXPECT_CALL(FPoster, PostTweet(EewExampleText));
    FComposer.PostTweet(SampleEewRecord);

    EXPECT_CALL(FPoster, PostTweet("【キャンセル】"));
    FComposer.PostTweet(WithField(SampleEewRecord, 1, "3"));
    EXPECT_THAT(FShown, IsEmpty());
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

// The areas' forecasts a warning's line names: what cannot be read gets one
// error-log line each and the warning still goes out; an example says nothing.
TEST_F(Composer, UnreadableAreaForecastsAreLoggedOnceEachAndTheWarningGoesOut) {
    const std::string line = WithField(SampleEewExampleRecord, 23, "3:251/9:250/x:220");
    EXPECT_CALL(FPoster, PostTweet(::testing::_, Image()));
    FComposer.PostTweet(line);
    const std::string log = ErrorLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_THAT(log, HasSubstr("TOptionsForm.PostTweet"));

    FComposer.ShowEewExample(line);
    EXPECT_EQ(ErrorLog(), log);
}

TEST_F(Composer, TemplateEntryKinds) {
    TFieldList list;
    list.Add("報番号", "第1報");
    list.Add("メイン画像URL", "/a.png");
    list.Add("Item", "v");
    const TComposedTweet tweet = ComposeTemplate(
        "P", {"[[x]]", "報番号", "[", "[]", "item", "unknown", "メイン画像URL", "[a漢]"}, list);
    EXPECT_EQ(tweet.Text, "P[x]第1報va漢");
    EXPECT_EQ(tweet.ImageFile, "/a.png");
    // A literal ends wherever its last character ends, even a 4-byte one.
    EXPECT_EQ(ComposeTemplate("", {"[𠮷𠮷"}, list).Text, "𠮷");
}

// 対象地域の予想震度 is each account's own: the bulletin carries the
// forecasts as a piece, the example shows them for an account of 福島県.
TEST_F(Composer, TheAreasForecastsAreAPieceEachAccountFills) {
    FOptions.EewTemplate = {"[予想 ]", std::string(AccountForecastsItem), "<改行>", "最大震度"};
    FComposer.ShowEewExample();
    EXPECT_THAT(FShown, ElementsAre("予想 福島県浜通り 震度3程度、福島県中通り 震度3程度（推計）、"
                                    "福島県会津 震度1程度（推計）\r\n3\r\n"));

    TBulletin posted;
    struct TKeeper : TTweetPoster {
        TBulletin* Kept;
        explicit TKeeper(TBulletin* kept) : Kept(kept) {}
        std::string PostTweet(const std::string&) override { return {}; }
        std::string PostTweet(const std::string&, const std::string&) override { return {}; }
        void PostBulletin(const TBulletin& bulletin) override { *Kept = bulletin; }
    } keeper(&posted);
    FComposer.SetPoster(&keeper);
    FComposer.PostTweet(SampleEewExampleRecord);
    // Without an account: no areas, and no empty line left.
    EXPECT_EQ(posted.Text, "予想\r\n3");
    ASSERT_TRUE(HasAccountText(posted.Pieces));
    const std::string miyagi = WholeText(WithAccountText(posted.Pieces, [](const auto& forecasts) {
        return ChosenForecasts(forecasts, [](int code) { return code / 10 == 22; });
    }));
    EXPECT_EQ(miyagi, "予想 宮城県北部 震度2程度（推計）、宮城県南部 震度2程度（推計）\r\n3");
    // Too long for the destination: the areas are cut like any list's.
    const std::string cut = FitText(
        WithAccountText(posted.Pieces,
                        [](const auto& forecasts) {
                            return ChosenForecasts(forecasts,
                                                   [](int code) { return code / 10 == 22; });
                        }),
        [&](const std::string& text) { return text.size() < miyagi.size(); });
    EXPECT_EQ(cut, "予想 宮城県北部 震度2程度（推計） ほか1地域\r\n3");
    // A line without the field: nothing to name.
    FComposer.PostTweet(SampleEewRecord);
    EXPECT_EQ(WholeText(WithAccountText(posted.Pieces, [](const auto&) { return std::vector<std::string>{"x"}; })),
              "予想 x\r\n3");
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

TEST_F(Composer, DescriptionIsComposedEntryByEntry) {
    TFieldList list;
    list.Add("報番号", "第1報");
    list.Add("メイン画像URL", "/a.png");
    list.Add("震央地名", "");
    list.Add("<改行>", "\r\n");
    EXPECT_EQ(ComposeDescription("【訓練】", {"[地図 ]", "報番号", "震央地名", "メイン画像URL", "<改行>", "[終]"},
                                 list),
              (TDescription{"【訓練】", "地図 ", "第1報", "\r\n", "終"}));
    EXPECT_EQ(ComposeDescription("", {"unknown", "[]"}, list), TDescription{});
}

// The description reaches the destinations only with the picture it describes.
TEST_F(Composer, TheBulletinCarriesThePicturesDescription) {
    class TCapture : public TTweetPoster {
    public:
        std::string PostTweet(const std::string&) override { return {}; }
        std::string PostTweet(const std::string&, const std::string&) override { return {}; }
        void PostBulletin(const TBulletin& bulletin) override { Bulletins.push_back(bulletin); }
        std::vector<TBulletin> Bulletins;
    } capture;
    FComposer.SetPoster(&capture);
    FOptions.CheckBox1 = true;
    FComposer.PostTweet(SampleEewRecord);
    FComposer.PostTweet(WithField(SampleEewRecord, 20, "")); // no picture
    FComposer.PostKMMTweet(SampleKmmRecord);
    ASSERT_EQ(capture.Bulletins.size(), 3u);
    EXPECT_EQ(DescriptionText(capture.Bulletins[0].Description), EewExampleDescription);
    EXPECT_EQ(capture.Bulletins[0].Description.front(), "緊急地震速報 ");
    EXPECT_TRUE(capture.Bulletins[1].Description.empty());
    EXPECT_THAT(DescriptionText(capture.Bulletins[2].Description),
                StartsWith("強震モニタの検出 第1報の地図。"));
}

TEST_F(Composer, EmptyTextIsNotPosted) {
    FOptions.EewTemplate = {"nothing", "メイン画像URL"};
    FComposer.PostTweet(SampleEewRecord); // the strict mock fails on any call
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

TEST_F(Composer, SwitchesDropRecordsBeforeAnythingElse) {
    FOptions.CheckBox5 = false;
    FComposer.PostTweet(SampleEewRecord);
    FComposer.ShowEewExample();
    FComposer.PostKMMTweet(SampleKmmRecord); // CheckBox1 is off by default
    FComposer.ShowKmmExample();
    EXPECT_THAT(FShown, IsEmpty());
}

TEST_F(Composer, KmmLogOnlyWritesTheLogPage) {
    FOptions.CheckBox1 = true;
    FOptions.CheckBox4 = true;
    FComposer.PostKMMTweet(SampleKmmRecord);
    ASSERT_EQ(FLogPage.size(), 1u);
    EXPECT_THAT(FLogPage[0], StartsWith("[強震モニタ監視]09:30:15現在\r\n"));

    // The switch is the strong-motion page's: early warnings are still posted.
    EXPECT_CALL(FPoster, PostTweet(EewExampleText, Image()));
    FComposer.PostTweet(SampleEewRecord);
    EXPECT_EQ(FLogPage.size(), 1u);

    FOptions.CheckBox4 = false;
    EXPECT_CALL(FPoster, PostTweet(StartsWith("[強震モニタ監視]"), Image()));
    FComposer.PostKMMTweet(SampleKmmRecord);
}

TEST_F(Composer, FailingConditionsStopTheBulletinAfterOneTraceEntry) {
    FConditions.SetCheckBox6(true);
    FOptions.CheckBox7 = true;
    FComposer.PostTweet(SampleEewRecord); // intensity 1.8 is below 3.5
    FComposer.ShowEewExample();
    EXPECT_THAT(FShown, IsEmpty());
    const std::string trace = TempLog();
    EXPECT_EQ(test::CountOccurrences(trace, "SList: "), 2);
    EXPECT_THAT(trace, StartsWith("\xEF\xBB\xBF" "2026/12/13 09:30:15-SList: ToolType=0\r\n"));
    EXPECT_THAT(trace, HasSubstr("\r\nEEW確度=98%\r\n予想最大長周期地震動階級=\r\n"
                                 "対象地域の予想震度=\r\n2026/12/13 09:30:15-SList: "));

    // Without the trace switch nothing is written.
    FOptions.CheckBox7 = false;
    FComposer.PostTweet(SampleEewRecord);
    EXPECT_EQ(test::CountOccurrences(TempLog(), "SList: "), 2);
}

TEST_F(Composer, InstalledProgramTakesPicturesAndWritesTheTraceInItsXdgFolders) {
    const TFolderEnvironment env{Folder(), "", Folder() + "/state", Folder() + "/data"};
    FComposer.SetFolders(TProgramFolders::Installed(env));
    FComposer.ShowEewExample();
    EXPECT_THAT(FShown, ElementsAre(EewExampleText + "\r\n" + Folder() +
                                    "/data/tobrel/UpImages/Img0001.png\r\n画像の説明：" +
                                    EewExampleDescription));

    FConditions.SetCheckBox6(true);
    FOptions.CheckBox7 = true;
    FComposer.PostTweet(SampleEewRecord); // fails the conditions after its trace entry
    EXPECT_THAT(test::ReadWholeFile(Folder() + "/state/tobrel/Temp.log"), HasSubstr("SList: "));
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/Temp.log"));
}

TEST_F(Composer, TheTraceNeedsTheConditionsSwitchedOn) {
    FOptions.CheckBox7 = true;
    EXPECT_CALL(FPoster, PostTweet(_, _));
    FComposer.PostTweet(SampleEewRecord);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/Temp.log"));
}

// A cancellation as the feed writes it: fields 1 to 7, the rest empty.
std::string Cancellation(const std::string& kind) {
    return kind + ",20140413181612,8,1,20140413181702,20140413224802,20140413224902,,,,,,,,,,,,,,";
}

TEST_F(Composer, ACancellationOfAQuakeThatWentOutGoesOutWhateverTheConditionsSayWhereItWent) {
    FConditions.SetCheckBox6(true);
    FConditions.Senvik().MagEnabled = true; // M 5.0 and above; a cancellation has no magnitude
    FConditions.SetSenvikPopupCondition();
    std::vector<std::string> asked;
    bool posted = false;
    FComposer.SetConditionsExempt([&](const TRecord& record) {
        const std::string& line = record.Line;
        asked.push_back(line);
        return posted && line == Cancellation(line.substr(0, 1)); // as the posting policy says
    });
    // Not posted before: the conditions hold, and a cancellation fails them.
    FComposer.PostTweet(Cancellation("3"));
    EXPECT_THAT(asked, ElementsAre(Cancellation("3")));

    posted = true;
    EXPECT_CALL(FPoster, PostTweet("【キャンセル】"));
    FComposer.PostTweet(Cancellation("3"));
    // A drill's or a test's cancellation is a cancellation too, with its mark.
    EXPECT_CALL(FPoster, PostTweet("【訓練】【キャンセル】"));
    FComposer.PostTweet(Cancellation("1"));
    EXPECT_CALL(FPoster, PostTweet("【テスト】【キャンセル】"));
    FComposer.PostTweet(Cancellation("2"));
    // Each goes only where its quake went.
    EXPECT_THAT(FPoster.FollowOriginal, ElementsAre(true, true, true));

    // Everything else still meets the conditions: a drill report with values fails them.
    FComposer.PostTweet(WithField(WithField(SampleEewRecord, 1, "1"), 11, "4.0"));
    // The example is never posted, so it never asks.
    asked.clear();
    FComposer.ShowEewExample(Cancellation("3"));
    EXPECT_THAT(asked, IsEmpty());
    EXPECT_THAT(FShown, IsEmpty());
}

TEST_F(Composer, RecordDispatchedWhileTheExampleIsOpenIsPostedNormally) {
    const std::string real = WithField(SampleEewRecord, 1, "1");
    FComposer.SetExampleDisplay([&](const std::string& text) {
        FShown.push_back(text);
        FComposer.PostTweet(real); // the intake timer ticks while the dialog is open
    });
    EXPECT_CALL(FPoster, PostTweet("【訓練】" + EewExampleText, Image()));
    FComposer.ShowEewExample();
    EXPECT_THAT(FShown, ElementsAre(EewExampleText + Picture()));
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

// Each processor reads only lines of its own record type, the whole first
// field; any other line is skipped with one error-log line.
class ComposerRecordTypes : public test::TRecordingComposerTest {};

TEST_F(ComposerRecordTypes, EachProcessorReadsOnlyItsOwnWholeType) {
    FOptions.CheckBox1 = true; // strong motion is posted
    const struct {
        std::string Type;
        bool Kmm; // the strong-motion processor, else the early warnings'
        bool Posted;
    } cases[] = {
        {"0", false, true},   {"2", false, true},           {"5", true, true},
        {"0a", false, false}, {"10", false, false},         {"", false, false},
        {"5", false, false},  {"59999999999", false, false}, {"5x", true, false},
        {"0", true, false},   {"50", true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Type + (test.Kmm ? " strong motion" : " early warning"));
        FPoster.Posted.clear();
        const std::string before = ErrorLog();
        if (test.Kmm)
            FComposer.PostKMMTweet(test::WithField(SampleKmmRecord, 1, test.Type));
        else
            FComposer.PostTweet(test::WithField(SampleEewRecord, 1, test.Type));
        const std::string logged = ErrorLog().substr(before.size());
        EXPECT_EQ(FPoster.Posted.size(), test.Posted ? 1u : 0u);
        EXPECT_EQ(test::CountOccurrences(logged, "\n"), test.Posted ? 0 : 1);
        if (!test.Posted) {
            EXPECT_THAT(logged, HasSubstr("-TOptionsForm.PostTweet:'" + test.Type +
                                          "' is not a record type of this kind; the line is "
                                          "skipped"));
        }
    }
}

TEST_F(Composer, FailuresAreLoggedAndTheRecordGivenUp) {
    FComposer.SetPoster(nullptr);
    FComposer.PostTweet(SampleEewRecord);
    EXPECT_THAT(ErrorLog(), HasSubstr("-TOptionsForm.PostTweet:no Twitter client"));

    // A Temp.log that cannot be written ends the bulletin: nothing is posted.
    FComposer.SetPoster(&FPoster);
    FConditions.SetCheckBox6(true);
    FConditions.Senvik().MagEnabled = true;
    FConditions.SetSenvikPopupCondition();
    FOptions.CheckBox7 = true;
    std::filesystem::create_directory(Folder() + "/Temp.log"); // a folder in its place
    FComposer.PostTweet(SampleEewRecord);
    EXPECT_EQ(test::CountOccurrences(ErrorLog(), "-TOptionsForm.PostTweet:"), 2);

    // An example that fails is logged under the same label.
    FComposer.SetExampleDisplay([](const std::string&) { throw std::runtime_error("no dialog"); });
    FOptions.CheckBox7 = false;
    FComposer.ShowEewExample();
    EXPECT_THAT(ErrorLog(), HasSubstr("-TOptionsForm.PostTweet:no dialog"));
}

// On a machine set to UTC, as most servers are, a warning still reads the
// time in Japan beside JMA's times, and the seconds left until the S wave
// count from the origin time in Japan: a quake 8 s old with the wave 40 s
// out leaves about 32 s, not nine hours more.
TEST(ComposerClock, AMachineOnUtcPostsJapanTime) {
    const test::TTimeZone utc("UTC0");
    ASSERT_GT(JapanNow() - SystemNow(), 8.9 / 24) << "the machine's clock is not Japan's";
    test::TProgramFolder folder;
    TBulletinOptions options;
    TSendConditions conditions;
    test::TBulletinRecorder poster;
    TBulletinComposer composer(options, conditions); // its own clock
    composer.SetPoster(&poster);
    composer.SetProgramFolder(folder.Path());

    const TUnixMs before = UnixNowMs();
    // Fields 7 (the origin time) and 16 (the S wave's seconds from it).
    const std::string line = "0,20261214110551,3,0," + FormatJst14(before) + "," +
                             FormatJst14(before) + "," + FormatJst14(before - 8000) +
                             ",福島県沖,289,37.30N 141.20E,5.1,60,1.8,3,20.5,40,0,,正常,,";
    composer.PostTweet(line);
    const TUnixMs after = UnixNowMs();
    ASSERT_EQ(poster.Posted.size(), 1u);
    const std::string& text = poster.Posted[0].Text;

    // 「[緊急地震速報]hh:nn:ss現在」 within the seconds the test took, in Japan.
    const std::string head = "[緊急地震速報]";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const std::string shown = text.substr(head.size(), 8);
    std::vector<std::string> seconds;
    for (TUnixMs at = before; at <= after + 999; at += 1000) {
        const std::string jst = FormatJst14(at);
        seconds.push_back(jst.substr(8, 2) + ":" + jst.substr(10, 2) + ":" + jst.substr(12, 2));
    }
    EXPECT_THAT(seconds, ::testing::Contains(shown)) << text;
    const std::string origin = FormatJst14(before - 8000);
    EXPECT_THAT(text, HasSubstr("発生：" + origin.substr(8, 2) + ":" + origin.substr(10, 2) + ":" +
                                origin.substr(12, 2)))
        << text;

    // 「あと…秒」: 40 s from an origin 8 s (and part of a second) ago.
    const std::size_t left = text.find("あと");
    ASSERT_NE(left, std::string::npos) << text;
    const int value = std::atoi(text.c_str() + left + std::string("あと").size());
    EXPECT_GE(value, 30) << text;
    EXPECT_LE(value, 32) << text;
}

} // namespace
} // namespace tobrel
