// Field 23 of an early-warning line, the areas' forecasts: reading it, what
// a bad entry costs, and the text an account's post names them with.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bulletin/eew_forecasts.h"
#include "common/comma_fields.h"

namespace tobrel {
namespace {

TEST(AreaForecasts, ReadEachEntryOnceAndSkipTheBadOnes) {
    const struct {
        const char* Field;
        std::vector<TAreaForecastEntry> Entries;
        std::size_t Problems;
    } cases[] = {
        {"", {}, 0},
        {"4:360/*3:361350",
         {{360, 4, false, false}, {361, 3, false, true}, {350, 3, false, true}},
         0},
        {"5-~:361/5+:361", {{361, 5, true, false}}, 0},
        // Unknown classes (a computed range is never open), no colon, an
        // area the table lacks, a code cut short, no class: each left out
        // with a line, the rest used.
        {"9:360/x:361/360/4:999360/4:3613/*5-~:350/:",
         {{360, 4, false, false}, {361, 4, false, false}},
         7},
        {"/", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        std::vector<std::string> problems;
        EXPECT_EQ(ReadAreaForecasts(c.Field, &problems), c.Entries);
        EXPECT_EQ(problems.size(), c.Problems) << (problems.empty() ? "" : problems.front());
    }
    // A line of a sibling without the field has none; an empty field is no area.
    const std::string old = "0,1,1,0,,,,相模湾,330,,5.8,20,,4,,,0,,正常,,";
    EXPECT_FALSE(AreaForecastsOfLine(SplitCommaFields(old)));
    const auto empty = AreaForecastsOfLine(SplitCommaFields(old + ",,"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(AreaForecasts, TextOfTheChosenAreas) {
    const std::vector<TAreaForecastEntry> forecasts =
        ReadAreaForecasts("5-~:390/5-:391/4:360/*3:361350/*1:100");
    auto kanagawa = [](int code) { return code == 360 || code == 361; };
    EXPECT_EQ(ForecastsText(ChosenForecasts(forecasts, kanagawa)),
              "神奈川県東部 震度4程度、神奈川県西部 震度3程度（推計）");
    auto ishikawa = [](int code) { return code == 390 || code == 391; };
    EXPECT_EQ(ForecastsText(ChosenForecasts(forecasts, ishikawa)),
              "石川県能登 震度5弱程度以上、石川県加賀 震度5弱程度");
    EXPECT_EQ(ForecastsText(ChosenForecasts(forecasts, [](int code) { return code == 200; })), "");
}

} // namespace
} // namespace tobrel
