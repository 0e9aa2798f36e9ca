// Posting to X, Misskey, Mastodon and Bluesky at once through the real
// program and the test service standing in for all four: one record with its
// picture everywhere, a reply chain on each, a dead destination that holds up
// none of the others, an expired Bluesky session renewed, the further
// destinations served while X has no tokens, and a Telegram server that is
// down for a moment.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "discord_stand_in.h"
#include "e2e_harness.h"
#include "free_port.h"
#include "latency_proxy.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "settings/service_settings.h"
#include "telegram_stand_in.h"
#include "webhook_receiver.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

using TClock = std::chrono::steady_clock;

const char Quake[] = "20140413181612";
const char XPost[] = "/1.1/statuses/update_with_media.json";

// The default template without its picture.
const char TextOnlyTemplate[] =
    "[[緊急地震速報]],現在時間,[現在],<改行>,報番号,最終報,<全角空白>,"
    "警報地域の数,<改行>,[発生：],地震発生時刻,<改行>,[震源：],震央地名";

// The sample record as report `number` of the quake, not the final one.
std::string Record(int number) { return SampleRecordOfReport(Quake, number); }

class DestinationsEndToEnd : public ::testing::Test {
protected:
    DestinationsEndToEnd()
        : FMisskey(FE2e.Service()), FMastodon(FE2e.Service()), FBluesky(FE2e.Service()) {}

    // X and the three further destinations, all on the test service.
    void Run(const std::vector<std::pair<std::string, std::string>>& posting = {},
             const std::string& eewTemplate = {}) {
        FE2e.WriteSettings(eewTemplate);
        for (const auto& [key, value] : posting)
            FE2e.WriteSetting("Posting", key, value);
        FE2e.WriteFurtherDestinations(FMisskey, FMastodon, FBluesky);
        for (const auto& [section, key, value] : FExtraSettings)
            FE2e.WriteSetting(section, key, value);
        FSibling = &FE2e.StartSibling();
        FProgram = FE2e.StartProgram();
        ASSERT_TRUE(FE2e.WaitReady(30s));
    }

    void Send(const std::string& record) { FSibling->WriteLine("post " + record); }

    // Waits until every destination holds count posts.
    bool WaitForAll(std::size_t count, std::chrono::seconds timeout) {
        return WaitFor(timeout, [&] {
            return FE2e.EveryDestinationHolds(FMisskey, FMastodon, FBluesky, count);
        });
    }

    // When the service began handling the last request to path.
    TClock::time_point Arrived(const std::string& path) {
        TClock::time_point last{};
        for (const auto& request : FE2e.Service().Requests())
            if (request.Path == path)
                last = std::max(last, request.Received);
        return last;
    }

    std::string InfoLog() { return ReadWholeFile(FE2e.File("TobrelInfo.log")); }

    // Every post answered 3 s after it was asked, as by a server far away
    // that takes its time: a post stays in flight while later records come.
    void AnswerEveryPostAfter3s() {
        for (const char* path : {"/1.1/statuses/update.json", "/api/notes/create",
                                 "/api/v1/statuses", "/xrpc/com.atproto.repo.createRecord"})
            FE2e.Service().SetAnswer(path, *TAnswer::Parse("delay:3000"));
    }

    // The texts each destination was posted, X's first.
    std::vector<std::vector<std::string>> Texts() {
        std::vector<std::string> x, misskey, mastodon, bluesky;
        for (const auto& post : FE2e.Posts())
            x.push_back(post.Field("status"));
        for (const auto& note : FMisskey.Notes())
            misskey.push_back(note["text"]);
        for (const auto& status : FMastodon.Statuses())
            mastodon.push_back(status["status"]);
        for (const auto& post : FBluesky.Posts())
            bluesky.push_back(post["record"]["text"]);
        return {x, misskey, mastodon, bluesky};
    }

    void ExpectNoProblems() {
        for (const auto& request : FE2e.Service().Requests())
            EXPECT_EQ(request.Problem, "") << request.Path;
    }

    void TearDown() override {
        if (FProgram) {
            FProgram->Signal(SIGTERM);
            EXPECT_EQ(FProgram->WaitExit(30s).value_or(-1), 0);
        }
    }

    // Written after everything else (section, key, value).
    std::vector<std::tuple<std::string, std::string, std::string>> FExtraSettings;
    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
    TMastodonStandIn FMastodon;
    TBlueskyStandIn FBluesky;
    TChildProcess* FSibling = nullptr;
    std::unique_ptr<TChildProcess> FProgram;
};

TEST_F(DestinationsEndToEnd, OneRecordReachesEveryDestinationWithItsPicture) {
    const std::string picture = FE2e.WriteSampleImage();
    Run();
    Send(SampleEewLine);
    ASSERT_TRUE(WaitForAll(1, 60s));

    ExpectNoProblems();
    EXPECT_EQ(FE2e.Posts()[0].Path, XPost);
    EXPECT_EQ(FE2e.Posts()[0].Field("media[]"), picture);
    const json note = FMisskey.Notes()[0];
    EXPECT_EQ(note["fileIds"].size(), 1u);
    const std::string text = note["text"];
    EXPECT_NE(text.find("第7報(終)　3地域に警報\n発生：22:49:02\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(FMastodon.Statuses()[0]["media_ids"].size(), 1u);
    EXPECT_EQ(FMastodon.Statuses()[0]["status"], text);
    const json record = FBluesky.Posts()[0]["record"];
    EXPECT_EQ(record["embed"]["images"].size(), 1u);
    EXPECT_EQ(record["text"], text);
}

// Lines whose first field only starts like a type are no early warnings:
// each is skipped with one error-log line, and the good line after them goes
// out everywhere, the webhook too.
TEST_F(DestinationsEndToEnd, MalformedLinesAreSkippedAndTheNextGoesOutEverywhere) {
    TWebhookReceiver receiver(FE2e.Service());
    FExtraSettings = {{"Webhook", "Enabled", "1"},
                      {"Webhook", "Url", receiver.Url()},
                      {"Webhook", "Secret", tobrel::EncipherSecret(receiver.Secret())}};
    Run({}, TextOnlyTemplate);
    const std::string good = Record(1);
    for (const char* type : {"10", "59999999999", "0a", "5x"})
        Send(type + good.substr(1));
    Send(good);
    ASSERT_TRUE(WaitForAll(1, 60s));
    ASSERT_TRUE(WaitFor(60s, [&] { return !receiver.Deliveries().empty(); }));
    // Time for anything else to arrive.
    std::this_thread::sleep_for(2s);
    for (const auto& texts : Texts()) {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("第1報"), std::string::npos) << texts[0];
    }
    ASSERT_EQ(receiver.Deliveries().size(), 1u);
    EXPECT_EQ(receiver.Deliveries()[0].Json["record"], good);
    const std::string errors = ReadWholeFile(FE2e.File("TobrelError.log"));
    for (const char* type : {"10", "59999999999", "0a", "5x"})
        EXPECT_NE(errors.find(std::string(":'") + type + "' is not a record type; the line is "
                                                          "skipped\r\n"),
                  std::string::npos)
            << errors;
    ExpectNoProblems();
}

// A picture reaches X (API v2), Misskey, Mastodon and Bluesky with the
// description its template composes, each destination in the visibility the
// settings name; Bluesky's post carries the picture's aspect ratio and its
// hashtag as a tag.
TEST_F(DestinationsEndToEnd, APictureReachesEveryDestinationWithItsDescription) {
    // 1200 x 675 pixels, as the picture's header says.
    std::filesystem::create_directory(FE2e.File("UpImages"));
    WriteWholeFile(FE2e.File("UpImages/Img0001.png"),
                   std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x04\xb0\0\0\x02\xa3", 24) +
                       std::string(4000, '\x07'));
    FExtraSettings = {{"Misskey", "Visibility", "home"},
                      {"Misskey", "LocalOnly", "1"},
                      {"Mastodon", "Visibility", "unlisted"}};
    Run({{"TwitterApi", "2"}}, "[[緊急地震速報]],現在時間,[現在],<改行>,報番号,最終報,<改行>,"
                               "[震源：],震央地名,<改行>,[#地震],メイン画像URL,");
    Send(SampleEewLine);
    const auto xPosts = [this] {
        std::vector<TReceivedRequest> posts;
        for (const auto& request : FE2e.Service().Requests())
            if (request.Path == "/2/tweets" || request.Path == "/2/media/metadata")
                posts.push_back(request);
        return posts;
    };
    ASSERT_TRUE(WaitFor(60s, [&] {
        return xPosts().size() >= 2 && !FMisskey.Notes().empty() && !FMastodon.Statuses().empty() &&
               !FBluesky.Posts().empty();
    })) << "not every destination was reached";
    ExpectNoProblems();

    const std::string description =
        "緊急地震速報 第7報(終)の地図。震源 福島県沖、M5.1、深さ 60km、最大震度 3。"
        "3地域に警報。現在地の予想震度 1.8、S波 到達。";
    // X: the description set on the uploaded picture before the post names it.
    const auto x = xPosts();
    ASSERT_EQ(x[0].Path, "/2/media/metadata");
    const json metadata = json::parse(x[0].Body);
    EXPECT_EQ(metadata["metadata"]["alt_text"]["text"], description);
    EXPECT_EQ(json::parse(x[1].Body)["media"]["media_ids"][0], metadata["id"]);
    // Misskey: the drive file's comment; the note at home only, not federated.
    EXPECT_EQ(FMisskey.Comments(), std::vector<std::string>{description});
    const json note = FMisskey.Notes()[0];
    EXPECT_EQ(note["fileIds"].size(), 1u);
    EXPECT_EQ(note["visibility"], "home");
    EXPECT_EQ(note["localOnly"], true);
    // Mastodon: the media's description; the status unlisted, in Japanese.
    EXPECT_EQ(FMastodon.Descriptions(), std::vector<std::string>{description});
    EXPECT_EQ(FMastodon.Statuses()[0]["visibility"], "unlisted");
    EXPECT_EQ(FMastodon.Statuses()[0]["language"], "ja");
    // Bluesky: alt, aspect ratio and the tag, the record kept to the lexicon
    // (the stand-in refuses any other).
    const json record = FBluesky.Posts()[0]["record"];
    const json image = record["embed"]["images"][0];
    EXPECT_EQ(image["alt"], description);
    EXPECT_EQ(image["aspectRatio"], (json{{"width", 1200}, {"height", 675}}));
    ASSERT_TRUE(record.contains("facets"));
    const json tag = record["facets"].back();
    EXPECT_EQ(tag["features"][0]["$type"], "app.bsky.richtext.facet#tag");
    EXPECT_EQ(tag["features"][0]["tag"], "地震");
    const std::string text = record["text"];
    EXPECT_EQ(text.substr(tag["index"]["byteStart"].get<std::size_t>()), "#地震");
}

TEST_F(DestinationsEndToEnd, EachDestinationChainsTheReportsOfAQuake) {
    Run({{"ReplyChain", "1"}}, TextOnlyTemplate);
    for (int number = 1; number <= 3; ++number)
        Send(Record(number));
    ASSERT_TRUE(WaitForAll(3, 60s));

    ExpectNoProblems();
    const auto notes = FMisskey.Notes();
    EXPECT_FALSE(notes[0].contains("replyId"));
    EXPECT_EQ(notes[1]["replyId"], notes[0]["id"]);
    EXPECT_EQ(notes[2]["replyId"], notes[1]["id"]);
    const auto statuses = FMastodon.Statuses();
    EXPECT_FALSE(statuses[0].contains("in_reply_to_id"));
    EXPECT_EQ(statuses[1]["in_reply_to_id"], statuses[0]["id"]);
    EXPECT_EQ(statuses[2]["in_reply_to_id"], statuses[1]["id"]);
    const auto posts = FBluesky.Posts();
    EXPECT_FALSE(posts[0]["record"].contains("reply"));
    EXPECT_EQ(posts[1]["record"]["reply"]["root"]["uri"], posts[0]["uri"]);
    EXPECT_EQ(posts[1]["record"]["reply"]["parent"]["uri"], posts[0]["uri"]);
    EXPECT_EQ(posts[2]["record"]["reply"]["root"]["uri"], posts[0]["uri"]);
    EXPECT_EQ(posts[2]["record"]["reply"]["parent"]["cid"], posts[1]["cid"]);
    const auto xPosts = FE2e.Posts();
    EXPECT_EQ(xPosts[0].Field("in_reply_to_status_id"), "");
    EXPECT_NE(xPosts[1].Field("in_reply_to_status_id"), "");
}

TEST_F(DestinationsEndToEnd, ADeadDestinationHoldsUpNoneOfTheOthers) {
    FE2e.WriteSampleImage();
    // Misskey takes 8 s to take a note: far longer than the others need.
    FE2e.Service().SetAnswer("/api/notes/create", *TAnswer::Parse("delay:8000"));
    Run();
    const auto sent = TClock::now();
    Send(SampleEewLine);
    ASSERT_TRUE(WaitFor(6s, [&] {
        return !FE2e.Posts().empty() && !FMastodon.Statuses().empty() && !FBluesky.Posts().empty();
    })) << "the others waited for Misskey";
    EXPECT_TRUE(FMisskey.Notes().empty()) << "Misskey had not answered yet";
    // From the bulletin's first request to the last of the others' posts.
    TClock::time_point first = TClock::time_point::max();
    for (const auto& request : FE2e.Service().Requests())
        if (request.Received >= sent)
            first = std::min(first, request.Received);
    const auto last = std::max({Arrived(XPost), Arrived("/api/v1/statuses"),
                                Arrived("/xrpc/com.atproto.repo.createRecord")});
    EXPECT_LT(last - first, 1s);
}

TEST_F(DestinationsEndToEnd, AServerThatNeverAnswersHoldsUpNeitherTheOthersNorTheIntake) {
    // Misskey takes every note and holds it far past the records' spacing.
    FE2e.Service().SetAnswer("/api/notes/create", *TAnswer::Parse("delay:15000"));
    Run({}, TextOnlyTemplate);
    for (int number = 1; number <= 4; ++number) {
        const auto sent = TClock::now();
        Send(Record(number));
        const std::size_t count = static_cast<std::size_t>(number);
        ASSERT_TRUE(WaitFor(5s, [&] {
            return FE2e.Posts().size() >= count && FMastodon.Statuses().size() >= count &&
                   FBluesky.Posts().size() >= count;
        })) << "report " << number << " waited for Misskey";
        std::this_thread::sleep_until(sent + 1s);
    }
    EXPECT_TRUE(FMisskey.Notes().empty()) << "Misskey had not answered yet";
    EXPECT_EQ(FMastodon.Statuses()[3]["status"], FBluesky.Posts()[3]["record"]["text"]);
}

// The sample record as report `number`, its magnitude as given.
std::string WithMagnitude(int number, const std::string& magnitude) {
    std::string record = Record(number);
    std::size_t at = 0;
    for (int comma = 0; comma < 10; ++comma)
        at = record.find(',', at) + 1;
    return record.substr(0, at) + magnitude + record.substr(record.find(',', at));
}

// With "変化のあった報だけ" and every post answered after 3 s: report 3,
// repeating report 2, comes while 2 is in flight; each destination posts
// report 1 and report 2, and report 3 is skipped when its turn comes.
TEST_F(DestinationsEndToEnd, OnASlowRoadAReportRepeatingOneInFlightIsNotPostedAgain) {
    AnswerEveryPostAfter3s();
    Run({{"SignificantOnly", "1"}}, TextOnlyTemplate);
    Send(Record(1));
    ASSERT_TRUE(WaitForAll(1, 60s));
    Send(WithMagnitude(2, "6.0"));
    Send(WithMagnitude(3, "6.0"));
    ASSERT_TRUE(WaitForAll(2, 60s));
    for (const char* name : {"X", "Misskey", "Mastodon", "Bluesky"})
        EXPECT_TRUE(WaitFor(30s, [&] {
            return InfoLog().find("Skip:第3報 20140413181612: " + std::string(name) +
                                  ": 変化なし") != std::string::npos;
        })) << name << "\n" << InfoLog();
    for (const auto& texts : Texts()) {
        ASSERT_EQ(texts.size(), 2u) << InfoLog();
        EXPECT_NE(texts[1].find("第2報"), std::string::npos) << texts[1];
    }
    ExpectNoProblems();
}

// With the send conditions on (a warning of M5.1 passes M5.0, its
// cancellation, which carries no values, cannot) and the daily limit one
// short (the warning takes the last slot), every post answered after 3 s: a
// cancellation sent while its warning is in flight is posted after it on
// every destination.
TEST_F(DestinationsEndToEnd, OnASlowRoadACancellationSentWhileItsWarningIsInFlightFollowsIt) {
    AnswerEveryPostAfter3s();
    FExtraSettings = {{"MainForm", "ConEnabled", "1"},
                      {"MainForm", "MagEnabled", "1"},
                      {"MainForm", "ConMagValue", "10"},
                      {"MainForm", "ShindoEnabled", "0"}};
    Run({{"DailyLimit", "1"}}, TextOnlyTemplate);
    Send(Record(1));
    Send("3,20140413181612,2,1,20140413181702,20140413224802,20140413224902,,,,,,,,,,,,,,");
    ASSERT_TRUE(WaitForAll(2, 60s)) << InfoLog();
    for (const auto& texts : Texts()) {
        ASSERT_EQ(texts.size(), 2u) << InfoLog();
        EXPECT_NE(texts[0].find("第1報"), std::string::npos) << texts[0];
        EXPECT_EQ(texts[1], "【キャンセル】");
    }
    EXPECT_EQ(InfoLog().find("Skip:"), std::string::npos) << InfoLog();
    ExpectNoProblems();
}

// Every destination far away (50 ms each way) and slow to answer: X,
// Misskey, Mastodon and Bluesky answer after 3 s, and Telegram's and
// Discord's servers make the warning's post and then answer 503. Telegram
// and Discord cannot look a post up, so the warning is not tried again
// there (a person is told to check it); nowhere is a post made twice or
// lost, and the cancellation sent while the warning is in flight follows it
// on every destination.
TEST_F(DestinationsEndToEnd, OnASlowRoadTakenThen503IsPostedOnceAndItsCancellationFollows) {
    TTelegramStandIn telegram(FE2e.Service());
    TDiscordStandIn discord(FE2e.Service());
    TLatencyProxy road(FE2e.Service().Port(), 50ms);
    AnswerEveryPostAfter3s();
    TAnswer taken = *TAnswer::Parse("took:503");
    taken.Times = 1;
    FE2e.Service().SetAnswer("/bot" + telegram.Token() + "/sendMessage", taken);
    const std::string webhook = discord.WebhookUrl(road.Host());
    const std::string webhookPath = webhook.substr(webhook.find("/api/webhooks/"));
    FE2e.Service().SetAnswer(webhookPath, taken);
    FExtraSettings = {{"Service", "ApiHost", road.Host()},
                      {"Misskey", "Host", road.Host()},
                      {"Mastodon", "Host", road.Host()},
                      {"Bluesky", "Host", road.Host()},
                      {"Telegram", "Enabled", "1"},
                      {"Telegram", "Host", road.Host()},
                      {"Telegram", "Token", tobrel::EncipherSecret(telegram.Token())},
                      {"Telegram", "ChatId", telegram.ChatName()},
                      {"Discord", "Enabled", "1"},
                      {"Discord", "WebhookUrl", tobrel::EncipherSecret(webhook)}};
    Run({}, TextOnlyTemplate);
    Send(Record(1));
    Send("3,20140413181612,2,1,20140413181702,20140413224802,20140413224902,,,,,,,,,,,,,,");
    ASSERT_TRUE(WaitFor(60s, [&] {
        return FE2e.EveryDestinationHolds(FMisskey, FMastodon, FBluesky, 2) &&
               telegram.Messages().size() >= 2 && discord.Messages().size() >= 2;
    })) << InfoLog();
    // Time for a second try to arrive.
    std::this_thread::sleep_for(3s);

    std::vector<std::vector<std::string>> texts = Texts();
    std::vector<std::string> telegramTexts, discordTexts;
    for (const auto& message : telegram.Messages())
        telegramTexts.push_back(message.value("text", ""));
    for (const auto& message : discord.Messages())
        discordTexts.push_back(message.value("content", ""));
    texts.push_back(telegramTexts);
    texts.push_back(discordTexts);
    for (const auto& posted : texts) {
        ASSERT_EQ(posted.size(), 2u) << InfoLog();
        EXPECT_NE(posted[0].find("第1報"), std::string::npos) << posted[0];
        EXPECT_EQ(posted[1], "【キャンセル】");
    }
    const std::string errors = ReadWholeFile(FE2e.File("TobrelError.log"));
    for (const char* name : {"Telegram", "Discord"})
        EXPECT_NE(errors.find(std::string(name) + ": may have been posted: check before posting "
                                                  "it by hand: "),
                  std::string::npos)
            << errors;
    EXPECT_EQ(errors.find("not posted"), std::string::npos) << errors;
}

TEST_F(DestinationsEndToEnd, AnExpiredBlueskySessionIsRefreshed) {
    Run({}, TextOnlyTemplate);
    Send(Record(1));
    ASSERT_TRUE(WaitForAll(1, 60s));
    FBluesky.ExpireAccessTokens();
    Send(Record(2));
    ASSERT_TRUE(WaitForAll(2, 60s));
    EXPECT_EQ(FBluesky.SessionsCreated(), 1u);
    EXPECT_EQ(FBluesky.SessionsRefreshed(), 1u);
    std::vector<std::string> calls;
    for (const auto& request : FE2e.Service().Requests())
        if (request.Path.starts_with("/xrpc/"))
            calls.push_back(request.Path.substr(request.Path.rfind('.') + 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"createSession", "createRecord", "createRecord",
                                               "refreshSession", "createRecord"}));
}

TEST_F(DestinationsEndToEnd, WithoutXTokensTheFurtherDestinationsStillPost) {
    FExtraSettings = {{"MainForm", "AccessToken", ""}, {"MainForm", "AccessTokenSecret", ""}};
    Run({}, TextOnlyTemplate);
    Send(Record(1));
    ASSERT_TRUE(WaitFor(60s, [&] {
        return !FMisskey.Notes().empty() && !FMastodon.Statuses().empty() && !FBluesky.Posts().empty();
    })) << "the record was not taken in";
    EXPECT_TRUE(FE2e.Posts().empty());
}

// Telegram's server is down when the record comes (its connections are
// refused) and back a moment later: the refused try posted nothing, so it
// is tried again, and the retry posts.
TEST_F(DestinationsEndToEnd, ATelegramServerDownForAMomentGetsThePostOnTheRetry) {
    TTelegramStandIn telegram(FE2e.Service());
    const int port = FreePort();
    FExtraSettings = {{"Telegram", "Enabled", "1"},
                      {"Telegram", "Host", "127.0.0.1:" + std::to_string(port)},
                      {"Telegram", "Token", tobrel::EncipherSecret(telegram.Token())},
                      {"Telegram", "ChatId", telegram.ChatName()}};
    Run({}, TextOnlyTemplate);
    Send(Record(1));
    ASSERT_TRUE(WaitFor(20s, [&] {
        return InfoLog().find("Telegram: try 1 failed") != std::string::npos;
    })) << InfoLog();
    // The server comes back where it was: a road to the stand-in on that port.
    TLatencyProxy server(FE2e.Service().Port(), 0ms, port);
    ASSERT_TRUE(WaitFor(30s, [&] {
        const std::string info = InfoLog();
        return info.find("Telegram: try 2 OK") != std::string::npos ||
               info.find("Telegram: try 3 OK") != std::string::npos;
    })) << InfoLog();
    EXPECT_EQ(telegram.Messages().size(), 1u);
    EXPECT_EQ(ReadWholeFile(FE2e.File("TobrelError.log")).find("may have been posted"),
              std::string::npos);
}

} // namespace
