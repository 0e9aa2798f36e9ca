// What a failure of the road or the server means for a post: a request that
// never reached the server (nothing listens, the name does not resolve, the
// TLS handshake never ends) posted nothing and is tried again on every
// destination; one that reached it and got no answer (the connection reset
// after the body went out, silence after the request) may have posted, so
// Discord and Telegram, which can neither look for a post nor tell a
// repeat, give it up for a person to check and never send it twice.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel_fixture.h"
#include "faulty_server.h"
#include "free_port.h"
#include "posting/bulletin_dispatcher.h"
#include "posting_records.h"
#include "record_reading.h"

namespace tobrel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class TransportFailure : public TChannelTest {
protected:
    // Short waits, so that a stalled handshake or a silent server ends soon.
    TDestinationLink ShortLink() const { return {FService.CAFile(), 1000ms, 1000ms}; }
};

TEST_F(TransportFailure, OnlyARequestThatReachedTheServerMayHavePosted) {
    enum class TWhere { ClosedPort, UnknownHost, FaultyServer };
    struct TCase {
        const char* Name;
        TWhere Where;
        TServerFault Fault;
        bool MayHavePosted;
    };
    const TCase cases[] = {
        {"closed port", TWhere::ClosedPort, {}, false},
        {"unknown host", TWhere::UnknownHost, {}, false},
        {"stalled TLS handshake", TWhere::FaultyServer, TServerFault::StalledHandshake, false},
        {"reset after the body was sent", TWhere::FaultyServer, TServerFault::ResetAfterRequest,
         true},
        {"silence after the request", TWhere::FaultyServer, TServerFault::SilentAfterRequest, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        std::unique_ptr<TFaultyServer> server;
        std::string host;
        switch (test.Where) {
        case TWhere::ClosedPort:
            host = "127.0.0.1:" + std::to_string(FreePort());
            break;
        case TWhere::UnknownHost:
            host = "tobrel-test.invalid";
            break;
        case TWhere::FaultyServer:
            server = std::make_unique<TFaultyServer>(test.Fault, FService.Options().CertFile,
                                                     FService.Options().KeyFile);
            host = server->Host();
            break;
        }
        TProgramFolder logs; // the error log
        TTelegramDestination telegram(
            {true, host, FTelegramStandIn.Token(), FTelegramStandIn.ChatName()}, Collect(),
            ShortLink());
        TDiscordDestination discord({true, FDiscordStandIn.WebhookUrl(host), false}, Collect(),
                                    ShortLink());
        TPostingSettings settings;
        TPostingPolicy policy(settings);
        TBulletinDispatcher dispatcher(policy);
        // The pause before a retry is skipped by moving the steady clock on.
        std::chrono::milliseconds skipped{0};
        dispatcher.SetClocks([&skipped] { return TBootClock::now() + skipped; },
                             [] { return std::int64_t{1397380572}; });
        FLines.clear();
        dispatcher.SetReport([this](const std::string& text1, const std::string& text2) {
            FLines.push_back(text1 + ": " + text2);
        });
        dispatcher.AddDestination(&telegram);
        dispatcher.AddDestination(&discord);

        dispatcher.PostBulletin({"第1報", "", RecordOf(TEew{}.Line())});
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (dispatcher.Busy() && std::chrono::steady_clock::now() < end) {
            dispatcher.Pump();
            const auto next = dispatcher.NextPumpIn();
            if (next && *next > dispatcher.TransferPace)
                skipped += *next;
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_FALSE(dispatcher.Busy()) << Lines();

        const std::string log = logs.ErrorLog();
        for (const std::string name : {"Telegram", "Discord"}) {
            SCOPED_TRACE(name);
            const std::string perhaps =
                name + ": may have been posted: check before posting it by hand: 第1報";
            if (test.MayHavePosted) {
                EXPECT_THAT(FLines, Contains(AllOf(HasSubstr("Give up: "),
                                                   HasSubstr(name + ": try 1 failed ("),
                                                   HasSubstr("cannot tell a repeat"))))
                    << Lines();
                EXPECT_THAT(FLines, Not(Contains(HasSubstr(name + ": try 2")))) << Lines();
                EXPECT_THAT(log, HasSubstr(perhaps));
            } else {
                EXPECT_THAT(FLines, Contains(AllOf(HasSubstr("Retry: "),
                                                   HasSubstr(name + ": try 1 failed ("),
                                                   HasSubstr("; try 2 in 2 s"))))
                    << Lines();
                EXPECT_THAT(FLines, Contains(AllOf(HasSubstr("Give up: "),
                                                   HasSubstr(name + ": try 3 failed ("))))
                    << Lines();
                EXPECT_THAT(log, HasSubstr(name + ": not posted: 第1報"));
                EXPECT_THAT(log, Not(HasSubstr(perhaps)));
            }
        }
        // Whatever reached the server reached it once from each destination.
        if (server) {
            EXPECT_EQ(server->Requests(), test.MayHavePosted ? 2 : 0);
        }
    }
    EXPECT_TRUE(FTelegramStandIn.Messages().empty());
    EXPECT_TRUE(FDiscordStandIn.Messages().empty());
}

} // namespace
} // namespace tobrel::test
