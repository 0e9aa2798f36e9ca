// The program's side of the link against the stand-in sibling running as a
// separate process: the block, the messages and the ordering rule between two
// processes.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "link/link_socket.h"
#include "link/mmfile_string_list.h"
#include "link/sibling_link.h"
#include "link_test_support.h"

namespace tobrel::test {
namespace {

// tobrel-sibling with a pipe to its standard input, in a runtime folder of
// its own.
class TSiblingProcess {
  public:
    TSiblingProcess(const std::string& runtimeFolder, std::vector<std::string> args) {
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtimeFolder};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(ends[0], 0);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(TOBREL_SIBLING_PATH));
            for (auto& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execve(TOBREL_SIBLING_PATH, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(ends[0]);
        FInput = ends[1];
    }
    ~TSiblingProcess() {
        CloseInput();
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
    }
    void Write(const std::string& commands) {
        for (std::size_t done = 0; done < commands.size();) {
            const ssize_t put = ::write(FInput, commands.data() + done, commands.size() - done);
            if (put <= 0)
                throw std::runtime_error("write to tobrel-sibling");
            done += static_cast<std::size_t>(put);
        }
    }
    void CloseInput() {
        if (FInput >= 0)
            ::close(FInput);
        FInput = -1;
    }
    int Wait() {
        int status = 0;
        if (FPid > 0 && ::waitpid(FPid, &status, 0) == FPid)
            FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t FPid = -1;
    int FInput = -1;
};

bool WaitForBlock(const std::string& name) {
    for (int i = 0; i < 500; ++i) {
        if (TRawBlock(name).Ok())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class TwoProcessTest : public ::testing::Test {
  protected:
    TwoProcessTest() {
        Target.Queue = &Queue;
        Target.CurrentAreaCode = &AreaCode;
        Target.SenvikCondition = &Senvik;
        Target.ShowOptions = [this] { ++ShowCalls; };
        Target.CloseMain = [this] { Closed = true; };
    }

    // Runs the receiving side until the sibling says close (or time runs out).
    int RunUntilClosed(TSiblingLink& link) {
        int messages = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Closed && std::chrono::steady_clock::now() < deadline) {
            if (Socket.WaitReadable(100))
                Socket.HandlePendingDatagrams([&](const TLinkMessage& message) {
                    ++messages;
                    link.HandleMessage(message);
                });
        }
        return messages;
    }

    // Handles count messages (or fewer when time runs out).
    int Handle(TSiblingLink& link, int count) {
        int messages = 0;
        for (int tries = 0; messages < count && tries < 100; ++tries)
            if (Socket.WaitReadable(100))
                messages += Socket.HandlePendingDatagrams(
                    [&](const TLinkMessage& message) { link.HandleMessage(message); },
                    count - messages);
        return messages;
    }

    TLogFolder Logs;
    TTempFolder Runtime;
    std::string Name = UniqueBlockName();
    std::string SocketPath = Runtime.File(LinkSocketName);
    TLinkSocket Socket;
    TIntakeQueue Queue;
    int AreaCode = 350;
    TConditionSet Senvik;
    int ShowCalls = 0;
    bool Closed = false;
    TSiblingLinkTarget Target;
};

TEST_F(TwoProcessTest, ConversationWithTheStandInSibling) {
    ASSERT_TRUE(Socket.Open(SocketPath));
    // A bare block name and no socket: both in the sibling's runtime folder.
    Name = Runtime.File("conversation");
    TSiblingProcess sibling(Runtime.Path(), {"--block", "conversation"});
    sibling.Write("add 0,最初の報\n");
    ASSERT_TRUE(WaitForBlock(Name));
    TMMFileStringList reader(false, false, Name);
    TSiblingLink link(&reader, Target);

    sibling.Write("data\n"
                  "areacode 123\n"
                  "popup 18 14 5\n"
                  "send 0x442 1 2\n");
    EXPECT_EQ(Handle(link, 4), 4);
    // Messages are asynchronous: a sibling that cleared the list before the
    // first data message was handled would have its new line read twice.
    sibling.Write("clear\n"
                  "init\n"
                  "post 5,second\n"
                  "show\n"
                  "close\n");
    EXPECT_EQ(RunUntilClosed(link), 4); // clear sends nothing
    EXPECT_TRUE(Closed);

    std::vector<std::string> lines;
    while (!Queue.Empty())
        lines.push_back(Queue.Pop());
    EXPECT_EQ(lines, (std::vector<std::string>{"0,最初の報", "5,second"}));
    EXPECT_EQ(AreaCode, 123);
    EXPECT_EQ(Senvik.Mag, 18);
    EXPECT_EQ(Senvik.Shindo, 14);
    EXPECT_TRUE(Senvik.Keiho);
    EXPECT_FALSE(Senvik.MagEnabled);
    EXPECT_TRUE(Senvik.ShindoEnabled);
    EXPECT_EQ(ShowCalls, 1);

    sibling.CloseInput();
    EXPECT_EQ(sibling.Wait(), 0);
    EXPECT_FALSE(TRawBlock(Name).Ok()); // the writer removed the name
}

TEST_F(TwoProcessTest, FloodOfDataMessagesWhileTheWriterAdds) {
    ASSERT_TRUE(Socket.Open(SocketPath));
    TSiblingProcess sibling(Runtime.Path(), {"--block", Name, "--socket", SocketPath});
    sibling.Write("# ready\n");
    ASSERT_TRUE(WaitForBlock(Name));
    TMMFileStringList reader(false, false, Name);
    TSiblingLink link(&reader, Target);

    // 10,000 messages; 31 of them follow a new line of growing length, so the
    // reader keeps reading while the writer is adding.
    std::vector<std::string> expected;
    std::string commands;
    for (int i = 0; i < 10000; ++i) {
        if (i % 300 == 0 && expected.size() < 31) {
            expected.push_back("0," + std::to_string(i) + "," +
                               std::string(expected.size() * 30, 'x'));
            commands += "post " + expected.back() + "\n";
        } else {
            commands += "data\n";
        }
    }
    commands += "close\n";
    std::thread writer([&] { sibling.Write(commands); });
    const int messages = RunUntilClosed(link);
    writer.join();

    EXPECT_EQ(messages, 10001);
    std::vector<std::string> lines;
    while (!Queue.Empty())
        lines.push_back(Queue.Pop());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Logs.ErrorLog(), "");
    EXPECT_EQ(TLogFolder::Lines(Logs.InfoLog(), "-From Senvik:Data Received\r\n"), 10000);
    sibling.CloseInput();
    EXPECT_EQ(sibling.Wait(), 0);
}

TEST_F(TwoProcessTest, ToolReportsBadCommandsAndKeepsGoing) {
    ASSERT_TRUE(Socket.Open(SocketPath));
    TSiblingProcess sibling(Runtime.Path(), {"--block", Name, "--socket", SocketPath});
    sibling.Write("frobnicate\nareacode twelve\npopup 70000 1 0\nadd\nareacode 7\nclose\n");
    TSiblingLink link(nullptr, Target);
    RunUntilClosed(link);
    EXPECT_EQ(AreaCode, 7);
    sibling.CloseInput();
    EXPECT_EQ(sibling.Wait(), 1); // some commands failed
}

} // namespace
} // namespace tobrel::test
