/*
 * Tests TDestinationSet against the local services that TChannelTest provides. The set holds one
 * destination per service, six in a fixed order, plus one per further account, and SetAccounts
 * reconfigures them in place. The tests check that a destination keeps its object and session
 * while its account stays the same. A changed account drops the session, and a removed account
 * leaves its destination switched off but kept. Edits made from the pump callback in the middle of
 * a post show that each post runs on the account it began with. Other tests cover an unreadable
 * picture, Telegram reply chains across a chat change, rate-limit resets, text limits and a
 * connection check with no server.
 */
#include <chrono>
#include <thread>

#include "channel_fixture.h"
#include "posting/bulletin_dispatcher.h"
#include "posting_records.h"
#include "record_reading.h"
#include "services/destination_set.h"
#include "services/services.h"

namespace tobrel::test {
namespace {

class TDestinationSetTest : public TChannelTest {
protected:
    // All six switched on, on the local service.
    TDestinationAccounts AllOn() {
        // Every default account is switched on. Only services whose FindService entry has HasHost
        // get the local host, and each account then takes the credentials of its fixture server.
        TDestinationAccounts accounts = TDestinationAccounts::Defaults();
        for (TAccount& account : accounts.Accounts) {
            account.Enabled = true;
            if (FindService(account.Service)->HasHost)
                account.Host = FService.Host();
        }
        accounts.Find("Discord")->Values["WebhookUrl"] = FDiscordStandIn.WebhookUrl();
        accounts.Find("Telegram")->Values["Token"] = FTelegramStandIn.Token();
        accounts.Find("Telegram")->Values["ChatId"] = FTelegramStandIn.ChatName();
        accounts.Find("Webhook")->Values["Url"] = FReceiver.Url();
        accounts.Find("Webhook")->Values["Secret"] = FReceiver.Secret();
        accounts.Find("Misskey")->Values["Token"] = FMisskeyStandIn.Token();
        accounts.Find("Mastodon")->Values["Token"] = FMastodonStandIn.Token();
        accounts.Find("Bluesky")->Values["Handle"] = FBlueskyStandIn.Handle();
        accounts.Find("Bluesky")->Values["AppPassword"] = FBlueskyStandIn.AppPassword();
        return accounts;
    }
};

// A missing picture file must not fail the post. Each destination still posts its text, logs an
// Info report naming itself and the path first, and logs no Error.
TEST_F(TDestinationSetTest, AnUnreadablePictureLeavesTheTextToGoOutAlone) {
    const TDestinationAccounts accounts = AllOn();
    TDestinationSet set(Collect(), Link());
    set.SetAccounts(accounts);
    const std::string missing = FFolder.File("Img0404.png");
    for (TConversingDestination* destination : set.All()) {
        SCOPED_TRACE(destination->Name());
        // Cleared for each destination so that front() is this destination's first report.
        FReports.clear();
        const TPostResult result = destination->Post({"第1報", missing, {}, "k1"});
        EXPECT_TRUE(result.Ok) << result.Message;
        ASSERT_FALSE(FReports.empty());
        // rfind with position 0 returns 0 only when the text starts with the prefix.
        EXPECT_EQ(FReports.front().first.rfind("Info: " + destination->Name() + "/", 0), 0u)
            << FReports.front().first;
        EXPECT_NE(FReports.front().second.find("Cannot read the picture \"" + missing + "\""),
                  std::string::npos)
            << FReports.front().second;
        for (const auto& [text1, text2] : FReports)
            EXPECT_EQ(text1.rfind("Error", 0), std::string::npos) << text1 << ": " << text2;
    }
    // No request across all destinations carried a multipart part, so the text went out without a
    // picture.
    for (const auto& request : FService.Requests())
        EXPECT_EQ(request.Parts.size(), 0u) << request.Path << ": no picture went out";
}

TEST_F(TDestinationSetTest, DestinationsFollowTheirAccounts) {
    TDestinationSet set(Collect(), Link());
    std::vector<std::string> names;
    // Before any SetAccounts call every destination is off, and All() lists them in this fixed
    // order.
    for (TConversingDestination* destination : set.All()) {
        EXPECT_FALSE(destination->Enabled()) << destination->Name();
        names.push_back(destination->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Misskey", "Mastodon", "Bluesky", "Discord",
                                               "Telegram", "Webhook"}));

    TDestinationAccounts accounts = TDestinationAccounts::Defaults();
    TAccount& account = *accounts.Find("Bluesky");
    account.Enabled = true;
    account.Host = FService.Host();
    account.Values = {{"Handle", FBlueskyStandIn.Handle()},
                      {"AppPassword", FBlueskyStandIn.AppPassword()}};
    set.SetAccounts(accounts);
    // The static_cast relies on Find("Bluesky") returning the Bluesky destination.
    auto* bluesky = static_cast<TBlueskyDestination*>(set.Find("Bluesky"));
    EXPECT_TRUE(bluesky->Enabled());
    ASSERT_TRUE(bluesky->Post({"第1報", "", {}, "k1"}).Ok);
    // The same account keeps the session.
    accounts.Find("Misskey")->Values["Visibility"] = "home";
    set.SetAccounts(accounts);
    EXPECT_EQ(set.Find("Bluesky"), bluesky);
    ASSERT_TRUE(bluesky->Post({"第2報", "", {}, "k2"}).Ok);
    EXPECT_EQ(FBlueskyStandIn.SessionsCreated(), 1u);

    // Another account drops it.
    accounts.Find("Bluesky")->Values["Handle"] = "someone.else";
    // A new handle keeps the object but drops its session, and the connection check then fails.
    set.SetAccounts(accounts);
    EXPECT_EQ(set.Find("Bluesky"), bluesky);
    EXPECT_FALSE(bluesky->HasSession());
    EXPECT_FALSE(set.CheckConnection("Bluesky").Ok);

    accounts = AllOn();
    set.SetAccounts(accounts);
    EXPECT_EQ(set.CheckConnection("Misskey").Text, "@" + FMisskeyStandIn.UserName());
    EXPECT_EQ(set.CheckConnection("Mastodon").Text, "@" + FMastodonStandIn.Account());
    // No second Misskey account exists in AllOn, so its name finds nothing to check.
    EXPECT_FALSE(set.CheckConnection("Misskey.2").Ok);
}

// Each further account is a destination of its own, named as its section;
// one taken away is switched off and kept for what it may have under way,
// and comes back as the same destination.
TEST_F(TDestinationSetTest, EachAccountIsADestinationOfItsOwn) {
    TDestinationSet set(Collect(), Link());
    std::vector<std::string> added;
    // The callback fires only for destinations built beyond the six fixed ones; here that is one,
    // "Misskey.2".
    set.SetAdded([&added](TConversingDestination& destination) {
        added.push_back(destination.Name());
    });
    TDestinationAccounts accounts = AllOn();
    TAccount& second = accounts.Add("Misskey");
    second.Enabled = true;
    second.Host = FService.Host();
    second.Values["Token"] = FMisskeyStandIn.Token();
    set.SetAccounts(accounts);
    EXPECT_EQ(added, std::vector<std::string>{"Misskey.2"});
    TConversingDestination* misskey2 = set.Find("Misskey.2");
    ASSERT_NE(misskey2, nullptr);
    EXPECT_TRUE(misskey2->Enabled());
    FReports.clear();
    ASSERT_TRUE(misskey2->Post({"第1報", "", {}, "k1"}).Ok);
    ASSERT_FALSE(FReports.empty());
    // The log category is the section name followed by "/Note", so two Misskey accounts stay apart
    // in the log.
    EXPECT_EQ(FReports.back().first, "Info: Misskey.2/Note") << "its own name in the log";

    // Removing the account switches its destination off and fails its check, but Find still
    // returns the same pointer.
    accounts.Remove("Misskey.2");
    set.SetAccounts(accounts);
    EXPECT_EQ(set.Find("Misskey.2"), misskey2);
    EXPECT_FALSE(misskey2->Enabled());
    EXPECT_FALSE(set.CheckConnection("Misskey.2").Ok);
    // The account added again reuses the destination: no added callback fires and the count stays
    // at seven, the six plus "Misskey.2".
    accounts.Add("Misskey").Enabled = true;
    set.SetAccounts(accounts);
    EXPECT_EQ(set.Find("Misskey.2"), misskey2);
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(set.All().size(), 7u);
}

// Each post works on its own copy of the account: edits while it runs (a new
// server, a half-typed token) never reach it, whatever its step.
TEST_F(TDestinationSetTest, AnAccountEditedWhileAPostRunsNeverMixesWithIt) {
    const TDestinationAccounts accounts = AllOn();
    TDestinationSet set(Collect(), Link());
    set.SetAccounts(accounts);
    TDestinationAccounts edited = accounts;
    for (TAccount& account : edited.Accounts)
        account.Host = "127.0.0.1:9";
    edited.Find("Misskey")->Values["Token"] = "half-typ";
    edited.Find("Mastodon")->Values["Token"] = "half-typ";
    edited.Find("Bluesky")->Values["AppPassword"] = "half";
    edited.Find("Discord")->Values["WebhookUrl"] = "https://127.0.0.1:9/api/webhooks/1/half";
    edited.Find("Telegram")->Values["Token"] = "123:half";
    edited.Find("Webhook")->Values["Url"] = "https://127.0.0.1:9/half";
    // The edit comes while the first step (the picture) waits for its answer.
    bool editing = false;
    // The pump runs while a request waits. The flag makes the edit happen once per post, during
    // its first wait.
    set.SetPump([&] {
        if (editing) {
            set.SetAccounts(edited);
            editing = false;
        }
    });
    for (TConversingDestination* destination : set.All()) {
        SCOPED_TRACE(destination->Name());
        // Each post starts on the good accounts, since the previous post's pump left the edited
        // ones in place.
        set.SetAccounts(accounts);
        editing = true;
        const TPostResult result = destination->Post({"第1報", FPicture, {}, "k1"});
        EXPECT_TRUE(result.Ok) << result.Message << "\n" << Problems();
        // A false flag proves the pump ran during the post, so the edit really overlapped it.
        EXPECT_FALSE(editing) << "the edit came after the post";
    }
    EXPECT_EQ(Problems(), "");
    // Each service got exactly one post, so no post went out twice or went astray.
    EXPECT_EQ(FMisskeyStandIn.Notes().size(), 1u);
    EXPECT_EQ(FMastodonStandIn.Statuses().size(), 1u);
    EXPECT_EQ(FBlueskyStandIn.Posts().size(), 1u);
    EXPECT_EQ(FDiscordStandIn.Messages().size(), 1u);
    EXPECT_EQ(FTelegramStandIn.Messages().size(), 1u);
    EXPECT_EQ(FReceiver.Deliveries().size(), 1u);

    // Bluesky's connection test keeps its session only for the account it checked.
    set.SetAccounts(accounts);
    // The check's own pump swaps in the edited accounts. The check still passes on the account it
    // started with, but keeps no session for an account that is no longer current.
    editing = true;
    auto* bluesky = static_cast<TBlueskyDestination*>(set.Find("Bluesky"));
    EXPECT_TRUE(set.CheckConnection("Bluesky").Ok);
    EXPECT_FALSE(bluesky->HasSession());
    set.SetAccounts(accounts);
    // With no edit pending this time, the session the check made is kept.
    EXPECT_TRUE(set.CheckConnection("Bluesky").Ok);
    EXPECT_TRUE(bluesky->HasSession());
}

// A Telegram account's chat changed in the middle of a quake: the next
// report starts a chain of its own in the new chat and never replies to a
// message id of the old one; the report after it replies in the new chain.
TEST_F(TDestinationSetTest, AnotherChatInTheMiddleOfAQuakeStartsAChainOfItsOwn) {
    TDestinationAccounts accounts = AllOn();
    // Only Telegram is on, so the dispatcher's chain concerns one chat.
    for (TAccount& account : accounts.Accounts)
        account.Enabled = account.Service == "Telegram";
    TDestinationSet set(Collect(), Link());
    set.SetAccounts(accounts);
    TPostingSettings settings;
    settings.ReplyChain = true;
    TPostingPolicy policy(settings);
    // The policy looks up each destination's identity through the set by name. That is what lets
    // it tell that the chat changed and begin a new chain.
    policy.SetIdentities([&set](const std::string& name) { return set.Identity(name); });
    TBulletinDispatcher dispatcher(policy);
    dispatcher.AddDestination(set.Find("Telegram"));
    // Posts one report and pumps every 2 ms until the dispatcher is idle, giving up after 20
    // seconds.
    auto post = [&dispatcher](int number) {
        TEew eew;
        eew.Number = number;
        dispatcher.PostBulletin({"第" + std::to_string(number) + "報", "", RecordOf(eew.Line())});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (dispatcher.Busy() && std::chrono::steady_clock::now() < end) {
            dispatcher.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(dispatcher.Busy());
    };
    // The reply a message named, or none.
    auto replyOf = [this](std::size_t message) -> std::string {
        const auto messages = FTelegramStandIn.Messages();
        if (message >= messages.size())
            return "(not sent)";
        const nlohmann::json& sent = messages[message];
        return sent.contains("reply_parameters")
                   ? std::to_string(sent["reply_parameters"]["message_id"].get<long long>())
                   : "";
    };
    auto idOf = [this](std::size_t message) {
        return std::to_string(FTelegramStandIn.Messages().at(message)["message_id"].get<long long>());
    };

    post(1);
    post(2);
    EXPECT_EQ(replyOf(0), "");
    EXPECT_EQ(replyOf(1), idOf(0));
    // The same chat on the stand-in by its number: to the program, another chat.
    accounts.Find("Telegram")->Values["ChatId"] = FTelegramStandIn.ChatId();
    set.SetAccounts(accounts);
    post(3);
    post(4);
    // Report 3 is the first in the new chat, so it starts a chain instead of replying to message
    // 1.
    EXPECT_EQ(replyOf(2), "") << "a reply to a message of the chat before";
    EXPECT_EQ(replyOf(3), idOf(2));
    // dump() of a JSON number gives its digits, so chat_id must have gone out as the numeric id.
    EXPECT_EQ(FTelegramStandIn.Messages().at(3)["chat_id"].dump(), FTelegramStandIn.ChatId());
    EXPECT_EQ(Problems(), "");
}

// A 429 says when the limit resets, each server in its own way; the result
// carries it for the retry.
TEST_F(TDestinationSetTest, ARateLimitSaysWhenItResets) {
    // Seconds since the epoch, the unit the RateLimitReset bounds below are compared in.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Both servers answer 429, each in its own format. The bounds below expect a reset 28 to 32
    // seconds ahead, which leaves slack for the time the request takes.
    FMastodonStandIn.Fail("/api/v1/statuses", 429, "Too many requests");
    FBlueskyStandIn.Fail("/xrpc/com.atproto.repo.createRecord", 429, "RateLimitExceeded",
                         "Rate Limit Exceeded");
    // These destinations are built directly by the fixture, outside any TDestinationSet.
    auto mastodon = Mastodon();
    auto bluesky = Bluesky();
    for (TConversingDestination* destination :
         std::initializer_list<TConversingDestination*>{&mastodon, &bluesky}) {
        SCOPED_TRACE(destination->Name());
        const TPostResult result = destination->Post({"第1報", "", {}, "k1"});
        EXPECT_EQ(result.HttpStatus, 429);
        ASSERT_TRUE(result.RateLimitReset.has_value()) << result.Message;
        EXPECT_GE(*result.RateLimitReset, now + 28);
        EXPECT_LE(*result.RateLimitReset, now + 32);
    }
}

TEST_F(TDestinationSetTest, EachDestinationTellsWhatTextFitsItsPosts) {
    TDestinationSet set(Collect(), Link());
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    // Misskey counts UTF-16 code units, Mastodon and Bluesky graphemes, each
    // with LF line breaks; Bluesky also holds a post to 3000 bytes.
    const TDestination& misskey = *set.Find("Misskey");
    // 2999 kanji plus CR LF make 3000 code units once the break is a single LF, which fits; 3001
    // kanji do not.
    EXPECT_TRUE(misskey.TextFits(repeat("震", 2999) + "\r\n"));
    EXPECT_FALSE(misskey.TextFits(repeat("震", 3001)));
    const TDestination& mastodon = *set.Find("Mastodon");
    // Each "e" and combining accent is one grapheme, so 499 of them plus one LF are 500 and fit;
    // 501 letters do not.
    EXPECT_TRUE(mastodon.TextFits(repeat("e\xCC\x81", 499) + "\r\n"));
    EXPECT_FALSE(mastodon.TextFits(repeat("a", 501)));
    const TDestination& bluesky = *set.Find("Bluesky");
    // 299 kanji and a LF are 300 graphemes and fit; 301 kanji do not.
    EXPECT_TRUE(bluesky.TextFits(repeat("震", 299) + "\r\n"));
    EXPECT_FALSE(bluesky.TextFits(repeat("震", 301)));
    // 280 family clusters are only 280 graphemes, but at 11 bytes each they make 3080 bytes, over
    // the 3000-byte hold.
    EXPECT_FALSE(bluesky.TextFits(repeat("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 280)));
}

TEST_F(TDestinationSetTest, ConnectionTestWithoutAServerSaysSo) {
    TDestinationSet set(Collect(), Link());
    TDestinationAccounts accounts = TDestinationAccounts::Defaults();
    // Only a token is given and no Host, so the check must fail and still explain why in a
    // non-empty text.
    accounts.Find("Mastodon")->Values["Token"] = "t";
    set.SetAccounts(accounts);
    const TConnectionCheck check = set.CheckConnection("Mastodon");
    EXPECT_FALSE(check.Ok);
    EXPECT_FALSE(check.Text.empty());
}

} // namespace
} // namespace tobrel::test
