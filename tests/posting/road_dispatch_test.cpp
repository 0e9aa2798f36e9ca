// The dispatcher posting to the seven destinations on kept connections
// through a road with latency (tests/support/latency_proxy.h), in front of an
// HTTP/2 front end or straight to the HTTP/1.1 stand-in, while the road and
// the servers do what real ones do to kept connections: close them when
// idle, reset them, send GOAWAY, refuse TLS 1.3, close after every answer,
// or lose an answer after the request got through. Every post arrives
// exactly once: where an answer is lost, the retry finds the post (X,
// Misskey, Mastodon, Bluesky), the receiver drops the repeat (the webhook),
// or the bulletin is given up for a person to check (Discord, Telegram).
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_fixture.h"
#include "h2_front.h"
#include "latency_proxy.h"
#include "posting/bulletin_dispatcher.h"
#include "posting/connection_warmer.h"
#include "posting_records.h"
#include "record_reading.h"
#include "services/x/x_destination.h"
#include "twitter/twitter_bot.h"

namespace tobrel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const char XTweets[] = "/2/tweets";

std::string Record(const std::string& quake) {
    TEew eew;
    eew.Quake = quake;
    return eew.Line();
}

enum class TServer {
    Http2,          // HTTP/2 front end, TLS 1.3
    Http2Tls12,     // HTTP/2 front end that refuses TLS 1.3
    Http2ShortIdle, // HTTP/2 front end that ends idle connections (GOAWAY) after 1 s
    Http11,         // the HTTP/1.1 stand-in itself (TLS 1.2)
    Http11Closing,  // the same, closing each connection after one answer
    Http11ShortIdle, // the same, closing idle connections after 1 s
};

enum class TFault {
    None,
    ClosedWhileIdle, // the road ends every connection between posts
    ResetWhileIdle,  // the road resets every connection between posts
    IdleTimeout,     // waits past the front end's idle time-out between posts
    AnswerLost,      // the second post reaches the server, its answer does not come back
    // The connections are warmed ahead of the first post, and the server ends
    // them (GOAWAY or TLS close, then FIN) before it comes.
    WarmedThenIdleTimeout,
};

struct TRoadCase {
    const char* Name;
    TServer Server;
    TFault Fault;
};

TTestServiceOptions ServiceFor(TServer server) {
    TTestServiceOptions options;
    options.CloseEachConnection = server == TServer::Http11Closing;
    if (server == TServer::Http11ShortIdle)
        options.KeepAliveSeconds = 1;
    return options;
}

class RoadDispatch : public TChannelTest, public ::testing::WithParamInterface<TRoadCase> {
protected:
    RoadDispatch() : TChannelTest(ServiceFor(GetParam().Server)) {}

    void SetUp() override {
        const TServer server = GetParam().Server;
        int target = FService.Port();
        if (server != TServer::Http11 && server != TServer::Http11Closing &&
            server != TServer::Http11ShortIdle) {
            if (!H2FrontAvailable())
                GTEST_SKIP() << "nghttpx is not installed (Debian package nghttp2-proxy)";
            TH2FrontOptions options;
            options.Tls12Only = server == TServer::Http2Tls12;
            if (server == TServer::Http2ShortIdle)
                options.IdleTimeout = 1000ms;
            FFront = std::make_unique<TH2Front>(FService.Port(), FService.Options().CertFile,
                                                FService.Options().KeyFile, options);
            target = FFront->Port();
        }
        FProxy = std::make_unique<TLatencyProxy>(target, 5ms);
        FHost = FProxy->Host();

        FBot = std::make_unique<TTwitterBot>(FService.Options().ConsumerKey,
                                             FService.Options().ConsumerSecret, Collect(),
                                             TTwitterTimeouts{3000ms, 3000ms});
        FBot->SetService({FHost, FHost, FService.CAFile()});
        FBot->SetAccessToken(FService.AccessToken(), FService.AccessTokenSecret());
        FSettings.TwitterApi = TTwitterApi::V2;
        FBot->SetApiChoice([this] { return FSettings.TwitterApi; });
        FX = std::make_unique<TXDestination>(*FBot, FSettings.TwitterEnabled);
        FMisskey = std::make_unique<TMisskeyDestination>(Misskey());
        FMastodon = std::make_unique<TMastodonDestination>(Mastodon());
        FBluesky = std::make_unique<TBlueskyDestination>(Bluesky());
        FDiscord = std::make_unique<TDiscordDestination>(
            TDiscordAccount{true, FDiscordStandIn.WebhookUrl(FHost), false}, Collect(), Link());
        FTelegram = std::make_unique<TTelegramDestination>(
            TTelegramAccount{true, FHost, FTelegramStandIn.Token(), FTelegramStandIn.ChatName()},
            Collect(), Link());
        FWebhook = std::make_unique<TWebhookDestination>(
            TWebhookAccount{true, FReceiver.Url(FHost), FReceiver.Secret()}, Collect(), Link());
        FPolicy = std::make_unique<TPostingPolicy>(FSettings);
        FDispatcher = std::make_unique<TBulletinDispatcher>(*FPolicy);
        // A retry's pause is skipped by moving the steady clock on.
        FDispatcher->SetClocks([this] { return TBootClock::now() + FSkipped; },
                               [] {
                                   return std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                       .count();
                               });
        FDispatcher->SetReport([this](const std::string& text1, const std::string& text2) {
            FLines.push_back(text1 + ": " + text2);
        });
        for (TDestination* destination : Destinations())
            FDispatcher->AddDestination(destination);
        FService.SetRefuseDuplicates(true);
    }

    void TearDown() override {
        FDispatcher.reset();
        TChannelTest::TearDown();
    }

    std::vector<TDestination*> Destinations() const {
        return {FX.get(),      FMisskey.get(),  FMastodon.get(), FBluesky.get(),
                FDiscord.get(), FTelegram.get(), FWebhook.get()};
    }

    void Post(const std::string& quake) {
        FDispatcher->PostBulletin({quake + " の報", FPicture, RecordOf(Record(quake))});
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (FDispatcher->Busy() && std::chrono::steady_clock::now() < end) {
            FDispatcher->Pump();
            const auto next = FDispatcher->NextPumpIn();
            if (next && *next > FDispatcher->TransferPace)
                FSkipped += *next;
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_FALSE(FDispatcher->Busy()) << Lines();
    }

    std::size_t XPosts() const {
        std::size_t count = 0;
        for (const TReceivedRequest& request : FService.Requests())
            count += request.Path == XTweets && request.AnswerStatus >= 200 &&
                     request.AnswerStatus <= 299;
        return count;
    }

    std::unique_ptr<TH2Front> FFront;
    std::unique_ptr<TLatencyProxy> FProxy;
    TPostingSettings FSettings;
    std::unique_ptr<TTwitterBot> FBot;
    std::unique_ptr<TXDestination> FX;
    std::unique_ptr<TMisskeyDestination> FMisskey;
    std::unique_ptr<TMastodonDestination> FMastodon;
    std::unique_ptr<TBlueskyDestination> FBluesky;
    std::unique_ptr<TDiscordDestination> FDiscord;
    std::unique_ptr<TTelegramDestination> FTelegram;
    std::unique_ptr<TWebhookDestination> FWebhook;
    std::unique_ptr<TPostingPolicy> FPolicy;
    std::unique_ptr<TBulletinDispatcher> FDispatcher;
    std::chrono::milliseconds FSkipped{0};
};

TEST_P(RoadDispatch, EveryPostArrivesExactlyOnce) {
    const TFault fault = GetParam().Fault;
    const std::vector<std::string> quakes = {"20260101000001", "20260101000002",
                                             "20260101000003"};
    if (fault == TFault::WarmedThenIdleTimeout) {
        TConnectionWarmer warmer(FDispatcher->Pool());
        for (const TDestination* destination : Destinations())
            warmer.AddDestination(destination);
        warmer.WarmAll();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!FDispatcher->Pool().Idle() && std::chrono::steady_clock::now() < end) {
            FDispatcher->Pump();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(FService.RequestCount(), 0u) << "a warm-up sends no request";
        EXPECT_GE(FProxy->Accepted(), 1);
        std::this_thread::sleep_for(1500ms);
    }
    Post(quakes[0]);
    const int connections = FProxy->Accepted();
    switch (fault) {
    case TFault::None:
        break;
    case TFault::ClosedWhileIdle:
        FProxy->CloseAll();
        break;
    case TFault::ResetWhileIdle:
        FProxy->ResetAll();
        break;
    case TFault::IdleTimeout:
        std::this_thread::sleep_for(1500ms);
        break;
    case TFault::WarmedThenIdleTimeout:
        break;
    case TFault::AnswerLost:
        FProxy->LoseNextAnswers();
        break;
    }
    // The road's end or reset reaches the program before the next post.
    std::this_thread::sleep_for(50ms);
    Post(quakes[1]);
    Post(quakes[2]);

    EXPECT_EQ(XPosts(), 3u) << Lines();
    EXPECT_EQ(FMisskeyStandIn.Notes().size(), 3u) << Lines();
    EXPECT_EQ(FMastodonStandIn.Statuses().size(), 3u) << Lines();
    EXPECT_EQ(FBlueskyStandIn.Posts().size(), 3u) << Lines();
    EXPECT_EQ(FReceiver.Deliveries().size(), 3u) << Lines();
    EXPECT_EQ(FPolicy->TodayCount(), 3) << Lines();
    const std::pair<const char*, std::size_t> unsure[] = {
        {"Discord", FDiscordStandIn.Messages().size()},
        {"Telegram", FTelegramStandIn.Messages().size()}};
    if (fault == TFault::AnswerLost) {
        // The lost answers' posts were there when the retries looked, or
        // the receiver knew the delivery.
        for (const char* name : {"X", "Misskey", "Mastodon", "Bluesky"})
            EXPECT_THAT(FLines, Contains(HasSubstr(std::string(name) + ": try 2 OK"))) << Lines();
        EXPECT_LE(FReceiver.Repeats(), 1u);
        // Discord and Telegram cannot tell whether the post is there: never a
        // second one, and a person is told to check the one that may be
        // missing (the road may have lost the request with the answer).
        for (const auto& [name, posts] : unsure) {
            EXPECT_TRUE(posts == 2 || posts == 3) << name << " " << posts;
            if (posts == 2) {
                EXPECT_THAT(FLines, Contains(AllOf(HasSubstr("Give up: "),
                                                   HasSubstr(std::string(name) + ": try 1 failed"),
                                                   HasSubstr("cannot tell a repeat"))))
                    << Lines();
            }
        }
    } else {
        // A connection the server or the road ended costs no try: the post
        // goes at once on a new one.
        EXPECT_THAT(FLines, Not(Contains(HasSubstr("Retry")))) << Lines();
        for (const auto& [name, posts] : unsure)
            EXPECT_EQ(posts, 3u) << name << "\n" << Lines();
    }
    if (GetParam().Server == TServer::Http2 && fault == TFault::None) {
        // One connection for the seven destinations here (one server), kept
        // across the posts.
        EXPECT_EQ(FProxy->Accepted(), connections);
        EXPECT_EQ(connections, 1);
    }
}

const TRoadCase RoadCases[] = {
    {"Http2Kept", TServer::Http2, TFault::None},
    {"Http2ClosedWhileIdle", TServer::Http2, TFault::ClosedWhileIdle},
    {"Http2ResetWhileIdle", TServer::Http2, TFault::ResetWhileIdle},
    {"Http2GoawayWhileIdle", TServer::Http2ShortIdle, TFault::IdleTimeout},
    {"Http2AnswerLost", TServer::Http2, TFault::AnswerLost},
    {"Http2Tls12Only", TServer::Http2Tls12, TFault::None},
    {"Http11Kept", TServer::Http11, TFault::None},
    {"Http11ClosedWhileIdle", TServer::Http11, TFault::ClosedWhileIdle},
    {"Http11ResetWhileIdle", TServer::Http11, TFault::ResetWhileIdle},
    {"Http11AnswerLost", TServer::Http11, TFault::AnswerLost},
    {"Http11ClosingEachConnection", TServer::Http11Closing, TFault::None},
    {"Http2WarmedThenGoaway", TServer::Http2ShortIdle, TFault::WarmedThenIdleTimeout},
    {"Http11WarmedThenClosedIdle", TServer::Http11ShortIdle, TFault::WarmedThenIdleTimeout},
    {"Http11ClosedIdleBetweenPosts", TServer::Http11ShortIdle, TFault::IdleTimeout},
};

INSTANTIATE_TEST_SUITE_P(Road, RoadDispatch, ::testing::ValuesIn(RoadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace tobrel::test
