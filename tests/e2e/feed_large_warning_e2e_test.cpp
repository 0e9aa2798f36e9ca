// The largest early warning a user meets, through the real tobrel-feed and
// tobrel on a machine set to UTC: a DM-D.S.S warning of an M9 quake off
// Sanriku naming 66 areas under warning, for which the feed computes the
// forecast of every other area. Its record line reaches Tobrel whole, every
// destination posts it within its own length, the post's clock and the
// seconds left until the S wave are Japan time, and an account of
// 神奈川県 from intensity 4 decides by the forecast of its own areas.
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/jst_time.h"
#include "common/text_encoding.h"
#include "discord_stand_in.h"
#include "e2e_harness.h"
#include "feed_replay.h"
#include "feed_samples.h"
#include "jma/site_estimate.h"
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

// yyyymmddhhnnss in Japan time -> JMA's ISO 8601 with +09:00.
std::string JmaTime(const std::string& jst14) {
    return jst14.substr(0, 4) + "-" + jst14.substr(4, 2) + "-" + jst14.substr(6, 2) + "T" +
           jst14.substr(8, 2) + ":" + jst14.substr(10, 2) + ":" + jst14.substr(12, 2) + "+09:00";
}

std::string Clock(const std::string& jst14) {
    return jst14.substr(8, 2) + ":" + jst14.substr(10, 2) + ":" + jst14.substr(12, 2);
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The areas of field 23 in its order: each 3-digit code with its group's class.
std::vector<std::pair<std::string, std::string>> ForecastAreas(const std::string& field) {
    std::vector<std::pair<std::string, std::string>> areas;
    std::size_t start = 0;
    while (start < field.size()) {
        std::size_t end = field.find('/', start);
        if (end == std::string::npos)
            end = field.size();
        const std::string group = field.substr(start, end - start);
        const std::size_t colon = group.find(':');
        for (std::size_t i = colon + 1; i + 3 <= group.size(); i += 3)
            areas.emplace_back(group.substr(i, 3), group.substr(0, colon));
        start = end + 1;
    }
    return areas;
}

// The 3-digit codes in field 23.
std::vector<std::string> ForecastCodes(const std::string& field) {
    std::vector<std::string> codes;
    for (const auto& area : ForecastAreas(field))
        codes.push_back(area.first);
    return codes;
}

// The forecast class field 23 gives the area, or nothing.
std::string ClassOf(const std::string& field, const std::string& code) {
    for (const auto& area : ForecastAreas(field))
        if (area.first == code)
            return area.second;
    return {};
}

const char Template[] = "[[緊急地震速報]],現在時間,[現在],<改行>,報番号,<全角空白>,警報地域の数,"
                        "<改行>,[震源：],震央地名,<改行>,[予想：],S波の猶予時間,<改行>,"
                        "対象地域の予想震度";

class FeedLargeWarning : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    FeedLargeWarning()
        : FMisskey(FE2e.Service()), FMastodon(FE2e.Service()), FTelegram(FE2e.Service()),
          FDiscord(FE2e.Service()), FReceiver(FE2e.Service()) {}

    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
    TMastodonStandIn FMastodon;
    TTelegramStandIn FTelegram;
    TDiscordStandIn FDiscord;
    TWebhookReceiver FReceiver;
};

TEST_F(FeedLargeWarning, AnM9WarningOfSixtySixAreasIsPostedEverywhereInJapanTime) {
    setenv("TZ", "UTC0", 1); // both programs inherit it
    const TUnixMs sent = UnixNowMs();
    const std::string origin = FormatJst14(sent - 5000);
    const std::string now = FormatJst14(sent);
    json document = json::parse(FixtureText("vxse43-m9-sanriku-warning.json"));
    document["eventId"] = origin;
    document["reportDateTime"] = JmaTime(now);
    document["targetDateTime"] = JmaTime(now);
    document["body"]["earthquake"]["originTime"] = JmaTime(origin);
    document["body"]["earthquake"]["arrivalTime"] = JmaTime(origin);
    json message = json::parse(DmdataData(document.dump(), "gzip", "base64", "VXSE43"));
    const std::string recording = FE2e.File("m9.jsonl");
    WriteWholeFile(recording, message.dump() + "\n");

    FE2e.WriteSettings(Template);
    FE2e.WriteSetting("Misskey", "Enabled", "1");
    FE2e.WriteSetting("Misskey", "Host", FE2e.Service().Host());
    FE2e.WriteSetting("Misskey", "Token", EncipherSecret(FMisskey.Token()));
    FE2e.WriteSetting("Misskey", "Areas", "神奈川県");
    FE2e.WriteSetting("Misskey", "MinIntensity", "4");
    // An account of the whole east: its areas' forecasts run past 500 characters.
    FE2e.WriteSetting("Mastodon", "Enabled", "1");
    FE2e.WriteSetting("Mastodon", "Host", FE2e.Service().Host());
    FE2e.WriteSetting("Mastodon", "Token", EncipherSecret(FMastodon.Token()));
    FE2e.WriteSetting("Mastodon", "Areas",
                      "青森県,岩手県,宮城県,秋田県,山形県,福島県,茨城県,栃木県,群馬県,埼玉県,"
                      "千葉県,東京都,神奈川県,新潟県");
    FE2e.WriteSetting("Telegram", "Enabled", "1");
    FE2e.WriteSetting("Telegram", "Host", FE2e.Service().Host());
    FE2e.WriteSetting("Telegram", "Token", EncipherSecret(FTelegram.Token()));
    FE2e.WriteSetting("Telegram", "ChatId", FTelegram.ChatName());
    FE2e.WriteSetting("Discord", "Enabled", "1");
    FE2e.WriteSetting("Discord", "WebhookUrl", EncipherSecret(FDiscord.WebhookUrl()));
    FE2e.WriteSetting("Webhook", "Enabled", "1");
    FE2e.WriteSetting("Webhook", "Url", FReceiver.Url());
    FE2e.WriteSetting("Webhook", "Secret", EncipherSecret(FReceiver.Secret()));

    const auto feed = StartReplay(FE2e, SendaiFeedSettings(FE2e), recording);
    ASSERT_TRUE(feed) << ReplayLog(FE2e);
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !FE2e.Posts().empty() && !FReceiver.Deliveries().empty() &&
                   !FTelegram.Messages().empty() && !FDiscord.Messages().empty();
        },
        60s))
        << ReplayLog(FE2e) << ReadWholeFile(FE2e.File("TobrelError.log"));
    const TUnixMs posted = UnixNowMs();
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0) << ReplayLog(FE2e);
    PumpUntil([] { return false; }, 2s); // the slower destinations, and nothing twice

    // The line as the feed wrote it: every area once, JMA's 66 and the
    // feed's own for the rest.
    const std::string line = FReceiver.Deliveries()[0].Json["record"];
    const std::vector<std::string> fields = Fields(line);
    ASSERT_EQ(fields.size(), 23u) << line;
    EXPECT_EQ(fields[17].size(), 66u * 3) << fields[17];
    // Field 23: JMA's 66 and the feed's own for every other area forecast at
    // 1 or more (all but the farthest, in the south-west), each once.
    const std::vector<std::string> codes = ForecastCodes(fields[22]);
    EXPECT_GE(codes.size(), 170u) << fields[22];
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size());
    for (std::size_t i = 0; i < fields[17].size(); i += 3) {
        const std::string klass = ClassOf(fields[22], fields[17].substr(i, 3));
        EXPECT_TRUE(!klass.empty() && klass[0] != '*') << fields[17].substr(i, 3);
    }
    EXPECT_LT(Utf16Length(line) * 2, 0x8000u - 260u) << line.size();

    const std::string errors = ReadWholeFile(FE2e.File("TobrelError.log"));
    for (const auto& request : FE2e.Service().Requests())
        EXPECT_EQ(request.Problem, "") << request.Path << "\n" << errors;

    // X: Japan time, and the seconds left from Japan's origin time.
    ASSERT_EQ(FE2e.Posts().size(), 1u);
    const std::string status = FE2e.Posts()[0].Field("status");
    const std::string head = "[緊急地震速報]";
    ASSERT_EQ(status.rfind(head, 0), 0u) << status;
    const std::string shown = status.substr(head.size(), 8);
    EXPECT_GE(shown, Clock(now)) << status;
    EXPECT_LE(shown, Clock(FormatJst14(posted))) << status;
    EXPECT_NE(status.find("66地域に警報"), std::string::npos) << status;
    const double s = EstimateAtSite({38.27, 140.87, 1.0}, 38.1, 142.9, 24, 9.0).SSeconds;
    const std::size_t left = status.find("あと");
    ASSERT_NE(left, std::string::npos) << status;
    const long long seconds = std::atoll(status.c_str() + left + std::string("あと").size());
    EXPECT_LE(seconds, static_cast<long long>(s - 5) + 1) << status;
    EXPECT_GE(seconds, static_cast<long long>(s - 5 - (posted - sent) / 1000.0) - 1) << status;

    // 神奈川県: its own areas' forecasts decide, and the post names them.
    const std::string east = ClassOf(fields[22], "360");
    const std::string west = ClassOf(fields[22], "361");
    auto reaches4 = [](const std::string& klass) {
        const std::string bare = klass.substr(klass.starts_with("*") ? 1 : 0);
        return !bare.empty() && bare[0] >= '4';
    };
    const auto notes = FMisskey.Notes();
    if (reaches4(east) || reaches4(west)) {
        ASSERT_EQ(notes.size(), 1u) << east << " " << west;
        const std::string text = notes[0]["text"];
        EXPECT_NE(text.find("神奈川県"), std::string::npos) << text;
        EXPECT_EQ(text.find("宮城県"), std::string::npos) << text;
    } else {
        EXPECT_TRUE(notes.empty()) << east << " " << west;
    }
    // The account of the east: its forecasts, cut to Mastodon's 500.
    ASSERT_EQ(FMastodon.Statuses().size(), 1u) << errors;
    const std::string toot = FMastodon.Statuses()[0]["status"];
    EXPECT_LE(Utf16Length(toot), 500u) << toot;
    EXPECT_NE(toot.find("宮城県"), std::string::npos) << toot;
    EXPECT_EQ(FTelegram.Messages().size(), 1u);
    EXPECT_EQ(FDiscord.Messages().size(), 1u);
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

} // namespace
