#include <gtest/gtest.h>

#include "common/eew_area_table.h"
#include "common/eew_areas.h"

namespace tobrel {
namespace {

TEST(EewAreaTable, TheBuiltInTableIsWholeAndNamesTheAreas) {
    std::vector<std::string> problems;
    EXPECT_EQ(ParseEewAreas(EewAreaTableCsv(), problems).size(), 188u);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(EewAreaName(390), "石川県能登");
    EXPECT_EQ(EewAreaName(350), "東京都２３区");
    EXPECT_EQ(EewAreaName(100), "石狩地方北部");
    EXPECT_EQ(EewAreaName(999), "");
    EXPECT_EQ(EewAreaName(-1), "");
}

} // namespace
} // namespace tobrel
