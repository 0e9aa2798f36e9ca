/*
 * Tests ReadServerName, which turns what was typed in the server box into the stored host or a
 * refusal with a reason. Also tests IsHostWithPort, the check that a stored host must pass.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "settings/server_name.h"

namespace tobrel {
namespace {

TEST(ServerName, TheServerBoxTakesHostPortAndHttpsForms) {
    const std::vector<std::pair<std::string, std::string>> taken = {
        {"misskey.example", "misskey.example"},
        {" misskey.example:8443 ", "misskey.example:8443"},
        {"https://misskey.example", "misskey.example"},
        {"HTTPS://misskey.example/", "misskey.example"},
        {"https://127.0.0.1:8443/", "127.0.0.1:8443"},
        {"misskey.example/", "misskey.example"},
        {"", ""},
    };
    for (const auto& [typed, stored] : taken) {
        const TServerName server = ReadServerName(typed);
        EXPECT_TRUE(server.Ok) << typed << ": " << server.Reason;
        EXPECT_EQ(server.Host, stored) << typed;
    }
    // Reasons are matched as fragments of the message. Refused inputs are any scheme but https,
    // any path, query or second slash, a port of 0 or not a number, an empty host, '@' and spaces.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"http://misskey.example", "https:// のほか"},
        {"wss://misskey.example", "https:// のほか"},
        {"https://misskey.example/api", "パスは付けられません"},
        {"misskey.example//", "パスは付けられません"},
        {"https://misskey.example?x=1", "パスは付けられません"},
        {"misskey.example:0", "ポートは"},
        {"misskey.example:https", "ポートは"},
        {"https://", "サーバー名がありません"},
        {"user@misskey.example", "使えない文字"},
        {"misskey example", "使えない文字"},
    };
    for (const auto& [typed, reason] : refused) {
        const TServerName server = ReadServerName(typed);
        EXPECT_FALSE(server.Ok) << typed;
        EXPECT_NE(server.Reason.find(reason), std::string::npos) << typed << ": " << server.Reason;
    }
}

TEST(ServerName, HostsWithPorts) {
    for (const char* good : {"misskey.io", "127.0.0.1:8443", "a-b.example:1", "x:65535"})
        EXPECT_TRUE(IsHostWithPort(good)) << good;
    // Unlike ReadServerName, this check fails an empty string. It allows no scheme, slash or
    // trailing colon, and ports run 1 to 65535.
    for (const char* bad : {"", ":443", "a b", "a/b", "user@host", "host:", "host:0", "host:65536",
                            "host:12a", "https://host"})
        EXPECT_FALSE(IsHostWithPort(bad)) << bad;
}

} // namespace
} // namespace tobrel
