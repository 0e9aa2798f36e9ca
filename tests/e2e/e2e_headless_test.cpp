// The program without a display, set up by its own commands: started with no
// display variables at all, Misskey and Telegram accounts written by
// "tobrel account", checked by "tobrel check", a record from the sibling
// posted, a change taken in while it runs, and SIGTERM ending it with the
// settings saved.
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_harness.h"
#include "free_port.h"
#include "settings/ini_file.h"
#include "telegram_stand_in.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using ::testing::HasSubstr;

namespace {

constexpr const char* Reloaded = "設定ファイルの投稿先を読み直しました";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class HeadlessEndToEnd : public ::testing::Test {
  protected:
    HeadlessEndToEnd() : FMisskey(FE2e.Service()), FTelegram(FE2e.Service()) {}

    // tobrel with args, without DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM,
    // its output in out.txt and err.txt of the program folder.
    std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& args,
                                         const std::string& name, bool input = false) {
        std::vector<std::string> argv{
            "/bin/sh", "-c",
            "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$0\" \"$@\" >" +
                FE2e.File(name + ".out") + " 2>" + FE2e.File(name + ".err"),
            FE2e.File("tobrel")};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<TChildProcess>(
            argv, std::vector<std::string>{"XDG_RUNTIME_DIR=" + Runtime()}, input);
    }
    // Runs a command to its end; its exit status.
    int Command(const std::vector<std::string>& args, const std::string& input = {}) {
        auto command = Start(args, "command", true);
        if (!input.empty())
            command->WriteLine(input);
        command->CloseStdin();
        return command->WaitExit(60s).value_or(-1);
    }
    std::string Output(const std::string& name) { return ReadWholeFile(FE2e.File(name)); }
    std::string Runtime() {
        const std::string socket = FE2e.SocketPath();
        return socket.substr(0, socket.rfind('/'));
    }

    TEndToEnd FE2e;
    TMisskeyStandIn FMisskey;
    TTelegramStandIn FTelegram;
};

TEST_F(HeadlessEndToEnd, SetUpByCommandsPostsTakesChangesAndEndsOnSigterm) {
    // The test service's trust store; X's tokens and the accounts come from
    // the commands alone.
    FE2e.WriteSettings("地震 ID,<半角空白>,報番号");
    FE2e.WriteSetting("MainForm", "AccessToken", "");
    FE2e.WriteSetting("MainForm", "AccessTokenSecret", "");
    EXPECT_EQ(Command({"check", "X"}), 1);
    EXPECT_THAT(Output("command.out"), HasSubstr("X\tfailed\tnot authorised"));
    // X's PIN flow: the address to open, then the PIN; a wrong one stores
    // nothing.
    EXPECT_EQ(Command({"authorize", "x"}, "0000000"), 1);
    EXPECT_THAT(Output("command.err"), HasSubstr("X refused the PIN"));
    EXPECT_EQ(tobrel::TIniFile(FE2e.File("Tobrel.ini")).ReadString("MainForm", "AccessToken", ""),
              "");
    ASSERT_EQ(Command({"authorize", "x"}, FE2e.Service().Options().Pin), 0)
        << Output("command.err");
    EXPECT_THAT(Output("command.out"),
                HasSubstr("https://" + FE2e.Service().Host() + "/oauth/authorize?oauth_token="));
    EXPECT_EQ(tobrel::TIniFile(FE2e.File("Tobrel.ini")).ReadString("MainForm", "AccessToken", ""),
              FE2e.Service().AccessToken());
    const std::string host = FE2e.Service().Host();
    ASSERT_EQ(Command({"account", "set", "Misskey", "Host=" + host, "Token=-", "Enabled=1"},
                      FMisskey.Token()),
              0)
        << Output("command.err");
    ASSERT_EQ(Command({"account", "set", "Telegram", "Host=" + host, "Token=-",
                       "ChatId=" + FTelegram.ChatName(), "Enabled=1"},
                      FTelegram.Token()),
              0)
        << Output("command.err");
    // A secret on the command line is refused, the file untouched.
    const std::string before = Output("Tobrel.ini");
    EXPECT_EQ(Command({"account", "set", "Telegram", "Token=" + FTelegram.Token()}), 2);
    EXPECT_EQ(Output("Tobrel.ini"), before);
    // An account whose server is down fails its check; the others pass.
    ASSERT_EQ(Command({"account", "add", "Misskey"}), 0);
    ASSERT_EQ(Command({"account", "set", "Misskey.2",
                       "Host=127.0.0.1:" + std::to_string(FreePort()), "Token=-"},
                      "token"),
              0);
    EXPECT_EQ(Command({"check", "Misskey.2"}), 1);
    EXPECT_THAT(Output("command.out"), ::testing::StartsWith("Misskey.2\tfailed\t"));
    EXPECT_EQ(Command({"check"}), 0) << Output("command.out");
    EXPECT_THAT(Output("command.out"), HasSubstr("X\tok\t"));
    EXPECT_THAT(Output("command.out"), HasSubstr("Misskey\tok\t"));
    EXPECT_THAT(Output("command.out"), HasSubstr("Telegram\tok\t"));

    TChildProcess& sibling = FE2e.StartSibling();
    auto program = Start({"--headless"}, "program");
    ASSERT_TRUE(FE2e.WaitReady(30s)) << Output("program.err");
    // One Tobrel on these settings: a second start names the first and ends.
    auto second = Start({"--headless"}, "second");
    EXPECT_EQ(second->WaitExit(30s).value_or(-1), 3);
    EXPECT_THAT(Output("second.err"), HasSubstr("tobrel --headless (pid "));

    sibling.WriteLine("add " + SampleRecordOfReport("20140413000001", 1));
    sibling.WriteLine("data");
    ASSERT_TRUE(WaitFor(30s, [&] {
        return FMisskey.Notes().size() == 1 && FTelegram.Messages().size() == 1 &&
               FE2e.Posts().size() == 1;
    })) << Output("program.err");
    // The log page's lines are on standard error.
    EXPECT_THAT(Output("program.err"), HasSubstr("Misskey/Note: OK"));

    // "status" tells the report taken and each account's post.
    ASSERT_TRUE(WaitFor(10s,
                        [&] {
                            return Command({"status"}) == 0 &&
                                   Output("command.out").find("Telegram\ton\tlast post ") !=
                                       std::string::npos;
                        }))
        << Output("command.out") << Output("command.err");
    EXPECT_THAT(Output("command.out"), HasSubstr("running (headless, pid "));
    EXPECT_THAT(Output("command.out"), HasSubstr("last report: 20140413000001 第1報"));
    EXPECT_THAT(Output("command.out"), HasSubstr("Misskey\ton\tlast post "));
    EXPECT_THAT(Output("command.out"), HasSubstr("Misskey.2\toff\tno post yet\twaiting 0"));
    ASSERT_EQ(Command({"status", "--json"}), 0) << Output("command.err");
    {
        const auto json = nlohmann::json::parse(Output("command.out"));
        EXPECT_EQ(json["running"], true);
        EXPECT_EQ(json["lastReport"]["eventId"], "20140413000001");
        EXPECT_EQ(json["lastReport"]["number"], "1");
        EXPECT_EQ(json["feed"]["wanted"], false);
        std::vector<std::string> posted;
        for (const auto& account : json["accounts"])
            if (account["lastPost"].is_object() && account["lastPost"]["ok"] == true)
                posted.push_back(account["section"]);
        EXPECT_THAT(posted, ::testing::ElementsAre("X", "Misskey", "Telegram"));
    }
    // The account whose server is down, switched on: its try fails, and
    // "status" says so; then a change while it runs is taken in at once,
    // without a restart.
    ASSERT_EQ(Command({"account", "set", "Misskey.2", "Enabled=1"}), 0);
    ASSERT_TRUE(WaitFor(10s, [&] { return Count(Output("program.err"), Reloaded) == 1; }));
    ASSERT_EQ(Command({"account", "set", "Misskey", "Visibility=home"}), 0);
    ASSERT_TRUE(WaitFor(10s, [&] { return Count(Output("program.err"), Reloaded) == 2; }));
    sibling.WriteLine("add " + SampleRecordOfReport("20140413000001", 2));
    sibling.WriteLine("data");
    ASSERT_TRUE(WaitFor(30s, [&] { return FMisskey.Notes().size() == 2; }))
        << Output("program.err");
    EXPECT_EQ(FMisskey.Notes()[1].value("visibility", ""), "home");
    ASSERT_TRUE(WaitFor(10s, [&] { return Command({"status"}) == 1; }))
        << Output("command.out") << Output("program.err");
    EXPECT_THAT(Output("command.out"), HasSubstr("last report: 20140413000001 第2報"));
    EXPECT_THAT(Output("command.out"), HasSubstr("Misskey.2\ton\tlast post "));
    EXPECT_THAT(Output("command.out"), HasSubstr(" failed: "));

    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
    // Saved as at "終了": the program's state and the command's change both.
    const tobrel::TIniFile ini(FE2e.File("Tobrel.ini"));
    EXPECT_EQ(ini.ReadString("Misskey", "Visibility", ""), "home");
    EXPECT_TRUE(ini.SectionExists("Misskey.2"));
    EXPECT_TRUE(ini.ValueExists("MainForm", "Left"));
    EXPECT_THAT(Output("program.err"), HasSubstr("Tobrel を終了しました"));
    // No Tobrel runs.
    EXPECT_EQ(Command({"status"}), 2);
    EXPECT_THAT(Output("command.out"), HasSubstr("not running"));
}

} // namespace
