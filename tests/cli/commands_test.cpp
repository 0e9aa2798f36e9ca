/*
 * Tests RunCommand, the command-line entry that edits the account sections of an ini file and
 * checks their connections. The fixture builds argv with the program name first, feeds standard
 * input from a string and captures both output streams. It reads the file back with
 * ReadAccountSections on top of the defaults. The tests cover secrets read from standard input,
 * refusals that exit with 2 and leave the file byte for byte unchanged, numbered extra sections,
 * the exit status of check, and writers that run at the same time.
 */
#include "cli/commands.h"

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/destination_accounts.h"
#include "settings/account_sections.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

// The exit status and both captured streams of one run.
struct TRun {
    int Status = 0;
    std::string Out;
    std::string Err;
};

class CommandsTest : public ::testing::Test {
  protected:
    // words is taken by value because argv points into its strings, which must outlive the call to
    // RunCommand.
    TRun Run(std::vector<std::string> words, const std::string& input = {}) {
        // The program name fills argv[0], as a real command line would.
        words.insert(words.begin(), "tobrel");
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        TRun run;
        run.Status =
            RunCommand(static_cast<int>(argv.size()), argv.data(), FIni, "", in, out, err, false);
        run.Out = out.str();
        run.Err = err.str();
        return run;
    }

    std::string FileBytes() const { return test::ReadWholeFile(FIni); }

    // Starts from the defaults, so sections missing from the file still show up, as they do for
    // the program.
    TDestinationAccounts Accounts() const {
        TIniFile ini(FIni);
        TDestinationAccounts accounts = TDestinationAccounts::Defaults();
        ReadAccountSections(&ini, accounts);
        return accounts;
    }

    // The program folder too: what the commands log stays in it.
    test::TProgramFolder FFolder;
    // This must stay declared after FFolder: members are initialized in declaration order, and the
    // path comes from the folder.
    std::string FIni = FFolder.File("Tobrel.ini");
};

// Token=- reads the value from standard input without its trailing newline. Host is stored as the
// bare host name, without the scheme or the final slash.
TEST_F(CommandsTest, SetTakesWhatTheWindowTakes) {
    const TRun run = Run({"account", "set", "misskey", "Host=https://mk.example/", "Token=-",
                          "Visibility=home", "LocalOnly=1", "Enabled=1", "MinIntensity=4"},
                         "secret-token\n");
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TDestinationAccounts accounts = Accounts();
    // The section was given in lower case, so section names are matched ignoring case.
    const TAccount* account = accounts.Find("Misskey");
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(account->Enabled);
    EXPECT_EQ(account->Host, "mk.example");
    EXPECT_EQ(account->Value("Token"), "secret-token");
    EXPECT_EQ(account->Value("Visibility"), "home");
    EXPECT_TRUE(account->Switch("LocalOnly"));
    // The secret is stored scrambled and never listed.
    EXPECT_EQ(FileBytes().find("secret-token"), std::string::npos);
    const TRun list = Run({"account", "list"});
    EXPECT_EQ(list.Status, 0);
    // list prints tab-separated columns: section, service, on or off, host and the threshold,
    // where MinIntensity=4 shows as 震度4以上.
    EXPECT_NE(list.Out.find("Misskey\tMisskey\ton\tmk.example\t震度4以上"), std::string::npos)
        << list.Out;
    EXPECT_EQ(list.Out.find("secret-token"), std::string::npos);
}

TEST_F(CommandsTest, BadInputIsRefusedWithItsReasonAndTheFileUntouched) {
    // This first write creates the file, so each refusal below has bytes to compare against.
    ASSERT_EQ(Run({"account", "set", "Telegram", "ChatId=12345"}).Status, 0);
    const std::string before = FileBytes();
    struct TCase {
        std::vector<std::string> Words;
        std::string Input;
        std::string Named; // what the message names
    };
    const std::vector<TCase> cases = {
        {{"account", "set", "Misskey.7", "Enabled=1"}, "", "[Misskey.7]"},
        {{"account", "set", "Nostr", "Enabled=1"}, "", "[Nostr]"},
        {{"account", "set", "Misskey", "Colour=red"}, "", "no key Colour"},
        {{"account", "set", "Misskey", "Token=abc"}, "", "Token is a secret"},
        {{"account", "set", "Misskey", "Token=-"}, "", "no value on standard input"},
        {{"account", "set", "Misskey", "Host=-"}, "x\n", "Host is no secret"},
        {{"account", "set", "Misskey", "Host=ftp://x/y"}, "", "Host"},
        {{"account", "set", "Misskey", "Visibility=everyone"}, "", "public, home, followers"},
        {{"account", "set", "Misskey", "Enabled=maybe"}, "", "Enabled takes 1 or 0"},
        {{"account", "set", "Misskey", "MinIntensity=9"}, "", "MinIntensity"},
        {{"account", "set", "Telegram", "Token=-"}, "not a bot token\n", "Token is refused"},
        {{"account", "set", "Misskey", "Enabled"}, "", "\"Enabled\" is not KEY=VALUE"},
        // A good value before a refused one is not written either.
        {{"account", "set", "Misskey", "Enabled=1", "Visibility=nobody"}, "", "Visibility"},
        {{"account", "set"}, "", "SECTION"},
        {{"account", "add", "Nostr"}, "", "Misskey, Mastodon"},
        {{"account", "remove", "Misskey"}, "", "first account"},
        {{"account", "remove", "Misskey.2"}, "", "[Misskey.2]"},
        {{"account", "rename"}, "", "unknown command"},
        {{"check", "Misskey.9"}, "", "[Misskey.9]"},
    };
    for (const TCase& c : cases) {
        const TRun run = Run(c.Words, c.Input);
        std::string words;
        for (const std::string& word : c.Words)
            words += word + " ";
        // Exit status 2 means the input was refused.
        EXPECT_EQ(run.Status, 2) << words;
        EXPECT_NE(run.Err.find(c.Named), std::string::npos) << words << ": " << run.Err;
        // The file stays byte for byte the same even when some of the keys given were valid.
        EXPECT_EQ(FileBytes(), before) << words;
    }
    // A refused secret is never repeated.
    const TRun secret = Run({"account", "set", "Telegram", "Token=-"}, "hunter2\n");
    EXPECT_EQ(secret.Err.find("hunter2"), std::string::npos);
}

TEST_F(CommandsTest, AddAndRemoveFurtherAccounts) {
    // The service name matches without regard to case. The first extra section gets the suffix .2
    // and the next one .3.
    TRun run = Run({"account", "add", "telegram"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Telegram.2\n");
    EXPECT_EQ(Run({"account", "add", "Telegram"}).Out, "Telegram.3\n");
    ASSERT_EQ(Run({"account", "set", "Telegram.3", "ChatId=42"}).Status, 0);
    // Removing .2 leaves .3 with its number, so sections are not renumbered.
    ASSERT_EQ(Run({"account", "remove", "telegram.2"}).Status, 0);
    const TDestinationAccounts accounts = Accounts();
    EXPECT_EQ(accounts.Find("Telegram.2"), nullptr);
    ASSERT_NE(accounts.Find("Telegram.3"), nullptr);
    EXPECT_EQ(accounts.Find("Telegram.3")->Value("ChatId"), "42");
}

// The test expects the connection to port 1 on loopback to fail. check then exits with 1 and
// starts its line with the section and "failed", separated by tabs.
TEST_F(CommandsTest, CheckReportsEachAccountAndFailsForOneThatCannotConnect) {
    ASSERT_EQ(Run({"account", "set", "Misskey", "Host=127.0.0.1:1", "Enabled=1", "Token=-"}, "t\n")
                  .Status,
              0);
    const TRun run = Run({"check"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out.rfind("Misskey\tfailed\t", 0), 0u) << run.Out;
    // Nothing switched on: nothing to check, nothing failed.
    ASSERT_EQ(Run({"account", "set", "Misskey", "Enabled=0"}).Status, 0);
    EXPECT_EQ(Run({"check"}).Status, 0);
}

// Five threads each set a different section at the same moment. Every value must survive, so one
// command's write may not overwrite the changes made by another.
TEST_F(CommandsTest, ChangesAtTheSameTimeAreAllKept) {
    // Four adds create .2 to .5, so all five sections exist before any thread starts.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Run({"account", "add", "Telegram"}).Status, 0);
    std::vector<std::thread> threads;
    for (int i = 1; i <= 5; ++i)
        threads.emplace_back([this, i] {
            const std::string section = i == 1 ? "Telegram" : "Telegram." + std::to_string(i);
            Run({"account", "set", section, "ChatId=" + std::to_string(100 + i)});
        });
    for (std::thread& thread : threads)
        thread.join();
    const TDestinationAccounts accounts = Accounts();
    for (int i = 1; i <= 5; ++i) {
        const std::string section = i == 1 ? "Telegram" : "Telegram." + std::to_string(i);
        ASSERT_NE(accounts.Find(section), nullptr) << section;
        EXPECT_EQ(accounts.Find(section)->Value("ChatId"), std::to_string(100 + i)) << section;
    }
}

} // namespace
} // namespace tobrel
