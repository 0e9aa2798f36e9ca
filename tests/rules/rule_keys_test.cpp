#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "rules/rule_keys.h"

namespace tobrel {
namespace {

struct TKeyCase {
    const char* Key;
    const char* Text;
    bool Taken;
    const char* WrittenBack; // when taken: the text the settings write
};

void PrintTo(const TKeyCase& c, std::ostream* out) {
    *out << c.Key << "=\"" << c.Text << "\", ";
    if (c.Taken)
        *out << "written back as \"" << c.WrittenBack << "\"";
    else
        *out << "refused";
}

class RuleKeyText : public ::testing::TestWithParam<TKeyCase> {};

// Every rule reads what the README lists and writes it back in one form;
// anything else is refused: the rule is unset and the key, with the text as
// written, is unread (never its default), until the key is read well.
TEST_P(RuleKeyText, ReadsAndWritesBack) {
    const TKeyCase& c = GetParam();
    TAccountRules rules;
    rules.MinIntensity = 9; // a rule that was set before is replaced, never kept
    std::string problem;
    TAccountRules read = rules;
    const bool taken = SetRule(read, c.Key, c.Text, problem);
    EXPECT_EQ(taken, c.Taken) << c.Key << "=" << c.Text;
    if (taken) {
        EXPECT_EQ(RuleText(read, c.Key), c.WrittenBack);
    } else {
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(RuleText(read, c.Key), "");
        const TUnreadRule* unread = FindUnread(read, c.Key);
        ASSERT_NE(unread, nullptr) << c.Key << "=" << c.Text;
        EXPECT_EQ(unread->Text, c.Text);
        EXPECT_EQ(unread->Problem, problem);
        EXPECT_FALSE(read.Readable());
        EXPECT_TRUE(read.Narrows());
    }
    // The same key read well again is read.
    std::string none;
    EXPECT_TRUE(SetRule(read, c.Key, "", none));
    EXPECT_TRUE(read.Readable());
}

// The error line for Kinds names every kind there is.
TEST(RuleKeys, AnUnknownKindNamesEveryKind) {
    TAccountRules rules;
    std::string problem;
    ASSERT_FALSE(SetRule(rules, "Kinds", "quake,volcano", problem));
    EXPECT_NE(problem.find("\"volcano\""), std::string::npos) << problem;
    for (const TPostKindInfo& info : PostKindTable())
        EXPECT_NE(problem.find(info.Key), std::string::npos) << info.Key << " in " << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleKeyText,
    ::testing::Values(
        TKeyCase{"Kinds", " quake , tsunami ", true, "quake,tsunami"},
        TKeyCase{"Kinds", "tsunami,forecast,warning,kmm", true, "forecast,warning,kmm,tsunami"},
        TKeyCase{"Kinds", "quake,volcano", false, ""},
        TKeyCase{"Kinds", "", true, ""},
        TKeyCase{"MinIntensity", "4", true, "4"},
        TKeyCase{"MinIntensity", "5+", true, "5+"},
        TKeyCase{"MinIntensity", "6弱", true, "6-"},
        TKeyCase{"MinIntensity", "0", false, ""},
        TKeyCase{"MinIntensity", "8", false, ""},
        TKeyCase{"MinIntensity", "5", false, ""},
        TKeyCase{"MinMagnitude", "6", true, "6.0"},
        TKeyCase{"MinMagnitude", "5.5", true, "5.5"},
        TKeyCase{"MinMagnitude", "10.0", true, "10.0"},
        TKeyCase{"MinMagnitude", "5.55", false, ""},
        TKeyCase{"MinMagnitude", "10.1", false, ""},
        TKeyCase{"MinMagnitude", "M6", false, ""},
        TKeyCase{"MinMagnitude", "-1", false, ""},
        TKeyCase{"Areas", "350、神奈川県, 東京都,350", true, "東京都,神奈川県,350"},
        TKeyCase{"Areas", "神奈川", false, ""},
        TKeyCase{"Areas", "999", false, ""},
        TKeyCase{"Areas", "35", false, ""},
        TKeyCase{"DailyLimit", "20", true, "20"},
        TKeyCase{"DailyLimit", "0", true, "0"},
        TKeyCase{"DailyLimit", "-3", false, ""},
        TKeyCase{"DailyLimit", "twenty", false, ""},
        TKeyCase{"SignificantOnly", "1", true, "1"},
        TKeyCase{"SignificantOnly", "0", true, "0"},
        TKeyCase{"ReplyChain", "yes", false, ""},
        TKeyCase{"ReplyChain", "1.0", false, ""}),
    [](const ::testing::TestParamInfo<TKeyCase>& info) {
        return std::string(info.param.Key) + "_" + std::to_string(info.index);
    });

} // namespace
} // namespace tobrel
