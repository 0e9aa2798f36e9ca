#include "destination_fixture.h"
#include "posting/destination_set.h"

namespace tobrel::test {
namespace {

using TDestinationSetTest = TDestinationTest;

TEST_F(TDestinationSetTest, DestinationsFollowTheirAccounts) {
    TDestinationSet set(Collect(), Link());
    for (TConversingDestination* destination : set.All())
        EXPECT_FALSE(destination->Enabled()) << destination->Name();

    set.Accounts().Bluesky = {true, FService.Host(), FBlueskyStandIn.Handle(),
                              FBlueskyStandIn.AppPassword()};
    TBlueskyDestination* bluesky = &set.Bluesky();
    EXPECT_TRUE(bluesky->Enabled());
    ASSERT_TRUE(bluesky->Post({"第1報", "", {}, "k1"}).Ok);
    // The same account keeps the destination and its session.
    EXPECT_EQ(&set.Bluesky(), bluesky);
    ASSERT_TRUE(set.Bluesky().Post({"第2報", "", {}, "k2"}).Ok);
    EXPECT_EQ(FBlueskyStandIn.SessionsCreated(), 1u);

    // A changed account is a new destination with a new session.
    set.Accounts().Bluesky.Handle = "someone.else";
    EXPECT_FALSE(set.Bluesky().HasSession());
    EXPECT_FALSE(set.CheckConnection(TDestinationSet::dkBluesky).Ok);

    set.Accounts().Misskey = {true, FService.Host(), FMisskeyStandIn.Token(), "public"};
    set.Accounts().Mastodon = {true, FService.Host(), FMastodonStandIn.Token(), "public"};
    EXPECT_EQ(set.CheckConnection(TDestinationSet::dkMisskey).Text, "@" + FMisskeyStandIn.UserName());
    EXPECT_EQ(set.CheckConnection(TDestinationSet::dkMastodon).Text, "@" + FMastodonStandIn.Account());
}

TEST_F(TDestinationSetTest, ConnectionTestWithoutAServerSaysSo) {
    TDestinationSet set(Collect(), Link());
    set.Accounts().Mastodon.Token = "t";
    const TConnectionCheck check = set.CheckConnection(TDestinationSet::dkMastodon);
    EXPECT_FALSE(check.Ok);
    EXPECT_FALSE(check.Text.empty());
}

} // namespace
} // namespace tobrel::test
