/*
 * Tests the tweet length estimate. TweetLength counts the UTF-16 code units of plain text.
 * EstimateTweetLength adds up what each template entry costs in a field table made by
 * MakeCountBase or MakeCountBaseKMM. EstimateCaption formats a total against the limit of 140.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bulletin/bulletin_options.h"
#include "bulletin/item_names.h"
#include "bulletin/tweet_length.h"

namespace tobrel {
namespace {

TEST(TweetLength, DefaultTemplatesAreEstimatedAt133And131) {
    EXPECT_EQ(EstimateTweetLength(DefaultEewTemplate(), MakeCountBase()), 133);
    EXPECT_EQ(EstimateTweetLength(DefaultKmmTemplate(), MakeCountBaseKMM()), 131);
    EXPECT_EQ(EstimateCaption(133), "文字数: 133 /140");
}

// Each row of a count table is checked, position by position, against the matching list of item
// names.
TEST(TweetLength, TablesFollowTheItemNames) {
    const TFieldList eew = MakeCountBase();
    const TFieldList kmm = MakeCountBaseKMM();
    ASSERT_EQ(eew.Count(), EewItemNames().size());
    ASSERT_EQ(kmm.Count(), KmmItemNames().size());
    for (std::size_t i = 0; i < eew.Count(); ++i)
        EXPECT_EQ(eew.NameAt(i), EewItemNames()[i]);
    for (std::size_t i = 0; i < kmm.Count(); ++i)
        EXPECT_EQ(kmm.NameAt(i), KmmItemNames()[i]);
}

TEST(TweetLength, EntryTable) {
    const TFieldList table = MakeCountBase();
    struct TCase {
        TTemplate entries;
        int expected;
    };
    // A bracketed literal counts the text inside its outer brackets, so [[緊急地震速報]] costs 8 for
    // [緊急地震速報]. Unknown names cost 0. A name listed twice counts twice, so two 報番号 entries give 4
    // + 4 = 8, and the two URL items together cost 46.
    const TCase cases[] = {
        {{}, 0},
        {{"[[緊急地震速報]]"}, 8},
        {{"[M]"}, 1},
        {{"[]"}, 0},
        {{"["}, 0},              // a lone bracket adds nothing to the text
        {{"[𠮷]"}, 2},           // outside the BMP: two code units
        {{"no such item"}, 0},
        {{"ToolType"}, 0},
        {{"震源地図URL", "メイン画像URL"}, 46},
        {{"報番号", "報番号"}, 8},
        {{"p波の猶予時間"}, 10}, // ASCII case ignored
    };
    for (const TCase& c : cases)
        EXPECT_EQ(EstimateTweetLength(c.entries, table), c.expected)
            << ::testing::PrintToString(c.entries);
    // The caption is not limited to 140.
    EXPECT_EQ(EstimateCaption(163), "文字数: 163 /140");
    EXPECT_EQ(EstimateCaption(0), "文字数: 0 /140");
}

TEST(TweetLength, PlainTextCountsUtf16CodeUnits) {
    EXPECT_EQ(TweetLength(""), 0);
    EXPECT_EQ(TweetLength("abc"), 3);
    // CR and LF count one each: 2 + 2 + 2 = 6.
    EXPECT_EQ(TweetLength("緊急\r\n地震"), 6);
    EXPECT_EQ(TweetLength("𠮷"), 2);
}

} // namespace
} // namespace tobrel
