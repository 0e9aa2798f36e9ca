// Accounts with rules of their own through the real programs: tobrel-feed
// replays the shipped recording (two early warnings, 震度速報, a tsunami
// advisory for 宮城県 and 福島県, 震源・震度に関する情報 and the advisory's
// lifting) into the real tobrel, which posts to X as a national account, to
// two Misskey accounts on two servers (神奈川県, its early warnings by the
// forecast for it; 宮城県 from 6強) and a
// Mastodon account (5弱 and up), each with exactly what its rules allow and
// in its own chain, and to no Bluesky post at all (strong motion only).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "common/scrambling.h"
#include "e2e_harness.h"
#include "feed_replay.h"
#include "feed_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "settings/service_settings.h"

using namespace std::chrono_literals;
using namespace tobrel;
using namespace tobrel::test;
using nlohmann::json;

namespace {

// A second server with the first one's certificate, for a second account of
// a service.
std::shared_ptr<TTestService> SecondServer(const TTestService& first) {
    TTestServiceOptions options;
    options.CertFile = first.Options().CertFile;
    options.KeyFile = first.Options().KeyFile;
    options.CAFile = first.Options().CAFile;
    return std::make_shared<TTestService>(options);
}

std::vector<std::string> Starts(const std::vector<json>& posts, const char* field) {
    std::vector<std::string> starts;
    for (const json& post : posts) {
        const std::string text = post.at(field).get<std::string>();
        starts.push_back(text.substr(0, text.find("】") + 3));
    }
    return starts;
}

class FeedAccountsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    FeedAccountsEndToEnd()
        : FMisskey(FE2e.Service()), FMastodon(FE2e.Service()), FBluesky(FE2e.Service()),
          FSecond(SecondServer(FE2e.Service())), FMisskey2(*FSecond) {}

    std::string FeedLog() const { return ReplayLog(FE2e); }

    void Account(const std::string& section, const std::string& host,
                 const std::vector<std::pair<std::string, std::string>>& keys) {
        FE2e.WriteSetting(section, "Enabled", "1");
        FE2e.WriteSetting(section, "Host", host);
        for (const auto& [key, value] : keys)
            FE2e.WriteSetting(section, key, value);
    }

    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
    TMastodonStandIn FMastodon;
    TBlueskyStandIn FBluesky;
    std::shared_ptr<TTestService> FSecond;
    TMisskeyStandIn FMisskey2;
};

TEST_F(FeedAccountsEndToEnd, EachAccountGetsWhatItsRulesAllowInItsOwnChain) {
    FE2e.WriteSettings();
    FE2e.WriteSetting("Posting", "ReplyChain", "1");
    const std::string host = FE2e.Service().Host();
    Account("Misskey", host,
            {{"Token", EncipherSecret(FMisskey.Token())}, {"Areas", "神奈川県"}});
    Account("Misskey.2", FSecond->Host(),
            {{"Token", EncipherSecret(FMisskey2.Token())}, {"Areas", "宮城県"},
             {"MinIntensity", "6+"}});
    Account("Mastodon", host, {{"Token", EncipherSecret(FMastodon.Token())}, {"MinIntensity", "5-"}});
    Account("Bluesky", host,
            {{"Handle", FBluesky.Handle()}, {"AppPassword", EncipherSecret(FBluesky.AppPassword())},
             {"Kinds", "kmm"}});
    const auto feed = StartReplay(FE2e, SendaiFeedSettings(FE2e), ShippedSequence());
    ASSERT_TRUE(feed) << ReplayLog(FE2e);
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));

    ASSERT_TRUE(PumpUntil(
        [&] {
            return FE2e.Posts().size() >= 6 && FMisskey.Notes().size() >= 4 &&
                   FMisskey2.Notes().size() >= 5 && FMastodon.Statuses().size() >= 5;
        },
        90s))
        << FeedLog();
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0) << FeedLog();
    PumpUntil([] { return false; }, 1s); // nothing more comes
    for (const auto& request : FE2e.Service().Requests())
        EXPECT_EQ(request.Problem, "") << request.Path;
    for (const auto& request : FSecond->Requests())
        EXPECT_EQ(request.Problem, "") << request.Path;

    // X, the national account: every report, one chain.
    const auto xPosts = FE2e.Posts();
    ASSERT_EQ(xPosts.size(), 6u);
    for (std::size_t i = 1; i < xPosts.size(); ++i)
        EXPECT_FALSE(xPosts[i].Field("in_reply_to_status_id").empty()) << i;

    // 神奈川県: the two early warnings, which forecast it at 1 or more, and
    // the two reports with its intensities (震度4 and 3 there).
    const auto kanagawa = FMisskey.Notes();
    ASSERT_EQ(kanagawa.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(kanagawa[i]["text"].get<std::string>().rfind("[緊急地震速報]", 0), 0u) << i;
    EXPECT_EQ(Starts({kanagawa.begin() + 2, kanagawa.end()}, "text"),
              (std::vector<std::string>{"【震度速報】", "【震源・震度に関する情報】"}));
    EXPECT_FALSE(kanagawa[0].contains("replyId") && !kanagawa[0]["replyId"].is_null());
    for (std::size_t i = 1; i < kanagawa.size(); ++i)
        EXPECT_EQ(kanagawa[i]["replyId"], kanagawa[i - 1]["id"]) << i;

    // 宮城県 from 6強: what touches it, the warning of 6強 (not the first,
    // of 4 for 福島県浜通り) and its coast's tsunami reports too.
    const auto miyagi = FMisskey2.Notes();
    ASSERT_EQ(miyagi.size(), 5u);
    EXPECT_EQ(miyagi[0]["text"].get<std::string>().rfind("[緊急地震速報]", 0), 0u);
    EXPECT_NE(miyagi[0]["text"].get<std::string>().find("第4報"), std::string::npos);
    EXPECT_EQ(Starts({miyagi.begin() + 1, miyagi.end()}, "text"),
              (std::vector<std::string>{"【震度速報】", "【津波注意報】",
                                        "【震源・震度に関する情報】",
                                        "【津波警報・注意報の解除】"}));
    for (std::size_t i = 1; i < miyagi.size(); ++i)
        EXPECT_EQ(miyagi[i]["replyId"], miyagi[i - 1]["id"]) << i;

    // 5弱 and up anywhere: the warning of 6強, not the first one of 4; the
    // tsunami reports, which no intensity holds back.
    const auto strong = FMastodon.Statuses();
    ASSERT_EQ(strong.size(), 5u);
    EXPECT_EQ(strong[0]["status"].get<std::string>().rfind("[緊急地震速報]", 0), 0u);
    EXPECT_EQ(Starts({strong.begin() + 1, strong.end()}, "status"),
              (std::vector<std::string>{"【震度速報】", "【津波注意報】",
                                        "【震源・震度に関する情報】",
                                        "【津波警報・注意報の解除】"}));
    for (std::size_t i = 1; i < strong.size(); ++i)
        EXPECT_EQ(strong[i]["in_reply_to_id"], strong[i - 1]["id"]) << i;

    // Strong motion only: nothing of this sequence.
    EXPECT_TRUE(FBluesky.Posts().empty());

    // Each account under its own name in the log.
    const std::string info = ReadWholeFile(FE2e.File("TobrelInfo.log"));
    EXPECT_NE(info.find("Misskey.2/Note"), std::string::npos);
    EXPECT_NE(info.find(": Misskey: 対象地域外"), std::string::npos);
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

} // namespace
