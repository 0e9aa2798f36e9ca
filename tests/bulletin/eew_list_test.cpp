/*
 * Drives MakeList over an early-warning comma record and checks the named items it appends to a
 * TFieldList: their order, how each field is worded, and how empty, short, huge or malformed
 * fields fall back. The fixture supplies the folder, an error log and a settable clock, and every
 * list is built through Make with the user's area code. The wave-time tests set the clock against
 * the sample's origin time to trace GetYuyoSec's countdown and its out-of-range marker. A final
 * test covers TFieldList's name lookup on its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bulletin/bulletin_options.h"
#include "bulletin/composer.h"
#include "bulletin/eew_list.h"
#include "bulletin/item_names.h"
#include "bulletin_fixture.h"
#include "record_lines.h"
#include "record_reading.h"

namespace tobrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test::WithField;

class EewList : public test::TBulletinTest {
protected:
    // Area code 350 by default matches a three-digit piece of the sample's warning field, so the
    // sample yields "警報" for the user's area.
    TFieldList Make(const std::string& line, int areaCode = 350) {
        TFieldList list;
        MakeList(test::AnyRecord(line), list,
                 TEewListInputs{areaCode, DefaultGoogleMapsURL, Folder(), Clock()});
        return list;
    }
    std::string Item(const std::string& line, const char* name, int areaCode = 350) {
        return Make(line, areaCode).Value(name);
    }
    // The P wave of the sample arrives 80 s (80.5 rounded to even) after
    // the origin time 22:49:02, the S wave 153 s after it.
    static TDateTime At(int hour, int minute, int second, int ms = 0) {
        // With these values, the P wave arrives at 22:50:22 and the S wave at 22:51:35.
        return EncodeDateTime(2014, 4, 13, hour, minute, second, ms);
    }
};

// The expected clock-derived items come from the fixture's clock, not from the record. The map URL
// is the default template with the sample's coordinates put in.
TEST_F(EewList, SampleRecordGivesTheThirtyOneItemsInOrder) {
    const TFieldList list = Make(SampleEewRecord);
    EXPECT_THAT(test::Entries(list),
                ElementsAre("ToolType=0", "地震 ID=20140413181612", "報番号=第7報", "最終報=(終)",
                            "発表時刻=18:17:02", "受信時刻=22:48:02", "地震発生時刻=22:49:02",
                            "震央地名=福島県沖", "震央コード=289",
                            "震源の緯度・経度=37.30N 141.20E", "マグニチュード=5.1",
                            "震源の深さ=60km", "現在地の予想震度=1.8", "最大震度=3",
                            "P波の猶予時間=P波到達", "S波の猶予時間=到達",
                            "精度=グリッドサーチ法（高）", "現在地の警報=-", "計算結果=正常",
                            "現在日時=2026/12/13 09:30:15", "現在時間=09:30:15",
                            "震源地図URL=https://maps.google.com/maps?t=k&ll=36.0,136.0&q=37.30,"
                            "141.20&z=5",
                            "メイン画像URL=" + Folder() + "/UpImages/Img0001.png",
                            "<半角空白>= ", "<全角空白>=　", "<コンマ>=,", "<改行>=\r\n",
                            "警報地域の数=3地域に警報", "EEW確度=98%",
                            "予想最大長周期地震動階級=", "対象地域の予想震度="));
    for (std::size_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.NameAt(i), EewItemNames()[i]);
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

// Each case replaces one field of the sample and checks a single item, so the other fields keep
// the sample's values.
TEST_F(EewList, FieldTable) {
    struct TCase {
        std::size_t field;
        std::string value;
        const char* item;
        std::string expected;
    };
    const TCase cases[] = {
        {4, "0", "最終報", ""},
        {4, "1", "最終報", "(終)"},
        {4, "2", "最終報", "(終)"},
        {17, "1", "精度", "テリトリー法（中）"},
        {17, "2", "精度", "警報"},
        {17, "3", "精度", "キャンセル報"},
        {17, "4", "精度", "レベル法（低）"},
        {18, "", "警報地域の数", "予報"},
        {18, "", "現在地の警報", "-"},
        {18, "1234", "警報地域の数", "1地域に警報"},
        {18, "350", "現在地の警報", "警報"},
        {21, "0", "EEW確度", "-"},
        {21, "-5", "EEW確度", "-"},
        {21, "x", "EEW確度", "-"},
        {21, "007", "EEW確度", "7%"},
        // The forecast largest long-period class, worded; nothing when none is given.
        {22, "3", "予想最大長周期地震動階級", "長周期地震動階級3"},
        {22, "0", "予想最大長周期地震動階級", "長周期地震動階級0"},
        {22, "4程度以上", "予想最大長周期地震動階級", "長周期地震動階級4程度以上"},
        {22, "不明", "予想最大長周期地震動階級", "長周期地震動階級不明"},
        {22, "5", "予想最大長周期地震動階級", ""},
        {22, "3以上", "予想最大長周期地震動階級", ""},
        {20, "", "メイン画像URL", ""},
        // Nothing known: JMA's 不明, never a unit alone.
        {11, "", "マグニチュード", "不明"},
        {12, "", "震源の深さ", "不明"},
        {5, "2014041318170", "発表時刻", "00:00:00"},
        {6, "20141313181702", "受信時刻", "00:00:00"},
        {10, "", "震源地図URL", ""},
        {10, "位置:35.1N 139.2E", "震源地図URL",
         "https://maps.google.com/maps?t=k&ll=36.0,136.0&q=35.1,139.2&z=5"},
        // The calculation result must contain 正常; otherwise the estimates go.
        {19, "", "現在地の予想震度", "-"},
        {19, "", "P波の猶予時間", "-"},
        {19, "異常", "S波の猶予時間", "-"},
        {19, "計算正常終了", "現在地の予想震度", "1.8"},
        // An assumed hypocentre is a station's position, not an epicentre.
        {19, "仮定震源", "震源の緯度・経度", ""},
        {19, "仮定震源", "震源地図URL", ""},
        {19, "仮定震源", "震央地名", "福島県沖"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Item(WithField(SampleEewRecord, c.field, c.value), c.item), c.expected)
            << "field " << c.field << " = '" << c.value << "', item " << c.item;
}

// The warning field is read as three-digit pieces at offsets 0, 3 and 6, each compared as text
// with the area code. 456 and 789 are whole pieces, while 234 straddles two and never matches.
TEST_F(EewList, WarningForTheUsersArea) {
    EXPECT_EQ(Item(SampleEewRecord, "現在地の警報", 456), "警報");
    EXPECT_EQ(Item(SampleEewRecord, "現在地の警報", 789), "警報");
    EXPECT_EQ(Item(SampleEewRecord, "現在地の警報", 45), "-"); // a 2-digit text never matches
    EXPECT_EQ(Item(SampleEewRecord, "現在地の警報", 234), "-"); // pieces are cut at 3, 6, 9
    // In "12345", the pieces are "123" and the short remainder "45", which matches area 45 as
    // text.
    EXPECT_EQ(Item(WithField(SampleEewRecord, 18, "12345"), "現在地の警報", 45), "警報");
    EXPECT_FALSE(KeihoExists("", 350));
}

// Accuracy values outside 0 to 4, non-numbers and empty text add no 精度 item, which leaves 30 items
// instead of 31.
TEST_F(EewList, AccuracyOutOfRangeLeavesTheItemOut) {
    for (const char* value : {"5", "-1", "a", ""}) {
        const TFieldList list = Make(WithField(SampleEewRecord, 17, value));
        EXPECT_EQ(list.Count(), 30u) << value;
        EXPECT_FALSE(list.Has("精度")) << value;
    }
    // The calculation-result rule still finds its item by name.
    const TFieldList list = Make(WithField(WithField(SampleEewRecord, 17, "9"), 19, ""));
    EXPECT_EQ(list.Value("現在地の予想震度"), "-");
}

// At 22:50:11.800, the P wave is 10.2 s away and shows 10, and the S wave is 83.2 s away and shows
// 83. Once the S arrival at 22:51:35 has passed, the S item reads 到達.
TEST_F(EewList, WaveTimesCountDownToTheArrival) {
    struct TCase {
        TDateTime now;
        std::string p, s;
    };
    const TCase cases[] = {
        {At(22, 50, 11, 800), "P波到達まで10秒", "あと83秒"}, // 10.2 s before the P wave
        {At(22, 50, 21, 600), "P波到達", "あと73秒"},         // 0.4 s before: r is 0
        {At(22, 50, 22), "P波到達", "あと73秒"},              // at the arrival
        {At(22, 50, 23), "P波到達", "あと72秒"},              // after it
        {At(22, 49, 2), "P波到達まで80秒", "あと153秒"},      // at the origin time
        {At(22, 51, 36), "P波到達", "到達"},
    };
    for (const TCase& c : cases) {
        SetNow(c.now);
        const TFieldList list = Make(SampleEewRecord);
        EXPECT_EQ(list.Value("P波の猶予時間"), c.p) << FormatTime(c.now);
        EXPECT_EQ(list.Value("S波の猶予時間"), c.s) << FormatTime(c.now);
    }
}

// With the clock at the origin time, the remaining time equals field 16 itself. Halves round to
// even, as 153.5 to 154 and 152.5 to 152. A value that rounds to 0, such as 0.4, reads 到達.
TEST_F(EewList, WaveTimeRoundsHalvesToEvenAndRejectsWhatIsOutOfRange) {
    SetNow(At(22, 49, 2));
    struct TCase {
        std::string field;
        std::string expected;
    };
    const TCase cases[] = {
        {"153.5", "あと154秒"}, {"152.5", "あと152秒"}, {"0.4", "到達"},
        {"599.4", "あと599秒"}, {"600", ""},           {"10000", ""},
        {"-1", ""},             {"", ""},               {"abc", ""},
        {"1e2", "あと100秒"},   {"nan", ""},            {"inf", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Item(WithField(SampleEewRecord, 16, c.field), "S波の猶予時間"), c.expected)
            << c.field;
    EXPECT_EQ(Item(WithField(SampleEewRecord, 15, "600"), "P波の猶予時間"), "");
    // No origin time, no wave time.
    EXPECT_EQ(Item(WithField(SampleEewRecord, 7, "x"), "P波の猶予時間"), "");
    // GetYuyoSec returns 10000 as its out-of-range marker for 600 and for any negative time, which
    // the item turns into empty text.
    EXPECT_EQ(GetYuyoSec(600, At(22, 49, 2), Clock()), 10000);
    EXPECT_EQ(GetYuyoSec(-0.1, At(22, 49, 2), Clock()), 10000);
    EXPECT_EQ(GetYuyoSec(10, At(22, 49, 2), Clock()), 10);
    SetNow(At(22, 49, 13));
    // Eleven seconds after the origin, a 10 s wave has already arrived, and the result is -1.
    EXPECT_EQ(GetYuyoSec(10, At(22, 49, 2), Clock()), -1);
}

// Empty or nearly empty lines still give 30 items, since no accuracy field means no 精度 item. Each
// item falls back to its empty-field wording instead of logging an error.
TEST_F(EewList, ShortAndOddLinesGiveTheValuesOfEmptyFields) {
    for (const std::string& line : {std::string(), std::string("0"), std::string(",,,,")}) {
        const TFieldList list = Make(line);
        EXPECT_EQ(list.Count(), 30u) << line;
        EXPECT_EQ(list.Value("報番号"), "第報");
        EXPECT_EQ(list.Value("地震発生時刻"), "00:00:00");
        EXPECT_EQ(list.Value("P波の猶予時間"), "-"); // no normal calculation result
        EXPECT_EQ(list.Value("現在地の警報"), "-");
        EXPECT_EQ(list.Value("警報地域の数"), "予報");
        EXPECT_EQ(list.Value("EEW確度"), "-");
        EXPECT_EQ(list.Value("メイン画像URL"), "");
        EXPECT_EQ(list.Value("震源地図URL"), "");
    }
    // Fields beyond the 21st are ignored.
    EXPECT_EQ(test::Entries(Make(std::string(SampleEewRecord) + ",extra,fields")),
              test::Entries(Make(SampleEewRecord)));
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

// 21 fields of 10000 digits each check that nothing overflows. The warning field splits into 10000
// / 3 = 3333 whole pieces, and the absent 正常 blanks the wave times.
TEST_F(EewList, HugeFieldsAreWordedWithoutTrouble) {
    const std::string huge(10000, '7');
    std::string line;
    for (int i = 0; i < 21; ++i)
        line += (i > 0 ? "," : "") + huge;
    const TFieldList list = Make(line);
    EXPECT_EQ(list.Value("警報地域の数"), "3333地域に警報");
    EXPECT_EQ(list.Value("現在地の警報"), "-");
    EXPECT_EQ(list.Value("P波の猶予時間"), "-");
    EXPECT_EQ(list.Value("報番号"), "第" + huge + "報");
    EXPECT_EQ(list.Value("発表時刻"), "00:00:00");
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

// Coordinates are found after any prefix. A trailing N or E of either case is dropped, while S and
// W are kept as they stand.
TEST_F(EewList, MapLinkTakesTheCoordinatesWhereverLatLonStands) {
    EXPECT_EQ(FormatLatLon("37.30N 141.20E"), "37.30,141.20");
    EXPECT_EQ(FormatLatLon("37.30n 141.20e"), "37.30,141.20");
    EXPECT_EQ(FormatLatLon("位置:37.30N 141.20E"), "37.30,141.20");
    EXPECT_EQ(FormatLatLon("37.30S 141.20W"), "37.30S,141.20W");
    EXPECT_EQ(FormatLatLon(""), "");

    TFieldList list;
    // Both "latlon" and "LATLON" are replaced, so the placeholder in the URL template is matched
    // regardless of case, at every place it occurs.
    MakeList(test::AnyRecord(SampleEewRecord), list,
             TEewListInputs{350, "https://example.org/?a=latlon&b=LATLON", Folder(), Clock()});
    EXPECT_EQ(list.Value("震源地図URL"), "https://example.org/?a=37.30,141.20&b=37.30,141.20");
}

// A path separator in the image number leaves the image URL empty and writes a line prefixed with
// the MakeList context to the error log.
TEST_F(EewList, ImageNumberWithAPathSeparatorIsRefused) {
    EXPECT_EQ(Item(WithField(SampleEewRecord, 20, "../../../etc/passwd"), "メイン画像URL"), "");
    EXPECT_THAT(ErrorLog(), HasSubstr("TOptionsForm.MakeList:"));
}

// A throwing clock makes each wave-time item catch its own error and come out empty, which logs
// two lines. The next clock item, the current date, then stops MakeList, which logs one line and
// keeps the 19 items appended before it.
TEST_F(EewList, AFailureKeepsTheItemsAppendedSoFar) {
    TFieldList list;
    const TClock broken = []() -> TDateTime { throw std::runtime_error("clock stopped"); };
    MakeList(test::AnyRecord(SampleEewRecord), list,
             TEewListInputs{350, DefaultGoogleMapsURL, Folder(), broken});
    // The wave times give up on their own; the list stops at the clock items.
    EXPECT_EQ(list.Count(), 19u);
    EXPECT_EQ(list.NameAt(18), "計算結果");
    EXPECT_EQ(list.Value("P波の猶予時間"), "");
    const std::string log = ErrorLog();
    EXPECT_EQ(test::CountOccurrences(log, "-TOptionsForm.MakeList.GetYuyoSec:clock stopped"), 2);
    EXPECT_EQ(test::CountOccurrences(log, "-TOptionsForm.MakeList:clock stopped"), 1);
}

// Lookup ignores ASCII case and returns the first match. A missing name gives empty text and index
// -1, EntryAt joins name and value with "=", and Text ends every entry with CRLF.
TEST(FieldList, LooksNamesUpWithoutRegardToAsciiCaseFirstEntryWins) {
    TFieldList list;
    list.Add("ToolType", "0");
    list.Add("URL", "a=b");
    list.Add("url", "second");
    EXPECT_EQ(list.Value("tooltype"), "0");
    EXPECT_EQ(list.Value("Url"), "a=b");
    EXPECT_EQ(list.Value("missing"), "");
    EXPECT_EQ(list.IndexOfName("missing"), -1);
    EXPECT_EQ(list.EntryAt(1), "URL=a=b");
    EXPECT_EQ(list.Text(), "ToolType=0\r\nURL=a=b\r\nurl=second\r\n");
    // Non-ASCII letters are compared as they are.
    list.Add("Ａ", "full");
    EXPECT_EQ(list.Value("ａ"), "");
}

} // namespace
} // namespace tobrel
