#include "destination_fixture.h"
#include "posting/destination_set.h"

namespace tobrel::test {
namespace {

using TDestinationSetTest = TDestinationTest;

TEST_F(TDestinationSetTest, AnUnreadablePictureLeavesTheTextToGoOutAlone) {
    TDestinationAccounts accounts;
    accounts.Misskey = {true, FService.Host(), FMisskeyStandIn.Token(), "public"};
    accounts.Mastodon = {true, FService.Host(), FMastodonStandIn.Token(), "public"};
    accounts.Bluesky = {true, FService.Host(), FBlueskyStandIn.Handle(),
                        FBlueskyStandIn.AppPassword()};
    TDestinationSet set(Collect(), Link());
    set.SetAccounts(accounts);
    const std::string missing = FFolder.File("Img0404.png");
    for (TConversingDestination* destination : set.All()) {
        SCOPED_TRACE(destination->Name());
        FReports.clear();
        const TPostResult result = destination->Post({"第1報", missing, {}, "k1"});
        EXPECT_TRUE(result.Ok) << result.Message;
        ASSERT_FALSE(FReports.empty());
        EXPECT_EQ(FReports.front().first.rfind("Info: " + destination->Name() + "/", 0), 0u)
            << FReports.front().first;
        EXPECT_NE(FReports.front().second.find("Cannot read the picture \"" + missing + "\""),
                  std::string::npos)
            << FReports.front().second;
        for (const auto& [text1, text2] : FReports)
            EXPECT_EQ(text1.rfind("Error", 0), std::string::npos) << text1 << ": " << text2;
    }
    for (const auto& request : FService.Requests())
        EXPECT_EQ(request.Parts.size(), 0u) << request.Path << ": no picture went out";
}

TEST_F(TDestinationSetTest, DestinationsFollowTheirAccounts) {
    TDestinationSet set(Collect(), Link());
    for (TConversingDestination* destination : set.All())
        EXPECT_FALSE(destination->Enabled()) << destination->Name();

    TDestinationAccounts accounts;
    accounts.Bluesky = {true, FService.Host(), FBlueskyStandIn.Handle(),
                        FBlueskyStandIn.AppPassword()};
    set.SetAccounts(accounts);
    TBlueskyDestination* bluesky = &set.Bluesky();
    EXPECT_TRUE(bluesky->Enabled());
    ASSERT_TRUE(bluesky->Post({"第1報", "", {}, "k1"}).Ok);
    // The same account keeps the session.
    accounts.Misskey.Visibility = "home";
    set.SetAccounts(accounts);
    EXPECT_EQ(&set.Bluesky(), bluesky);
    ASSERT_TRUE(set.Bluesky().Post({"第2報", "", {}, "k2"}).Ok);
    EXPECT_EQ(FBlueskyStandIn.SessionsCreated(), 1u);

    // Another account drops it.
    accounts.Bluesky.Handle = "someone.else";
    set.SetAccounts(accounts);
    EXPECT_EQ(&set.Bluesky(), bluesky);
    EXPECT_FALSE(bluesky->HasSession());
    EXPECT_FALSE(set.CheckConnection(TDestinationSet::dkBluesky).Ok);

    accounts.Misskey = {true, FService.Host(), FMisskeyStandIn.Token(), "public"};
    accounts.Mastodon = {true, FService.Host(), FMastodonStandIn.Token(), "public"};
    set.SetAccounts(accounts);
    EXPECT_EQ(set.CheckConnection(TDestinationSet::dkMisskey).Text, "@" + FMisskeyStandIn.UserName());
    EXPECT_EQ(set.CheckConnection(TDestinationSet::dkMastodon).Text, "@" + FMastodonStandIn.Account());
}

TEST_F(TDestinationSetTest, ConnectionTestWithoutAServerSaysSo) {
    TDestinationSet set(Collect(), Link());
    TDestinationAccounts accounts;
    accounts.Mastodon.Token = "t";
    set.SetAccounts(accounts);
    const TConnectionCheck check = set.CheckConnection(TDestinationSet::dkMastodon);
    EXPECT_FALSE(check.Ok);
    EXPECT_FALSE(check.Text.empty());
}

} // namespace
} // namespace tobrel::test
