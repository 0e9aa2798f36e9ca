/*
 * Checks the place tables the rules rely on. Every early-warning area must map to a known
 * prefecture, and the per-prefecture lists must add up to the whole area table. The tsunami table
 * must give its forecast areas with the prefectures of their coasts, and a damaged tsunami table
 * must keep its good lines and report each bad one by line number.
 */
#include <gtest/gtest.h>

#include "common/eew_area_table.h"
#include "common/eew_areas.h"
#include "rules/places.h"

namespace tobrel {
namespace {

TEST(Places, EveryAreaBelongsToAPrefectureAndEveryPrefectureHasAreas) {
    std::vector<std::string> problems;
    const auto areas = ParseEewAreas(EewAreaTableCsv(), problems);
    for (const TEewArea& area : areas)
        EXPECT_TRUE(IsPrefecture(PrefectureOfArea(area.Code))) << area.Label();
    std::size_t counted = 0;
    for (const std::string& prefecture : Prefectures()) {
        EXPECT_FALSE(AreasOfPrefecture(prefecture).empty()) << prefecture;
        counted += AreasOfPrefecture(prefecture).size();
    }
    // The per-prefecture lists together must hold exactly as many areas as the table.
    EXPECT_EQ(counted, areas.size());
    EXPECT_EQ(PrefectureOfArea(120), "北海道");
    EXPECT_EQ(PrefectureOfArea(359), "東京都"); // 小笠原
    EXPECT_EQ(PrefectureOfArea(361), "神奈川県");
    // An area code the table does not know gives an empty prefecture.
    EXPECT_EQ(PrefectureOfArea(999), "");
}

TEST(Places, TheTsunamiTableNamesEveryForecastAreaWithItsCoasts) {
    std::vector<std::string> problems;
    EXPECT_EQ(ParseTsunamiAreas(TsunamiAreaTableCsv(), problems).size(), 66u);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(PrefecturesOfTsunamiArea("東京湾内湾"),
              (std::vector<std::string>{"千葉県", "東京都", "神奈川県"}));
    EXPECT_EQ(PrefecturesOfTsunamiArea("奄美群島・トカラ列島"),
              (std::vector<std::string>{"鹿児島県"}));
    EXPECT_TRUE(PrefecturesOfTsunamiArea("火星").empty());
}

TEST(Places, ABrokenTsunamiTableLosesOnlyItsBrokenLines) {
    std::vector<std::string> problems;
    const auto rows = ParseTsunamiAreas("# a comment\r\ncode,name,prefectures\r\n"
                                        "312,東京湾内湾,千葉県/東京都\r\n"
                                        "31,短い,千葉県\n"
                                        "330,相模湾・三浦半島,相模国\n"
                                        "331,名前だけ\n"
                                        "500,京都府,京都府",
                                        problems);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Name, "京都府");
    EXPECT_EQ(problems,
              (std::vector<std::string>{"line 4: not a 3-digit code, a name and prefectures",
                                        "line 5: a prefecture the table does not know",
                                        "line 6: not a 3-digit code, a name and prefectures"}));
}

} // namespace
} // namespace tobrel
