/*
 * Tests how a KMM record line becomes its field list and how the detection field is turned into
 * text. The fixture's Make wraps a line as a record and calls MakeKMMList with the region table
 * built by MakePrefList and the fixture's folder and clock. Prefs sends detection text alone
 * through FormatPrefList with the same table. The tests check the thirteen items by name and
 * order, the table's rows, the formatting of detection groups, empty and missing fields, and a
 * failure that is logged while the items already added stay in the list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bulletin/composer.h"
#include "bulletin/item_names.h"
#include "bulletin/kmm_list.h"
#include "bulletin_fixture.h"
#include "record_lines.h"
#include "record_reading.h"

namespace tobrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test::WithField;

class KmmList : public test::TBulletinTest {
protected:
    // A fresh list is filled on each call, so a test never sees items left over from an earlier
    // line.
    TFieldList Make(const std::string& line) {
        TFieldList list;
        MakeKMMList(test::AnyRecord(line), list, FPrefList, Folder(), Clock());
        return list;
    }
    // Formats only the detection text, with no record around it, so each case below can be traced
    // group by group.
    std::string Prefs(const std::string& text) { return FormatPrefList(text, FPrefList); }

    // The region table is made once for each test, and both helpers read the same copy; its
    // entries take the form code=name.
    TFieldList FPrefList = MakePrefList();
};

TEST_F(KmmList, SampleRecordGivesTheThirteenItemsInOrder) {
    const TFieldList list = Make(SampleKmmRecord);
    EXPECT_THAT(test::Entries(list),
                ElementsAre("ToolType=5", "現在日時=2026/12/13 09:30:15", "現在時間=09:30:15",
                            "検出時刻=21:05:48", "報番号=第1報", "推定震度=2.5",
                            "検出都道府県の数=7",
                            "検出都道府県リスト=宮城県 325gal,岩手県 154gal,福島県 83.0gal,"
                            "茨城県 3.0gal…",
                            "メイン画像URL=" + Folder() + "/UpImages/Img0001.png",
                            "<半角空白>= ", "<全角空白>=　", "<コンマ>=,", "<改行>=\r\n"));
    // Each name is compared with KmmItemNames at the same index, so an item that moves or is
    // renamed fails here even when its value is still right.
    for (std::size_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.NameAt(i), KmmItemNames()[i]);
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

TEST_F(KmmList, RegionTableHasItsFiftyOneRows) {
    // ASSERT stops the test before EntryAt(50) could read past a shorter table.
    ASSERT_EQ(FPrefList.Count(), 51u);
    EXPECT_EQ(FPrefList.EntryAt(0), "10=道央");
    EXPECT_EQ(FPrefList.EntryAt(50), "91=相模湾");
    EXPECT_EQ(FPrefList.Value("55"), "和歌山県");
}

// The text is read in groups of six characters: two for the region code and four for the
// acceleration. For "220325…", "22" gives 宮城県 and "0325" gives 325gal. A value below 100 keeps one
// decimal ("0083" gives 83.0), and a value of 100 or more has none. At most four groups are shown,
// with "…" when more follow. An unknown code gives an empty name, and a value that cannot be read
// gives "-". The single entry for "22漢字漢字" shows that length is counted in characters, not bytes.
TEST_F(KmmList, DetectionList) {
    struct TCase {
        std::string text, expected;
    };
    const TCase cases[] = {
        {"", ""},
        {"220325210154250083300003", "宮城県 325gal,岩手県 154gal,福島県 83.0gal,茨城県 3.0gal"},
        {"220325220325220325220325220325", "宮城県 325gal,宮城県 325gal,宮城県 325gal,宮城県 325gal…"},
        {"990100", " 100gal"},       // a code the region table lacks
        {"22abcd", "宮城県 -"},      // four letters for an acceleration
        {"2203252101", "宮城県 325gal"}, // 11 or fewer characters: one group
        {"22032", ""},
        {"220083", "宮城県 83.0gal"},
        {"220003", "宮城県 3.0gal"},
        {"2299.5", "宮城県 99.5gal"},
        {"221.25", "宮城県 1.3gal"},  // a half rounds up, as the number reads
        {"221.15", "宮城県 1.2gal"},
        {"220100", "宮城県 100gal"},
        {"22-001", "宮城県 -1.0gal"},
        {"22 100", "宮城県 100gal"},
        {"22 1 0", "宮城県 -"},
        {"22漢字漢字", "宮城県 -"},
    };
    // Printing the input with a failure shows which case broke.
    for (const TCase& c : cases)
        EXPECT_EQ(Prefs(c.text), c.expected) << c.text;
}

// Field 5 of the sample is replaced. An empty field reads as "0", and text that is not a number is
// passed through unchanged.
TEST_F(KmmList, PrefectureCount) {
    struct TCase {
        std::string field, expected;
    };
    const TCase cases[] = {
        {"012", "2"}, {"10", "10"}, {"0", "0"}, {"", "0"}, {"07", "7"}, {"x", "x"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Make(WithField(SampleKmmRecord, 5, c.field)).Value("検出都道府県の数"),
                  c.expected)
            << c.field;
}

// The three lines are empty, a type alone, and a type with empty fields; each still gives all
// thirteen items with these fallback values.
TEST_F(KmmList, MissingFieldsReadAsEmpty) {
    for (const std::string& line : {std::string(), std::string("5"), std::string("5,x,,,")}) {
        const TFieldList list = Make(line);
        EXPECT_EQ(list.Count(), 13u) << line;
        EXPECT_EQ(list.Value("検出時刻"), "00:00:00");
        EXPECT_EQ(list.Value("報番号"), "第報");
        EXPECT_EQ(list.Value("検出都道府県の数"), "0");
        EXPECT_EQ(list.Value("検出都道府県リスト"), "");
        EXPECT_EQ(list.Value("メイン画像URL"), "");
    }
    // Field 7 holding "a/b" gives an empty URL and a log line that begins with the function's
    // name.
    EXPECT_EQ(Make(WithField(SampleKmmRecord, 7, "a/b")).Value("メイン画像URL"), "");
    EXPECT_THAT(ErrorLog(), HasSubstr("TOptionsForm.MakeKMMList:"));
}

// A clock that throws shows that items are added in order and the failure stops the build: only
// ToolType, which comes before the first clock read, stays in the list, and the message is logged.
TEST_F(KmmList, AFailureIsLoggedAndTheListKeepsWhatItHas) {
    TFieldList list;
    const TClock broken = []() -> TDateTime { throw std::runtime_error("clock stopped"); };
    MakeKMMList(test::AnyRecord(SampleKmmRecord), list, FPrefList, Folder(), broken);
    EXPECT_THAT(test::Entries(list), ElementsAre("ToolType=5"));
    EXPECT_THAT(ErrorLog(), HasSubstr("-TOptionsForm.MakeKMMList:clock stopped"));
}

} // namespace
} // namespace tobrel
