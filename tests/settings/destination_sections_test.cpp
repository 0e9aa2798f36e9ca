/*
 * Checks how ReadDestinationSections and WriteDestinationSections move the three destination
 * accounts between a TIniFile and a TDestinationAccounts, and how hosts and visibilities are
 * vetted on the way in. The file tests each work in a fresh TProgramFolder. Each one either writes
 * raw ini bytes or fills the accounts. It then inspects the accounts, the file bytes, or the error
 * log the folder collects. ReadServerName and IsHostWithPort are also tested on their own, for the
 * host forms they accept and those they refuse with a reason.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_files.h"
#include "common/scrambling.h"
#include "settings/destination_sections.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"
#include "settings_test_support.h"

namespace tobrel {
namespace {

// With none of the sections in the file, every field keeps its default; Mastodon is the one
// destination with no default host.
TEST(DestinationSections, DefaultsWithoutTheSections) {
    test::TProgramFolder folder;
    TIniFile ini(folder.File("Tobrel.ini"));
    TDestinationAccounts accounts;
    ReadDestinationSections(&ini, accounts);
    EXPECT_FALSE(accounts.Misskey.Enabled);
    EXPECT_EQ(accounts.Misskey.Host, "misskey.io");
    EXPECT_EQ(accounts.Misskey.Visibility, "public");
    EXPECT_FALSE(accounts.Misskey.LocalOnly);
    EXPECT_FALSE(accounts.Mastodon.Enabled);
    EXPECT_EQ(accounts.Mastodon.Host, "");
    EXPECT_EQ(accounts.Mastodon.Visibility, "public");
    EXPECT_FALSE(accounts.Bluesky.Enabled);
    EXPECT_EQ(accounts.Bluesky.Host, "bsky.social");
    EXPECT_EQ(accounts.Bluesky.Handle, "");
    EXPECT_EQ(accounts.Bluesky.AppPassword, "");
}

TEST(DestinationSections, WrittenAndReadBackWithSecretsScrambled) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    TDestinationAccounts accounts;
    // The aggregate order is enabled, host, token, visibility, and for this destination a final
    // local-only flag; the Bluesky one takes handle and app password in the token's place.
    accounts.Misskey = {true, "misskey.example:8443", "mk-Token-123", "followers", true};
    accounts.Mastodon = {true, "mstdn.example", "md-Token-456", "unlisted"};
    accounts.Bluesky = {true, "pds.example", "eq.bsky.social", "abcd-efgh-ijkl-mnop"};
    {
        // The inner scope ends the writer before the same path is opened again for reading.
        TIniFile ini(path);
        WriteDestinationSections(&ini, accounts);
        ini.UpdateFile();
    }
    const std::string bytes = test::ReadWholeFile(path);
    // No secret may appear in plain text anywhere in the written bytes.
    for (const char* secret : {"mk-Token-123", "md-Token-456", "abcd-efgh-ijkl-mnop"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    // The token is stored as Encrypt of its plain value, so the test can rebuild the exact line.
    EXPECT_NE(bytes.find("Token=" + Encrypt("mk-Token-123") + "\r\n"), std::string::npos);
    // Bluesky's keys come out in the order Enabled, Host, Handle, each ending in CRLF.
    EXPECT_NE(bytes.find("[Bluesky]\r\nEnabled=1\r\nHost=pds.example\r\nHandle=eq.bsky.social\r\n"),
              std::string::npos);

    TIniFile ini(path);
    TDestinationAccounts read;
    ReadDestinationSections(&ini, read);
    EXPECT_EQ(read.Misskey.Host, "misskey.example:8443");
    EXPECT_EQ(read.Misskey.Token, "mk-Token-123");
    EXPECT_EQ(read.Misskey.Visibility, "followers");
    EXPECT_TRUE(read.Misskey.LocalOnly);
    EXPECT_TRUE(read.Mastodon.Enabled);
    EXPECT_EQ(read.Mastodon.Token, "md-Token-456");
    EXPECT_EQ(read.Mastodon.Visibility, "unlisted");
    EXPECT_EQ(read.Bluesky.Handle, "eq.bsky.social");
    EXPECT_EQ(read.Bluesky.AppPassword, "abcd-efgh-ijkl-mnop");
}

TEST(DestinationSections, ABadHostSwitchesItsDestinationOff) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // Misskey's host carries a path and a query, Mastodon's port is above 65535, and Bluesky's
    // host is empty.
    test::WriteWholeFile(path, "[Misskey]\r\nEnabled=1\r\nHost=evil.example/path?\r\n"
                               "Token=" + Encrypt("kept-secret") + "\r\n"
                               "[Mastodon]\r\nHost=mstdn.example:99999\r\n"
                               "[Bluesky]\r\nHost=\r\n");
    TIniFile ini(path);
    TDestinationAccounts accounts;
    ReadDestinationSections(&ini, accounts);
    // Never the default host while the token is set.
    EXPECT_EQ(accounts.Misskey.Host, "");
    EXPECT_FALSE(accounts.Misskey.Enabled);
    // Refusing the host leaves the token as read, decrypted.
    EXPECT_EQ(accounts.Misskey.Token, "kept-secret");
    EXPECT_EQ(accounts.Mastodon.Host, "");
    EXPECT_EQ(accounts.Bluesky.Host, ""); // emptied by the user: the destination cannot post
    const std::string log = folder.ErrorLog();
    EXPECT_NE(log.find("[Misskey] Host=evil.example/path? is not host, host:port or "
                       "https://host[:port]/; Misskey is switched off"),
              std::string::npos);
    // Mastodon's refusal is logged too, starting with its section and the bad value.
    EXPECT_NE(log.find("[Mastodon] Host=mstdn.example:99999"), std::string::npos);
    // The log names the bad host but never the decrypted token.
    EXPECT_EQ(log.find("kept-secret"), std::string::npos);
}

TEST(DestinationSections, EachDestinationTakesOnlyItsOwnVisibilities) {
    // Stored is the raw Visibility value, Read is what the account ends up holding, and Logged
    // tells whether a refusal line must appear.
    const struct TCase {
        const char* Section;
        const char* Stored;
        const char* Read; // what the account holds
        bool Logged;
    } cases[] = {
        {"Misskey", "public", "public", false},
        {"Misskey", "home", "home", false},
        {"Misskey", "followers", "followers", false},
        {"Misskey", "unlisted", "public", true}, // Mastodon's word
        {"Misskey", "specified", "public", true},
        {"Misskey", "Home", "public", true},
        {"Mastodon", "public", "public", false},
        {"Mastodon", "unlisted", "unlisted", false},
        {"Mastodon", "private", "private", false},
        {"Mastodon", "home", "public", true}, // Misskey's word
        {"Mastodon", "direct", "public", true},
        {"Mastodon", "", "public", true},
    };
    for (const TCase& c : cases) {
        // A fresh folder per case keeps each error log to that one case's lines.
        test::TProgramFolder folder;
        const std::string path = folder.File("Tobrel.ini");
        // Only Visibility is written, so every other key of the section keeps its default.
        test::WriteWholeFile(path, std::string("[") + c.Section + "]\r\nVisibility=" + c.Stored + "\r\n");
        TIniFile ini(path);
        TDestinationAccounts accounts;
        ReadDestinationSections(&ini, accounts);
        const std::string read = std::string(c.Section) == "Misskey" ? accounts.Misskey.Visibility
                                                                    : accounts.Mastodon.Visibility;
        EXPECT_EQ(read, c.Read) << c.Section << " " << c.Stored;
        const std::string log = folder.ErrorLog();
        const std::string line = std::string("[") + c.Section + "] Visibility=" + c.Stored +
                                 " is not one of ";
        // A refused word falls back to public. A word valid for one destination can be refused by
        // the other, and case counts, so Home is refused. An empty value is refused too.
        EXPECT_EQ(log.find(line) != std::string::npos, c.Logged) << log;
        // One line, not one per read.
        EXPECT_EQ(log.find(line) == log.rfind(line), true) << log;
    }
}

TEST(DestinationSections, TheServerBoxTakesHostPortAndHttpsForms) {
    // Surrounding spaces are trimmed. An https scheme in any letter case and one trailing slash
    // are dropped, and a port is kept. An empty box is taken and stays empty.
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
        // The reason goes into the message, so an unexpected refusal explains itself.
        EXPECT_TRUE(server.Ok) << typed << ": " << server.Reason;
        EXPECT_EQ(server.Host, stored) << typed;
    }
    // Each refused input is paired with a fragment its Reason must contain. The refusals cover a
    // scheme other than https, any path, double slash or query, a zero or non-numeric port, a
    // scheme with no host, and characters such as @ or a space.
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

TEST(DestinationSections, AHostInTheFileIsReadInAnyFormTheBoxTakes) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // The file's hosts use the https form and the trailing-slash form that the box also takes.
    test::WriteWholeFile(path, "[Misskey]\r\nEnabled=1\r\nHost=https://misskey.example/\r\n"
                               "[Bluesky]\r\nEnabled=1\r\nHost=pds.example/\r\n");
    TIniFile ini(path);
    TDestinationAccounts accounts;
    ReadDestinationSections(&ini, accounts);
    // Both hosts are normalised the way ReadServerName does it, with no error line, and the
    // destinations stay enabled.
    EXPECT_EQ(accounts.Misskey.Host, "misskey.example");
    EXPECT_TRUE(accounts.Misskey.Enabled);
    EXPECT_EQ(accounts.Bluesky.Host, "pds.example");
    EXPECT_EQ(folder.ErrorLog(), "");
}

TEST(DestinationSections, HostsWithPorts) {
    // IsHostWithPort is stricter than ReadServerName. It takes no scheme or slash and no empty
    // host. A port, when present, must be all digits from 1 to 65535.
    for (const char* good : {"misskey.io", "127.0.0.1:8443", "a-b.example:1", "x:65535"})
        EXPECT_TRUE(IsHostWithPort(good)) << good;
    for (const char* bad : {"", ":443", "a b", "a/b", "user@host", "host:", "host:0", "host:65536",
                            "host:12a", "https://host"})
        EXPECT_FALSE(IsHostWithPort(bad)) << bad;
}

} // namespace
} // namespace tobrel
