// All seven destinations through the real programs: tobrel-feed replays the
// shipped recording (two early warnings, 震度速報, a tsunami advisory,
// 震源・震度に関する情報 and the advisory's lifting) into the real tobrel,
// which posts each report exactly once to X (API v2), Misskey, Mastodon,
// Bluesky, a Discord forum webhook, a Telegram channel and a signed webhook,
// all on the test service: every post with the feed's picture and its
// description where the service takes one, Telegram's as one reply chain,
// Discord's in the quake's one forum thread, and every webhook body signed
// (the receiver recomputes the signature) and valid against the schema.
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "common/scrambling.h"
#include "discord_stand_in.h"
#include "e2e_harness.h"
#include "feed_replay.h"
#include "feed_stand_in.h"
#include "json_schema_check.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "settings/service_settings.h"
#include "telegram_stand_in.h"
#include "webhook_receiver.h"

using namespace std::chrono_literals;
using namespace tobrel;
using namespace tobrel::test;
using nlohmann::json;

namespace {

constexpr std::size_t Posts = 6;
const char* const Starts[Posts] = {"[緊急地震速報]", "[緊急地震速報]", "【震度速報】",
                                   "【津波注意報】", "【震源・震度に関する情報】",
                                   "【津波警報・注意報の解除】"};

bool StartsWith(const json& text, const std::string& start) {
    return text.is_string() && text.get<std::string>().rfind(start, 0) == 0;
}

class FeedChannelsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    FeedChannelsEndToEnd()
        : FMisskey(FE2e.Service()), FMastodon(FE2e.Service()), FBluesky(FE2e.Service()),
          FDiscord(FE2e.Service()), FTelegram(FE2e.Service()), FReceiver(FE2e.Service()) {}

    // X's posts of API v2: its picture's description, then the post.
    std::vector<TReceivedRequest> XRequests(const std::string& path) {
        std::vector<TReceivedRequest> found;
        for (const auto& request : FE2e.Service().Requests())
            if (request.Path == path)
                found.push_back(request);
        return found;
    }

    // The Telegram messages sent to chat.
    std::vector<json> TelegramTo(const std::string& chat) const {
        std::vector<json> found;
        for (const json& message : FTelegram.Messages())
            if (message.value("chat_id", json()).dump() == json(chat).dump() ||
                message.value("chat_id", json()).dump() == chat)
                found.push_back(message);
        return found;
    }

    bool EverySevenHold(std::size_t count) {
        return XRequests("/2/tweets").size() >= count && FMisskey.Notes().size() >= count &&
               FMastodon.Statuses().size() >= count && FBluesky.Posts().size() >= count &&
               FDiscord.Messages().size() >= count &&
               TelegramTo(FTelegram.ChatName()).size() >= count &&
               FReceiver.Deliveries().size() >= count;
    }

    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
    TMastodonStandIn FMastodon;
    TBlueskyStandIn FBluesky;
    TDiscordStandIn FDiscord;
    TTelegramStandIn FTelegram;
    TWebhookReceiver FReceiver;
};

TEST_F(FeedChannelsEndToEnd, TheReplayedSequenceReachesAllSevenDestinationsOnceEach) {
    FE2e.WriteSettings();
    FE2e.WriteSetting("Posting", "TwitterApi", "2");
    FE2e.WriteSetting("Posting", "ReplyChain", "1");
    FE2e.WriteFurtherDestinations(FMisskey, FMastodon, FBluesky);
    FDiscord.SetForum(true);
    FDiscord.SetRateLimit(50, 2); // the road's rate limits are the unit tests' matter
    FE2e.WriteSetting("Discord", "Enabled", "1");
    FE2e.WriteSetting("Discord", "WebhookUrl", EncipherSecret(FDiscord.WebhookUrl()));
    FE2e.WriteSetting("Discord", "Forum", "1");
    FE2e.WriteSetting("Telegram", "Enabled", "1");
    FE2e.WriteSetting("Telegram", "Host", FE2e.Service().Host());
    FE2e.WriteSetting("Telegram", "Token", EncipherSecret(FTelegram.Token()));
    FE2e.WriteSetting("Telegram", "ChatId", FTelegram.ChatName());
    // A second bot account with rules of its own: 神奈川県 only (the two
    // early warnings, which forecast it at 1 or more, 震度速報 and
    // 震源・震度に関する情報 reach it), into the channel by its number.
    FE2e.WriteSetting("Telegram.2", "Enabled", "1");
    FE2e.WriteSetting("Telegram.2", "Host", FE2e.Service().Host());
    FE2e.WriteSetting("Telegram.2", "Token", EncipherSecret(FTelegram.Token()));
    FE2e.WriteSetting("Telegram.2", "ChatId", FTelegram.ChatId());
    FE2e.WriteSetting("Telegram.2", "Areas", "神奈川県");
    FE2e.WriteSetting("Webhook", "Enabled", "1");
    FE2e.WriteSetting("Webhook", "Url", FReceiver.Url());
    FE2e.WriteSetting("Webhook", "Secret", EncipherSecret(FReceiver.Secret()));
    const auto feed = StartReplay(FE2e, SendaiFeedSettings(FE2e), ShippedSequence());
    ASSERT_TRUE(feed) << ReplayLog(FE2e);
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));

    ASSERT_TRUE(PumpUntil(
        [&] { return EverySevenHold(Posts) && TelegramTo(FTelegram.ChatId()).size() >= 4; }, 120s))
        << ReplayLog(FE2e) << ReadWholeFile(FE2e.File("TobrelError.log"));
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0) << ReplayLog(FE2e);
    PumpUntil([] { return false; }, 2s); // nothing more comes
    for (const auto& request : FE2e.Service().Requests())
        EXPECT_EQ(request.Problem, "") << request.Path;
    EXPECT_EQ(ReadWholeFile(FE2e.File("TobrelError.log")), "");

    // Exactly once each.
    const auto x = XRequests("/2/tweets");
    const auto xDescriptions = XRequests("/2/media/metadata");
    const auto notes = FMisskey.Notes();
    const auto statuses = FMastodon.Statuses();
    const auto skeets = FBluesky.Posts();
    const auto discord = FDiscord.Messages();
    const auto telegram = TelegramTo(FTelegram.ChatName());
    const auto deliveries = FReceiver.Deliveries();
    ASSERT_EQ(x.size(), Posts);
    ASSERT_EQ(xDescriptions.size(), Posts);
    ASSERT_EQ(notes.size(), Posts);
    ASSERT_EQ(statuses.size(), Posts);
    ASSERT_EQ(skeets.size(), Posts);
    ASSERT_EQ(discord.size(), Posts);
    ASSERT_EQ(telegram.size(), Posts);
    ASSERT_EQ(deliveries.size(), Posts);
    EXPECT_EQ(FReceiver.Repeats(), 0u);

    // One description per report, the same on every service that takes one.
    const auto descriptions = FMastodon.Descriptions();
    ASSERT_EQ(descriptions.size(), Posts);
    EXPECT_EQ(FMisskey.Comments(), descriptions);
    std::set<std::string> pictures;
    std::vector<json> bodies;
    for (std::size_t i = 0; i < Posts; ++i) {
        SCOPED_TRACE("report " + std::to_string(i + 1));
        const std::string& description = descriptions[i];
        EXPECT_FALSE(description.empty());
        EXPECT_EQ(json::parse(xDescriptions[i].Body)["metadata"]["alt_text"]["text"], description);
        EXPECT_EQ(json::parse(x[i].Body)["media"]["media_ids"].size(), 1u);
        EXPECT_TRUE(StartsWith(json::parse(x[i].Body)["text"], Starts[i]));
        EXPECT_EQ(notes[i]["fileIds"].size(), 1u);
        EXPECT_EQ(statuses[i]["media_ids"].size(), 1u);
        EXPECT_EQ(skeets[i]["record"]["embed"]["images"][0]["alt"], description);

        // Discord: the text, the picture as its one file with the description,
        // the embed in the report's colour, no mention ever.
        EXPECT_TRUE(StartsWith(discord[i]["content"], Starts[i])) << discord[i].dump();
        EXPECT_EQ(discord[i]["files"].size(), 1u);
        EXPECT_GT(discord[i]["file_bytes"].get<long long>(), 8);
        EXPECT_EQ(discord[i]["attachments"][0]["description"], description);
        EXPECT_TRUE(discord[i]["embeds"][0]["color"].is_number_integer());
        EXPECT_EQ(discord[i]["allowed_mentions"], (json{{"parse", json::array()}}));

        // Telegram: the photo with the text as its caption.
        EXPECT_EQ(telegram[i]["method"], "sendPhoto");
        EXPECT_TRUE(StartsWith(telegram[i]["caption"], Starts[i])) << telegram[i].dump();
        EXPECT_GT(telegram[i]["photo_bytes"].get<long long>(), 8);
        EXPECT_FALSE(telegram[i].contains("parse_mode"));

        // The webhook: the text, the picture whole with its description.
        const json& body = deliveries[i].Json;
        EXPECT_EQ(body["delivery"], deliveries[i].Id);
        EXPECT_TRUE(StartsWith(body["text"], Starts[i]));
        EXPECT_EQ(body["picture"]["description"], description);
        pictures.insert(body["picture"]["base64"].get<std::string>());
        bodies.push_back(body);
    }
    EXPECT_EQ(pictures.size(), Posts) << "a picture of its own for each report";
    EXPECT_EQ(SchemaProblems(SourceFile("resources/tobrel-webhook.schema.json"), bodies), "");
    std::set<std::string> events;
    for (const json& body : bodies)
        events.insert(body["event_id"].dump());
    EXPECT_EQ(events.size(), 1u) << "one quake";

    // Telegram: one reply chain; Discord: one forum thread holding the quake.
    EXPECT_FALSE(telegram[0].contains("reply_parameters"));
    for (std::size_t i = 1; i < Posts; ++i)
        EXPECT_EQ(telegram[i]["reply_parameters"]["message_id"], telegram[i - 1]["message_id"])
            << i;
    ASSERT_EQ(FDiscord.Threads().size(), 1u);
    const std::string thread = FDiscord.Threads()[0];
    // The thread is named after the quake its first report (the first
    // early warning) tells of, in Japan time whatever the machine's zone.
    EXPECT_EQ(discord[0]["thread_name"], "3/16 23:36 福島県沖 予想最大震度4");
    EXPECT_TRUE(discord[0]["thread_id"].is_null());
    for (std::size_t i = 0; i < Posts; ++i) {
        EXPECT_EQ(discord[i]["channel_id"], thread) << i;
        if (i > 0) {
            EXPECT_EQ(discord[i]["thread_id"], thread) << i;
            EXPECT_FALSE(discord[i].contains("thread_name")) << i;
        }
    }

    // The second bot: what its rules let through, in a chain of its own.
    const auto kanagawa = TelegramTo(FTelegram.ChatId());
    ASSERT_EQ(kanagawa.size(), 4u);
    EXPECT_TRUE(StartsWith(kanagawa[0]["caption"], "[緊急地震速報]"));
    EXPECT_TRUE(StartsWith(kanagawa[1]["caption"], "[緊急地震速報]"));
    EXPECT_TRUE(StartsWith(kanagawa[2]["caption"], "【震度速報】"));
    EXPECT_TRUE(StartsWith(kanagawa[3]["caption"], "【震源・震度に関する情報】"));
    EXPECT_FALSE(kanagawa[0].contains("reply_parameters"));
    for (std::size_t i = 1; i < kanagawa.size(); ++i)
        EXPECT_EQ(kanagawa[i]["reply_parameters"]["message_id"], kanagawa[i - 1]["message_id"])
            << i;

    // No secret in the logs.
    const std::string logs = ReadWholeFile(FE2e.File("TobrelInfo.log")) +
                             ReadWholeFile(FE2e.File("TobrelError.log"));
    for (const std::string& secret : {FDiscord.Token(), FTelegram.Token(), FReceiver.Secret()})
        EXPECT_EQ(logs.find(secret), std::string::npos);
    EXPECT_NE(logs.find("Telegram.2/"), std::string::npos);
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

} // namespace
