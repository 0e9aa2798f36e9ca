/*
 * Checks how destination accounts are read from and written to the [service] and [service.N]
 * sections of Tobrel.ini, through ReadAccountSections and WriteAccountSections on a TIniFile.
 * Reading fills a TDestinationAccounts with one account per service in the service table's order,
 * each followed by its numbered ones. A value that does not fit a service switches that account
 * off with one line in the error log, and it is kept for the settings page rather than replaced by
 * a default. Writing scrambles secrets with Encrypt, leaves sections that are no account alone,
 * and writes an older file back byte for byte. Each test runs in a fresh TProgramFolder and reads
 * its error log.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_files.h"
#include "common/scrambling.h"
#include "rules/rule_keys.h"
#include "services/services.h"
#include "settings/account_sections.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

// Reads only the account sections of the file at path; a file that does not exist yet gives the
// defaults, as the first test shows.
TDestinationAccounts ReadFile(const std::string& path) {
    TIniFile ini(path);
    TDestinationAccounts accounts;
    ReadAccountSections(&ini, accounts);
    return accounts;
}

// Throws instead of returning null, so a missing account fails the test at once with its name
// rather than by dereferencing null.
const TAccount& Account(const TDestinationAccounts& accounts, const std::string& name) {
    const TAccount* account = accounts.Find(name);
    if (account == nullptr)
        throw std::runtime_error("no account " + name);
    return *account;
}

TEST(AccountSections, DefaultsWithoutTheSections) {
    test::TProgramFolder folder;
    const TDestinationAccounts accounts = ReadFile(folder.File("Tobrel.ini"));
    // Six services, one account each, and none switched on.
    ASSERT_EQ(accounts.Accounts.size(), 6u);
    const TAccount& misskey = Account(accounts, "Misskey");
    EXPECT_FALSE(misskey.Enabled);
    // Services with a usual server get it as the default Host, while Mastodon and Discord get
    // none.
    EXPECT_EQ(misskey.Host, "misskey.io");
    EXPECT_EQ(misskey.Value("Visibility"), "public");
    EXPECT_FALSE(misskey.Switch("LocalOnly"));
    // The default rules narrow nothing, so the account would take every bulletin.
    EXPECT_FALSE(misskey.Rules.Narrows());
    const TAccount& mastodon = Account(accounts, "Mastodon");
    EXPECT_FALSE(mastodon.Enabled);
    EXPECT_EQ(mastodon.Host, "");
    EXPECT_EQ(mastodon.Value("Visibility"), "public");
    const TAccount& bluesky = Account(accounts, "Bluesky");
    EXPECT_FALSE(bluesky.Enabled);
    EXPECT_EQ(bluesky.Host, "bsky.social");
    EXPECT_EQ(bluesky.Value("Handle"), "");
    EXPECT_EQ(bluesky.Value("AppPassword"), "");
    const TAccount& discord = Account(accounts, "Discord");
    EXPECT_EQ(discord.Host, "");
    EXPECT_EQ(discord.Value("WebhookUrl"), "");
    EXPECT_FALSE(discord.Switch("Forum"));
    EXPECT_EQ(Account(accounts, "Telegram").Host, "api.telegram.org");
    EXPECT_EQ(Account(accounts, "Webhook").Value("Url"), "");
    for (const TAccount& account : accounts.Accounts)
        EXPECT_FALSE(account.Enabled) << account.Name();
    // The read of a file-less folder equals Defaults() member for member.
    EXPECT_EQ(accounts, TDestinationAccounts::Defaults());
}

TEST(AccountSections, WrittenAndReadBackWithSecretsScrambled) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    TDestinationAccounts accounts = TDestinationAccounts::Defaults();
    TAccount& misskey = *accounts.Find("Misskey");
    misskey.Enabled = true;
    // A host with a port is kept as written.
    misskey.Host = "misskey.example:8443";
    misskey.Values = {{"Token", "mk-Token-123"}, {"Visibility", "followers"}, {"LocalOnly", "1"}};
    TAccount& mastodon = *accounts.Find("Mastodon");
    mastodon.Enabled = true;
    mastodon.Host = "mstdn.example";
    mastodon.Values = {{"Token", "md-Token-456"}, {"Visibility", "unlisted"}};
    TAccount& bluesky = *accounts.Find("Bluesky");
    bluesky.Enabled = true;
    bluesky.Host = "pds.example";
    bluesky.Values = {{"Handle", "eq.bsky.social"}, {"AppPassword", "abcd-efgh-ijkl-mnop"}};
    // Add makes a second Misskey account, Misskey.2, with rules of its own.
    TAccount& second = accounts.Add("Misskey");
    second.Enabled = true;
    second.Host = "kanagawa.example";
    second.Values["Token"] = "mk-Token-789";
    second.Rules.Prefectures = {"神奈川県"};
    second.Rules.MinIntensity = 4;
    const std::string discordUrl = "https://discord.example/api/webhooks/123/dc-Token-abc";
    // Discord's first account stays in its default state, so this added one is Discord.2 and
    // carries the rules.
    TAccount& discord = accounts.Add("Discord");
    discord.Enabled = true;
    discord.Values = {{"WebhookUrl", discordUrl}, {"Forum", "1"}};
    discord.Rules.MinIntensity = 5;
    TAccount& telegram = *accounts.Find("Telegram");
    telegram.Enabled = true;
    telegram.Host = "127.0.0.1:8443";
    telegram.Values = {{"Token", "123456:tg-Token-def"}, {"ChatId", "@tobrel_quakes"}};
    TAccount& webhook = *accounts.Find("Webhook");
    webhook.Enabled = true;
    webhook.Values = {{"Url", "https://home.example/hooks/quakes"}, {"Secret", "wh-Secret-ghi"}};
    {
        TIniFile ini(path);
        WriteAccountSections(&ini, accounts);
        // The block closes the TIniFile before the bytes are read back from disk.
        ini.UpdateFile();
    }
    const std::string bytes = test::ReadWholeFile(path);
    // No secret may appear unscrambled anywhere in the file.
    for (const char* secret : {"mk-Token-123", "md-Token-456", "abcd-efgh-ijkl-mnop", "mk-Token-789",
                               "dc-Token-abc", "tg-Token-def", "wh-Secret-ghi"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    // The webhook's address is its secret, the whole of it; the others' are not.
    EXPECT_NE(bytes.find("[Discord.2]\r\nEnabled=1\r\nWebhookUrl=" + Encrypt(discordUrl) +
                         "\r\nForum=1\r\nMinIntensity="),
              std::string::npos);
    // Telegram's host stays plain and its token follows scrambled; the chat id is written as is.
    EXPECT_NE(bytes.find("[Telegram]\r\nEnabled=1\r\nHost=127.0.0.1:8443\r\nToken="),
              std::string::npos);
    EXPECT_NE(bytes.find("ChatId=@tobrel_quakes\r\n"), std::string::npos);
    // The webhook's Url is plain text, and only its Secret is scrambled.
    EXPECT_NE(bytes.find("[Webhook]\r\nEnabled=1\r\nUrl=https://home.example/hooks/quakes\r\n"),
              std::string::npos);
    // Encrypt gives the same text for the same secret each time, or this search could not match
    // what was written.
    EXPECT_NE(bytes.find("Token=" + Encrypt("mk-Token-123") + "\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[Bluesky]\r\nEnabled=1\r\nHost=pds.example\r\nHandle=eq.bsky.social\r\n"),
              std::string::npos);
    // Reading the file back gives every account as set, secrets unscrambled and rules included.
    EXPECT_EQ(ReadFile(path), accounts);
    // Neither the write nor the read puts anything in the error log.
    EXPECT_EQ(folder.ErrorLog(), "");
}

// What an account of each service has is the service table's: a file of
// any earlier version reads and writes back byte for byte, followed by the
// sections of the services it did not know yet, switched off.
TEST(AccountSections, AFileFromBeforeWritesBackAsItWas) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // An older file with only the first three services, plus a section of another part of the
    // program.
    const std::string before =
        "[MainForm]\r\nLeft=200\r\n\r\n"
        "[Misskey]\r\nEnabled=1\r\nHost=misskey.example\r\nToken=" + Encrypt("t1") +
        "\r\nVisibility=home\r\nLocalOnly=1\r\n\r\n"
        "[Mastodon]\r\nEnabled=0\r\nHost=\r\nToken=\r\nVisibility=public\r\n\r\n"
        "[Bluesky]\r\nEnabled=1\r\nHost=bsky.social\r\nHandle=me.bsky.social\r\nAppPassword=" +
        Encrypt("pw") + "\r\n\r\n";
    test::WriteWholeFile(path, before);
    TIniFile ini(path);
    TDestinationAccounts accounts;
    ReadAccountSections(&ini, accounts);
    WriteAccountSections(&ini, accounts);
    // Known sections come back unchanged. The three newer services are added switched off, with
    // their keys empty except Telegram's default host.
    EXPECT_EQ(ini.ToBytes(), before +
                                 "[Discord]\r\nEnabled=0\r\nWebhookUrl=\r\nForum=0\r\n\r\n"
                                 "[Telegram]\r\nEnabled=0\r\nHost=api.telegram.org\r\nToken=\r\n"
                                 "ChatId=\r\n\r\n"
                                 "[Webhook]\r\nEnabled=0\r\nUrl=\r\nSecret=\r\n\r\n");
    const std::string now = ini.ToBytes();
    test::WriteWholeFile(path, now);
    TIniFile current(path);
    ReadAccountSections(&current, accounts);
    WriteAccountSections(&current, accounts);
    // A second round on the file just written changes nothing, so the TIniFile is not marked
    // modified.
    EXPECT_FALSE(current.Modified());
    EXPECT_EQ(current.ToBytes(), now);
}

TEST(AccountSections, FurtherAccountsInNumberedSections) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // UTF-8 with its byte-order mark (a file without one reads as CP932).
    test::WriteWholeFile(path, "\xEF\xBB\xBF[Mastodon.3]\r\nEnabled=1\r\nHost=m3.example\r\n"
                               "[misskey.2]\r\nEnabled=1\r\nHost=m2.example\r\nAreas=神奈川県,350\r\n"
                               "Kinds=quake,tsunami\r\nDailyLimit=5\r\n"
                               "[Misskey.x]\r\nEnabled=1\r\n"
                               "[Misskey.1]\r\nEnabled=1\r\n"
                               "[Misskey.02]\r\nEnabled=1\r\n"
                               "[Twitter.2]\r\nEnabled=1\r\n"
                               "[Webhook.2]\r\nEnabled=1\r\n"
                               "[discord.4]\r\nEnabled=1\r\nForum=1\r\n");
    // Sections are matched without regard to case: [misskey.2] and [discord.4] are read under the
    // service's own spelling.
    const TDestinationAccounts accounts = ReadFile(path);
    std::vector<std::string> names;
    for (const TAccount& account : accounts.Accounts)
        names.push_back(account.Name());
    // Accounts are ordered by service as in the table, then by number. Each service's first
    // account is there even when the file lacks its section.
    EXPECT_EQ(names, (std::vector<std::string>{"Misskey", "Misskey.2", "Mastodon", "Mastodon.3",
                                               "Bluesky", "Discord", "Discord.4", "Telegram",
                                               "Webhook", "Webhook.2"}));
    EXPECT_TRUE(Account(accounts, "Discord.4").Switch("Forum"));
    const TAccount& second = Account(accounts, "Misskey.2");
    EXPECT_TRUE(second.Enabled);
    EXPECT_EQ(second.Host, "m2.example");
    // A key missing from the section takes the service's default.
    EXPECT_EQ(second.Value("Visibility"), "public");
    EXPECT_EQ(second.Rules.Prefectures, std::vector<std::string>{"神奈川県"});
    // Areas splits into prefecture names and 3-digit area codes.
    EXPECT_EQ(second.Rules.AreaCodes, std::vector<int>{350});
    EXPECT_EQ(second.Rules.DailyLimit, 5);
    // The first Misskey account, absent from the file, stays off.
    EXPECT_FALSE(Account(accounts, "Misskey").Enabled);
    const std::string log = folder.ErrorLog();
    // A suffix that is not a number, the number 1, or a number with a leading zero names no
    // account, and each gets exactly one log line.
    for (const char* section : {"[Misskey.x]", "[Misskey.1]", "[Misskey.02]"}) {
        const std::string line = std::string(section) + " is no account";
        EXPECT_NE(log.find(line), std::string::npos) << section << "\n" << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << "one line";
    }
    // A section of a service the table does not know is neither read nor logged.
    EXPECT_EQ(log.find("Twitter"), std::string::npos) << "another program's section is left alone";
}

TEST(AccountSections, AnAccountTakenAwayLeavesNoSection) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    test::WriteWholeFile(path, "[Misskey.2]\r\nEnabled=1\r\n[Misskey.3]\r\nEnabled=1\r\n"
                               "[Misskey.y]\r\nEnabled=1\r\n");
    TIniFile ini(path);
    TDestinationAccounts accounts;
    ReadAccountSections(&ini, accounts);
    // A numbered account can be removed, but the first account of a service cannot.
    ASSERT_TRUE(accounts.Remove("Misskey.2"));
    EXPECT_FALSE(accounts.Remove("Misskey")) << "the first account of a service stays";
    // Add takes the lowest free number, here the 2 just freed.
    EXPECT_EQ(accounts.Add("Misskey").Name(), "Misskey.2") << "the lowest free number";
    ASSERT_TRUE(accounts.Remove("Misskey.3"));
    // Written back, the new Misskey.2 keeps a section, Misskey.3 loses its own, and Misskey.y is
    // left as it was.
    WriteAccountSections(&ini, accounts);
    EXPECT_TRUE(ini.SectionExists("Misskey.2"));
    EXPECT_FALSE(ini.SectionExists("Misskey.3"));
    EXPECT_TRUE(ini.SectionExists("Misskey.y")) << "what is no account is the user's";
    // The new Misskey.2 has default rules, so no Areas key is written for it.
    EXPECT_FALSE(ini.ValueExists("Misskey.2", "Areas"));
}

// A rule the account cannot take switches the account off, with one line
// naming the account and the key, and is kept as unread: never its default,
// which would widen a regional account to the whole country. The account's
// other keys and the other accounts are read as usual; the file keeps the
// text until the rule is set anew.
TEST(AccountSections, ABadRuleSwitchesItsAccountOff) {
    // Each row gives a rule key, a text the account cannot take, and the part of the error line
    // that says why.
    const struct TCase {
        const char* Key;
        const char* Text;
        const char* Problem; // in the error line
    } cases[] = {
        {"Areas", "神奈川", "\"神奈川\" is not a prefecture or the 3-digit code of an area"},
        {"Areas", "神奈川県,相模湾", "\"相模湾\" is not a prefecture"},
        {"Areas", "999", "\"999\" is not a prefecture"},
        {"Kinds", "quake,volcano", "\"volcano\" is not a kind"},
        {"MinIntensity", "8", "not an intensity"},
        {"MinMagnitude", "6.55", "not a magnitude"},
        {"DailyLimit", "-1", "not a whole number of 0 or more"},
        {"SignificantOnly", "yes", "not 0 or 1"},
        {"ReplyChain", "1.5", "not 0 or 1"},
    };
    for (const TCase& c : cases) {
        const std::string key = std::string(c.Key) + "=" + c.Text;
        SCOPED_TRACE(key);
        test::TProgramFolder folder;
        const std::string path = folder.File("Tobrel.ini");
        // One of the account's other keys, read well.
        const std::string other = std::string(c.Key) == "Kinds" ? "MinMagnitude" : "Kinds";
        // Misskey has a good rule and must stay on and out of the log, while Mastodon.2 carries
        // the bad one.
        test::WriteWholeFile(path, "\xEF\xBB\xBF[Misskey]\r\nEnabled=1\r\nMinIntensity=4\r\n"
                                   "[Mastodon.2]\r\nEnabled=1\r\n" +
                                       other + (other == "Kinds" ? "=quake" : "=6") + "\r\n" +
                                       key + "\r\n");
        TIniFile ini(path);
        TDestinationAccounts accounts;
        ReadAccountSections(&ini, accounts);
        const TAccount& misskey = Account(accounts, "Misskey");
        EXPECT_TRUE(misskey.Enabled);
        EXPECT_TRUE(misskey.Rules.Readable());
        const TAccount& mastodon = Account(accounts, "Mastodon.2");
        EXPECT_FALSE(mastodon.Enabled);
        // Only the bad rule is kept in Unread, with its key and text exactly as written.
        ASSERT_EQ(mastodon.Rules.Unread.size(), 1u);
        EXPECT_EQ(mastodon.Rules.Unread[0].Key, c.Key);
        EXPECT_EQ(mastodon.Rules.Unread[0].Text, c.Text);
        EXPECT_NE(RuleText(mastodon.Rules, other), "") << "the other keys are read";
        const std::string log = folder.ErrorLog();
        const std::string line = "Mastodon.2: [Mastodon.2] " + key + ": ";
        EXPECT_NE(log.find(line + c.Problem), std::string::npos) << log;
        EXPECT_NE(log.find("; Mastodon.2 is switched off"), std::string::npos) << log;
        // One line only for the bad key.
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
        EXPECT_EQ(log.find("Misskey"), std::string::npos) << log;

        // Written back, the file keeps what the user wrote; once the rule
        // is set anew (on the page), the key is written or taken out.
        WriteAccountSections(&ini, accounts);
        // Until the rule is mended, writing keeps the user's text and writes Enabled as off.
        EXPECT_EQ(ini.ReadString("Mastodon.2", c.Key, ""), c.Text);
        EXPECT_FALSE(ini.ReadBool("Mastodon.2", "Enabled", true));
        TDestinationAccounts mended = accounts;
        // ForgetUnread stands for setting the rule anew. With no rule set in its place, the key is
        // taken out of the section.
        ForgetUnread(mended.Find("Mastodon.2")->Rules, c.Key);
        WriteAccountSections(&ini, mended);
        EXPECT_FALSE(ini.ValueExists("Mastodon.2", c.Key));
    }
}

TEST(AccountSections, ABadHostSwitchesItsAccountOff) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // A host with a path and query, a port above 65535, an empty host, and a full https address.
    test::WriteWholeFile(path, "[Misskey]\r\nEnabled=1\r\nHost=evil.example/path?\r\n"
                               "Token=" + Encrypt("kept-secret") + "\r\n"
                               "[Mastodon]\r\nHost=mstdn.example:99999\r\n"
                               "[Bluesky]\r\nHost=\r\n"
                               "[Misskey.2]\r\nEnabled=1\r\nHost=https://m2.example/\r\n");
    const TDestinationAccounts accounts = ReadFile(path);
    // Never the default host while the token is set.
    EXPECT_EQ(Account(accounts, "Misskey").Host, "");
    EXPECT_FALSE(Account(accounts, "Misskey").Enabled);
    // The token survives though the account is off, so the page can mend only the host.
    EXPECT_EQ(Account(accounts, "Misskey").Value("Token"), "kept-secret");
    EXPECT_EQ(Account(accounts, "Mastodon").Host, "");
    EXPECT_EQ(Account(accounts, "Bluesky").Host, ""); // emptied by the user: it cannot post
    EXPECT_EQ(Account(accounts, "Misskey.2").Host, "m2.example");
    EXPECT_TRUE(Account(accounts, "Misskey.2").Enabled);
    const std::string log = folder.ErrorLog();
    EXPECT_NE(log.find("[Misskey] Host=evil.example/path? is not host, host:port or "
                       "https://host[:port]/; Misskey is switched off"),
              std::string::npos);
    EXPECT_NE(log.find("[Mastodon] Host=mstdn.example:99999"), std::string::npos);
    // The log names the bad host but never the token, nor the host that was taken.
    EXPECT_EQ(log.find("kept-secret"), std::string::npos);
    EXPECT_EQ(log.find("m2.example"), std::string::npos);
}

// An address or a token of another form switches its account off with one
// line naming the key; a secret's value (a Discord webhook's address is one)
// never reaches the log, and the value is kept for the page to mend.
TEST(AccountSections, AnAddressOrTokenOfAnotherFormSwitchesItsAccountOff) {
    // Each row gives a section, a key, the value as stored (secrets scrambled by Encrypt) and
    // whether the account stays on.
    const struct TCase {
        const char* Section;
        const char* Key;
        std::string Stored; // as in the file
        bool Taken;
    } cases[] = {
        {"Discord", "WebhookUrl", Encrypt("https://discord.example:8443/api/webhooks/12/dc-Tok_en"), true},
        {"Discord", "WebhookUrl", Encrypt("http://discord.example/api/webhooks/12/dc-Tok_en"), false},
        {"Discord", "WebhookUrl", Encrypt("https://discord.example/channels/12/dc-Tok_en"), false},
        {"Discord.2", "WebhookUrl", Encrypt("discord.example/api/webhooks/12/dc-Tok_en"), false},
        {"Telegram", "Token", Encrypt("123456:dc-Tok_en"), true},
        {"Telegram", "Token", Encrypt("dc-Tok_en"), false},
        {"Telegram", "ChatId", "@tobrel_quakes", true},
        {"Telegram", "ChatId", "-1001234567890", true},
        {"Telegram", "ChatId", "tobrel quakes", false},
        {"Webhook", "Url", "https://home.example/hooks?k=1", true},
        {"Webhook", "Url", "http://home.example/hooks", false},
        {"Webhook", "Secret", Encrypt("a text dc-Tok_en"), true},
        {"Webhook", "Secret", Encrypt("whsec_ZGMtVG9rX2Vu"), true},
        {"Webhook", "Secret", Encrypt("whsec_dc-Tok_en"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + " " + c.Key + "=" + c.Stored);
        test::TProgramFolder folder;
        const std::string path = folder.File("Tobrel.ini");
        test::WriteWholeFile(path, std::string("[") + c.Section + "]\r\nEnabled=1\r\n" + c.Key +
                                       "=" + c.Stored + "\r\n");
        const TDestinationAccounts accounts = ReadFile(path);
        const TAccount& account = Account(accounts, c.Section);
        // A value of the wrong form switches the account off, though the file says Enabled=1.
        EXPECT_EQ(account.Enabled, c.Taken);
        // The value is kept whether it was taken or not.
        EXPECT_FALSE(account.Value(c.Key).empty()) << "kept";
        const std::string log = folder.ErrorLog();
        const std::string line = std::string("[") + c.Section + "] " + c.Key;
        // A line naming section and key appears only when the value is refused, and only once.
        EXPECT_EQ(log.find(line) != std::string::npos, !c.Taken) << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
        if (!c.Taken) {
            EXPECT_NE(log.find(std::string(c.Section) + " is switched off"), std::string::npos) << log;
        }
        // The secret part of a value never reaches the log, whether the value was taken or not.
        EXPECT_EQ(log.find("dc-Tok_en"), std::string::npos) << log;
    }
}

TEST(AccountSections, EachServiceTakesOnlyItsOwnChoices) {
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
        {"Mastodon.2", "home", "public", true},
    };
    // Each case writes only a Visibility key. Misskey takes public, home and followers; Mastodon
    // takes public, unlisted and private. Anything else reads as public with one log line, whether
    // it is the other service's word, another spelling or empty.
    for (const TCase& c : cases) {
        test::TProgramFolder folder;
        const std::string path = folder.File("Tobrel.ini");
        test::WriteWholeFile(path, std::string("[") + c.Section + "]\r\nVisibility=" + c.Stored + "\r\n");
        const TDestinationAccounts accounts = ReadFile(path);
        EXPECT_EQ(Account(accounts, c.Section).Value("Visibility"), c.Read)
            << c.Section << " " << c.Stored;
        const std::string log = folder.ErrorLog();
        const std::string line = std::string("[") + c.Section + "] Visibility=" + c.Stored +
                                 " is not one of ";
        // A line only for a value the service does not take, and only once.
        EXPECT_EQ(log.find(line) != std::string::npos, c.Logged) << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    }
}

TEST(AccountSections, AHostInTheFileIsReadInAnyFormTheBoxTakes) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    test::WriteWholeFile(path, "[Misskey]\r\nEnabled=1\r\nHost=https://misskey.example/\r\n"
                               "[Bluesky]\r\nEnabled=1\r\nHost=pds.example/\r\n");
    const TDestinationAccounts accounts = ReadFile(path);
    // Both are reduced to the bare host; the accounts stay on and nothing is logged.
    EXPECT_EQ(Account(accounts, "Misskey").Host, "misskey.example");
    EXPECT_TRUE(Account(accounts, "Misskey").Enabled);
    EXPECT_EQ(Account(accounts, "Bluesky").Host, "pds.example");
    EXPECT_EQ(folder.ErrorLog(), "");
}

} // namespace
} // namespace tobrel
