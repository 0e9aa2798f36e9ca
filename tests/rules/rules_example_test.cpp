// The "例" of the accounts: the shipped sample sequence through the real
// composition, and which posts each account's rules let through.
#include <gtest/gtest.h>

#include "feed/sample_sequence.h"
#include "rules/rule_keys.h"
#include "rules/rules_example.h"

namespace tobrel {
namespace {

TExampleAccount Account(const std::string& name, const std::vector<std::pair<std::string, std::string>>& keys) {
    TExampleAccount account{name, {}};
    for (const auto& [key, text] : keys) {
        std::string problem;
        EXPECT_TRUE(SetRule(account.Rules, key, text, problem)) << problem;
    }
    return account;
}

TEST(RulesExample, TheSampleSequenceReachesEachAccountAsItsRulesSay) {
    const std::vector<std::string> lines = SampleSequenceLines();
    ASSERT_EQ(lines.size(), 6u) << "the recording holds six reports";
    const std::vector<TExampleAccount> accounts = {
        Account("X", {}),
        Account("Misskey", {{"Areas", "神奈川県"}}),
        Account("Misskey.2", {{"Areas", "宮城県"}, {"MinIntensity", "6+"}}),
        Account("Mastodon", {{"Kinds", "tsunami"}}),
        Account("Bluesky", {{"Areas", "220"}, {"MinIntensity", "6+"}}),
    };
    const std::vector<TExamplePost> posts =
        RulesExample(lines, TBulletinOptions(), TSendConditions(), accounts);
    ASSERT_EQ(posts.size(), 6u);
    const std::vector<std::string> labels = {
        "緊急地震速報（警報） 第1報", "緊急地震速報（警報） 第4報", "【震度速報】",
        "【津波注意報】",            "【震源・震度に関する情報】第1報", "【津波警報・注意報の解除】"};
    // Which account posts which report: X everything; Kanagawa the early
    // warnings, which forecast 神奈川 at 1 or more, and the two reports with
    // its intensities (4 and 3); Miyagi from 6強 what touches it, the warning
    // forecasting 6強 in 宮城県北部 and its coast's tsunami reports too; the
    // tsunami account the tsunami reports; the code 220 (宮城県北部) like
    // Miyagi, the tsunami through its prefecture.
    const std::vector<std::string> posted = {"X K",       "X K M2 B", "X K M2 B",
                                             "X M2 Md B", "X K M2 B", "X M2 Md B"};
    for (std::size_t i = 0; i < posts.size(); ++i) {
        SCOPED_TRACE(posts[i].Label);
        EXPECT_EQ(posts[i].Label.rfind(labels[i], 0), 0u);
        ASSERT_EQ(posts[i].Refusals.size(), accounts.size());
        std::string who;
        const char* shortNames[] = {"X", "K", "M2", "Md", "B"};
        for (std::size_t a = 0; a < accounts.size(); ++a)
            if (posts[i].Refusals[a].empty())
                who += (who.empty() ? "" : " ") + std::string(shortNames[a]);
        EXPECT_EQ(who, posted[i]);
    }
    EXPECT_EQ(posts[0].Refusals[2], "対象地域で震度6強未満");
    EXPECT_EQ(posts[3].Refusals[1], "対象地域外");
    EXPECT_EQ(posts[2].Refusals[3], "対象外の種類（地震情報）");
}
// With 対象地域の予想震度 in the template, each account's text of an early
// warning names the forecasts for its own areas; an account without Areas
// names none.
TEST(RulesExample, EachAccountsTextNamesItsOwnAreasForecasts) {
    TBulletinOptions options;
    options.EewTemplate = {"報番号", "<改行>", "対象地域の予想震度"};
    const std::vector<TExampleAccount> accounts = {Account("X", {}),
                                                   Account("Misskey", {{"Areas", "宮城県"}})};
    const std::vector<TExamplePost> posts =
        RulesExample(SampleSequenceLines(), options, TSendConditions(), accounts);
    ASSERT_FALSE(posts.empty());
    ASSERT_EQ(posts[1].Texts.size(), 2u);
    EXPECT_EQ(posts[1].Texts[0], "第4報");
    // The warning of 4: JMA's own forecast for 宮城県北部, 南部 and 中部.
    EXPECT_EQ(posts[1].Texts[1].rfind("第4報\r\n宮城県北部 震度6強程度、宮城県南部 震度6強程度、"
                                      "宮城県中部 震度6弱程度",
                                      0),
              0u)
        << posts[1].Texts[1];
}

} // namespace
} // namespace tobrel
