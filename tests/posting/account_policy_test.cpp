// The posting policy with each destination's own rules: what each account
// posts of a sequence, its own "変化のあった報だけ", chain and daily limit, and
// what it took of a quake when a report lacks what a rule asks.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "posting/posting_policy.h"
#include "posting_records.h"
#include "report_reading.h"
#include "rules/rule_keys.h"
#include "services/services.h"

namespace tobrel::test {
namespace {

const TDateTime Start = EncodeDateTime(2026, 12, 13, 9, 0, 0);

std::string Eew(int number) {
    TEew eew;
    eew.Number = number;
    return eew.Line();
}

template <typename Change>
std::string Eew(int number, Change change) {
    TEew eew;
    eew.Number = number;
    change(eew);
    return eew.Line();
}

TAccountRules Rules(const std::vector<std::pair<std::string, std::string>>& keys) {
    TAccountRules rules;
    for (const auto& [key, text] : keys) {
        std::string problem;
        EXPECT_TRUE(SetRule(rules, key, text, problem)) << key << ": " << problem;
    }
    return rules;
}

class AccountPolicy : public ::testing::Test {
protected:
    AccountPolicy() : FPolicy(FSettings, [this] { return FNow; }) {
        FPolicy.SetRules([this](const std::string& destination) {
            const auto found = FRules.find(destination);
            return found == FRules.end() ? TAccountRules{} : found->second;
        });
    }

    TQuakeReport Read(const std::string& line) {
        const auto report = ReportOf(line);
        EXPECT_TRUE(report.has_value()) << line;
        return report.value_or(TQuakeReport{});
    }

    // Decides and posts at once where it goes: the destinations, or "-"
    // and the reasons when it goes nowhere.
    std::string PostWhere(const std::string& line) {
        const TQuakeReport report = Read(line);
        const TPolicyDecision decision = FPolicy.Decide(report, FDestinations);
        std::string where;
        for (const std::string& destination : decision.Destinations) {
            FPolicy.PostSucceeded(destination, report, {"id-" + std::to_string(++FPosts), {}},
                                  !FPolicy.ReplyTarget(destination, report.Key()).Empty());
            where += (where.empty() ? "" : " ") + destination;
        }
        if (decision.Post)
            FPolicy.BulletinPosted(decision.Reserved);
        FSkipped.clear();
        for (const auto& [destination, reason] : decision.Skipped)
            FSkipped[destination] = reason;
        return where.empty() ? "- " + decision.Reason : where;
    }

    TPostingSettings FSettings;
    TDateTime FNow = Start;
    TPostingPolicy FPolicy;
    std::map<std::string, TAccountRules> FRules;
    std::vector<std::string> FDestinations{"X", "Misskey", "Misskey.2"};
    std::map<std::string, std::string> FSkipped;
    int FPosts = 0;
};

// A national account (X), a regional one (神奈川県) and one for strong
// shaking (6弱 and up) through one warning, its cancellation and the
// information of another quake.
TEST_F(AccountPolicy, EachDestinationPostsWhatItsRulesLet) {
    FRules["Misskey"] = Rules({{"Areas", "神奈川県"}});
    FRules["Misskey.2"] = Rules({{"MinIntensity", "6-"}});
    const std::string q2 = "20140413190000";
    const struct {
        std::string Line;
        std::string Where;
    } steps[] = {
        {Eew(1), "X"},
        {Eew(2, [](TEew& e) { e.MaxIntensity = "6弱"; e.Areas = "360"; }), "X Misskey Misskey.2"},
        {Eew(3, [](TEew& e) { e.Kind = "3"; }), "X Misskey Misskey.2"},
        {QuakeInfo("1", "0", "", "20140413191000", "4", "4:360/3:361", "0", q2), "X Misskey"},
        {QuakeInfo("2", "0", "", "20140413191500", "", "", "0", q2), "X Misskey"},
        {QuakeInfo("1", "2", "", "20140413192000", "", "", "0", q2), "X Misskey"},
        {QuakeInfo("1", "0", "", "20140413193000", "3", "3:220", "0", "20140413193000"), "X"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Line);
        EXPECT_EQ(PostWhere(step.Line), step.Where);
    }
    // The reasons of the last one, each destination its own.
    EXPECT_EQ(FSkipped["Misskey"], "対象地域外");
    EXPECT_EQ(FSkipped["Misskey.2"], "震度6弱未満");
    // Skipped everywhere for reasons of their own: a line for each.
    FDestinations = {"Misskey", "Misskey.2"};
    const TPolicyDecision nowhere =
        FPolicy.Decide(Read(QuakeInfo("1", "0", "", "20140413194000", "2", "2:220", "0", "20140413194000")),
                       FDestinations);
    EXPECT_FALSE(nowhere.Post);
    EXPECT_EQ(nowhere.Reason, "");
    ASSERT_EQ(nowhere.Skipped.size(), 2u);
    EXPECT_EQ(nowhere.Skipped[0].second, "対象地域外");
    EXPECT_EQ(nowhere.Skipped[1].second, "震度6弱未満");
}

// SignificantOnly, ReplyChain and DailyLimit of an account's own; the
// others follow [Posting].
TEST_F(AccountPolicy, AnAccountsOwnSwitchesAndItsOwnDay) {
    FSettings.ReplyChain = true;
    FRules["X"] = Rules({{"SignificantOnly", "1"}, {"ReplyChain", "0"}, {"DailyLimit", "2"}});
    FDestinations = {"X", "Misskey"};
    EXPECT_EQ(PostWhere(Eew(1)), "X Misskey");
    EXPECT_EQ(PostWhere(Eew(2)), "Misskey");
    EXPECT_EQ(FSkipped["X"], "変化なし");
    EXPECT_EQ(PostWhere(Eew(3, [](TEew& e) { e.Magnitude = "6.0"; })), "X Misskey");
    EXPECT_EQ(PostWhere(Eew(4, [](TEew& e) { e.Magnitude = "7.0"; })), "Misskey");
    EXPECT_EQ(FSkipped["X"], "1日の投稿上限 (2)");
    EXPECT_EQ(FPolicy.TodayCountOn("X"), 2);
    EXPECT_EQ(FPolicy.TodayCountOn("Misskey"), 4);
    FDestinations = {"X"};
    EXPECT_EQ(PostWhere(Eew(5, [](TEew& e) { e.Magnitude = "8.0"; })), "- 1日の投稿上限 (2)");
    // A correction of what went passes the limit.
    FDestinations = {"X", "Misskey"};
    EXPECT_EQ(PostWhere(Eew(6, [](TEew& e) { e.Final = "1"; e.Magnitude = "8.0"; })), "X Misskey");
    const std::string quake = Read(Eew(1)).Key();
    EXPECT_TRUE(FPolicy.ReplyTarget("X", quake).Empty());
    EXPECT_FALSE(FPolicy.ReplyTarget("Misskey", quake).Empty());
}

// A report without what a rule asks goes where the account took the quake:
// decided there is enough at the decision, but at its turn the report it
// went by must be there.
TEST_F(AccountPolicy, WhatTheAccountTookMustBeThereAtItsTurn) {
    FRules["Misskey"] = Rules({{"Areas", "神奈川県"}});
    FDestinations = {"Misskey"};
    const TQuakeReport flash = Read(QuakeInfo("1", "0", "", "20140413225100", "4", "4:360"));
    const TQuakeReport hypocentre = Read(QuakeInfo("2", "0", "", "20140413225300", "", ""));
    ASSERT_TRUE(FPolicy.Decide(flash, FDestinations).Post);
    ASSERT_TRUE(FPolicy.Decide(hypocentre, FDestinations).Post) << "the flash is on its way";
    FPolicy.PostGivenUp("Misskey", flash, false);
    EXPECT_EQ(FPolicy.Recheck("Misskey", hypocentre, false), "対象地域の情報なし");
    // Posted, or perhaps, it goes.
    const TQuakeReport warning = Read(Eew(1, [](TEew& e) { e.MaxIntensity = "5弱"; e.Areas = "361"; }));
    const TQuakeReport cancel = Read(Eew(2, [](TEew& e) { e.Kind = "3"; }));
    ASSERT_TRUE(FPolicy.Decide(warning, FDestinations).Post);
    ASSERT_TRUE(FPolicy.Decide(cancel, FDestinations).Post) << "its warning is in flight";
    FPolicy.PostGivenUp("Misskey", warning, true);
    EXPECT_EQ(FPolicy.Recheck("Misskey", cancel, false), "");
}

// Each destination counts its own posts of the day, kept for a restart; a
// file of the quakes from before counted the bulletins of all together, and
// that count holds for each destination that day.
TEST_F(AccountPolicy, EachDestinationsDayOutlivesARestart) {
    FDestinations = {"X", "Misskey"};
    PostWhere(Eew(1));
    FDestinations = {"Misskey"};
    PostWhere(Eew(2));
    const std::string memory = FPolicy.MemoryText();

    TPostingSettings settings;
    TPostingPolicy restarted(settings, [this] { return FNow; });
    EXPECT_EQ(restarted.RestoreMemory(memory), "");
    EXPECT_EQ(restarted.TodayCountOn("X"), 1);
    EXPECT_EQ(restarted.TodayCountOn("Misskey"), 2);
    EXPECT_EQ(restarted.TodayCountOn("Mastodon"), 0);
    FNow += 1; // the next day
    EXPECT_EQ(restarted.TodayCountOn("Misskey"), 0);

    TPostingSettings before;
    before.PostedDate = "20261213";
    before.PostedCount = 7;
    TPostingPolicy older(before, [] { return Start; });
    EXPECT_EQ(older.RestoreMemory(R"({"quakes":[]})"), "");
    EXPECT_EQ(older.TodayCountOn("X"), 7);
    EXPECT_EQ(older.TodayCountOn("Misskey.2"), 7);
    older.PostSucceeded("X", Read(Eew(1)), {}, false);
    EXPECT_EQ(older.TodayCountOn("X"), 8);
}

// What an account keeps of a quake and of its day belongs to what it posts
// to: [Misskey.2] taken away and another added in its place starts with
// nothing of the one before, and the first comes back with its own. A
// bulletin decided before the change and posted after it counts, but its
// post, which may be in the old place, is no link of the new chain.
TEST_F(AccountPolicy, AnotherAccountInARemovedOnesPlaceInheritsNothing) {
    FSettings.SignificantOnly = true;
    FSettings.ReplyChain = true;
    FSettings.DailyLimit = 1;
    TDestinationAccounts accounts = TDestinationAccounts::Defaults();
    auto add = [&accounts](const std::string& token) {
        TAccount& account = accounts.Add("Misskey");
        account.Values["Token"] = token;
        return account.Name();
    };
    FPolicy.SetIdentities([&accounts](const std::string& destination) {
        const TAccount* account = accounts.Find(destination);
        return account ? AccountIdentity(*account) : std::string();
    });
    FDestinations = {"Misskey.2"};
    ASSERT_EQ(add("first"), "Misskey.2");
    EXPECT_EQ(PostWhere(Eew(1)), "Misskey.2");
    const std::string quake = Read(Eew(1)).Key();
    EXPECT_EQ(PostWhere(Eew(2, [](TEew& e) { e.Magnitude = "7.0"; })), "- 1日の投稿上限 (1)");

    accounts.Remove("Misskey.2");
    ASSERT_EQ(add("second"), "Misskey.2");
    EXPECT_EQ(FPolicy.TodayCountOn("Misskey.2"), 0);
    EXPECT_TRUE(FPolicy.ReplyTarget("Misskey.2", quake).Empty());
    EXPECT_EQ(FPolicy.StateOn("Misskey.2", quake).State(), TPostState::psNone);
    // Report 3 is unchanged from 2 but news to this account.
    EXPECT_EQ(PostWhere(Eew(3, [](TEew& e) { e.Magnitude = "7.0"; })), "Misskey.2");
    EXPECT_EQ(FPolicy.ReplyTarget("Misskey.2", quake).Root.Id, "id-2");

    accounts.Find("Misskey.2")->Values["Token"] = "first";
    EXPECT_EQ(FPolicy.TodayCountOn("Misskey.2"), 1);
    EXPECT_EQ(FPolicy.ReplyTarget("Misskey.2", quake).Root.Id, "id-1");

    FSettings.DailyLimit = 0;
    const TQuakeReport fourth = Read(Eew(4, [](TEew& e) { e.Magnitude = "8.0"; }));
    ASSERT_TRUE(FPolicy.Decide(fourth, FDestinations).Post);
    EXPECT_EQ(FPolicy.ReservedOn("Misskey.2"), 1);
    accounts.Find("Misskey.2")->Values["Token"] = "second";
    EXPECT_EQ(FPolicy.ReservedOn("Misskey.2"), 1) << "it goes to what the account is now";
    FPolicy.PostSucceeded("Misskey.2", fourth, {"id-4", {}}, true);
    EXPECT_EQ(FPolicy.ReservedOn("Misskey.2"), 0);
    EXPECT_EQ(FPolicy.ReplyTarget("Misskey.2", quake).Parent.Id, "id-2");
    accounts.Find("Misskey.2")->Values["Token"] = "first";
    EXPECT_EQ(FPolicy.PartOn("Misskey.2", fourth).Pending(), 0) << "ended where it was decided";
}

} // namespace
} // namespace tobrel::test
