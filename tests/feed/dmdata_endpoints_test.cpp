#include <gtest/gtest.h>

#include "feed/dmdata_endpoints.h"

using namespace tobrel;

TEST(DmdataEndpoints, TheTicketsUrlOnAnotherHost) {
    const std::string ticket = "wss://ws003.api.dmdata.jp/v2/websocket?ticket=Tik.a-b_c";
    const struct {
        std::string Url;
        std::string Endpoint;
        std::optional<std::string> Expected;
    } cases[] = {
        {ticket, DmdataTokyoEndpoint, "wss://ws-tokyo.api.dmdata.jp/v2/websocket?ticket=Tik.a-b_c"},
        {ticket, "WS-Osaka.api.dmdata.jp",
         "wss://ws-osaka.api.dmdata.jp/v2/websocket?ticket=Tik.a-b_c"},
        {ticket, "127.0.0.1:9001", "wss://127.0.0.1:9001/v2/websocket?ticket=Tik.a-b_c"},
        {ticket, "[::1]:9001", "wss://[::1]:9001/v2/websocket?ticket=Tik.a-b_c"},
        // The ticket's own port goes with its host.
        {"ws://127.0.0.1:5555/v2/websocket?ticket=T", "localhost",
         "ws://localhost/v2/websocket?ticket=T"},
        {"WSS://host?ticket=T", "other", "wss://other?ticket=T"},
        // Not a WebSocket URL, or no host to replace.
        {"https://api.dmdata.jp/v2/socket", DmdataTokyoEndpoint, std::nullopt},
        {"wss:///v2/websocket?ticket=T", DmdataTokyoEndpoint, std::nullopt},
        {"ws003.api.dmdata.jp/v2/websocket", DmdataTokyoEndpoint, std::nullopt},
        // Not an endpoint: nothing may be smuggled into the URL.
        {ticket, "", std::nullopt},
        {ticket, "evil.example/path", std::nullopt},
        {ticket, "user@ws-tokyo.api.dmdata.jp", std::nullopt},
        {ticket, "ws-tokyo.api.dmdata.jp?x=1", std::nullopt},
        {ticket, "wss://ws-tokyo.api.dmdata.jp", std::nullopt},
        {ticket, "host:", std::nullopt},
        {ticket, "host:0", std::nullopt},
        {ticket, "host:65536", std::nullopt},
        {ticket, "host:80:81", std::nullopt},
        {ticket, "host name", std::nullopt},
        {ticket, "-host", std::nullopt},
        {ticket, "a..b", std::nullopt},
        {ticket, "[::1", std::nullopt},
        {ticket, "[::1]x", std::nullopt},
        {ticket, "[fe80::1%eth0]", std::nullopt},
        {ticket, std::string(254, 'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url + " + " + c.Endpoint);
        EXPECT_EQ(EndpointUrl(c.Url, c.Endpoint), c.Expected);
        std::string reason;
        if (c.Expected) {
            EXPECT_TRUE(IsDmdataEndpoint(c.Endpoint, reason)) << reason;
        }
    }
    std::string reason;
    EXPECT_FALSE(IsDmdataEndpoint("host:99999", reason));
    EXPECT_NE(reason.find("port"), std::string::npos) << reason;
}

// Refused for the contract's limit, an endpoint is given up, said once, as
// long as another keeps a socket; the last is never given up.
TEST(DmdataEndpoints, TheConnectionLimitKeepsOneSocketAndNeverLoops) {
    for (int code : {409, 4409})
        EXPECT_TRUE(IsConnectionLimit(code));
    for (int code : {0, 200, 401, 403, 429, 4404, 4503, 4808})
        EXPECT_FALSE(IsConnectionLimit(code));

    TDmdataSockets sockets({DmdataTokyoEndpoint, DmdataOsakaEndpoint, "WS-TOKYO.api.dmdata.jp"});
    ASSERT_EQ(sockets.Kept(), (std::vector<std::string>{DmdataTokyoEndpoint, DmdataOsakaEndpoint}));
    EXPECT_TRUE(sockets.Notice().empty());

    EXPECT_FALSE(sockets.Refused(DmdataOsakaEndpoint, 4503).GiveUp); // a restart, not the limit
    EXPECT_FALSE(sockets.Refused("elsewhere", 4409).GiveUp);

    const auto first = sockets.Refused(DmdataOsakaEndpoint, 4409);
    EXPECT_TRUE(first.GiveUp);
    EXPECT_NE(first.Line.find("4409"), std::string::npos) << first.Line;
    EXPECT_NE(first.Line.find("keeping ws-tokyo.api.dmdata.jp"), std::string::npos) << first.Line;
    EXPECT_EQ(sockets.Kept(), std::vector<std::string>{DmdataTokyoEndpoint});
    EXPECT_NE(sockets.Notice().find("1 本（ws-tokyo.api.dmdata.jp）"), std::string::npos);

    for (int round = 0; round < 3; ++round) {
        // The one kept socket, refused (a connection of a moment ago still
        // counts), is tried again with the back-off; nothing more is said.
        for (const char* endpoint : {DmdataTokyoEndpoint, DmdataOsakaEndpoint}) {
            const auto again = sockets.Refused(endpoint, 409);
            EXPECT_FALSE(again.GiveUp);
            EXPECT_TRUE(again.Line.empty());
        }
    }
    EXPECT_EQ(sockets.Kept(), std::vector<std::string>{DmdataTokyoEndpoint});
}
