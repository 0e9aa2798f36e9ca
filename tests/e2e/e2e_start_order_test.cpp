// The program and its sibling in the orders people start them: the program
// at login before any sibling, a sibling that quits and comes back, and a
// stranger's file put in the block's place while the program runs.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_harness.h"
#include "link/mmfile_string_list.h"
#include "link/sibling_link.h"

using namespace std::chrono_literals;
using namespace tobrel::test;

namespace {

// Each post shows the quake's identifier only.
constexpr const char* QuakeTemplate = "地震 ID,<改行>,報番号";

std::vector<std::string> Statuses(TEndToEnd& e2e) {
    std::vector<std::string> texts;
    for (const TReceivedRequest& post : e2e.Posts())
        texts.push_back(post.Field("status"));
    return texts;
}

std::string Quake(int n) {
    return "2014041318161" + std::to_string(n);
}

std::string PostOfQuake(int n) {
    return Quake(n) + "\r\n第1報";
}

void Stop(TChildProcess& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitExit(30s).value_or(-1), 0);
}

} // namespace

TEST(StartOrder, ProgramFirstThenSiblingsThatQuitAndComeBack) {
    TEndToEnd e2e;
    e2e.WriteSettings(QuakeTemplate);
    auto program = e2e.StartProgram();
    ASSERT_TRUE(e2e.WaitReady(30s));

    for (int run = 1; run <= 2; ++run) {
        // The sibling sends no INIT: its first data message is enough.
        TChildProcess& sibling = e2e.StartSibling();
        sibling.WriteLine("post " + SampleRecordOfReport(Quake(run), 1));
        ASSERT_TRUE(e2e.WaitForPosts(run, 60s)) << "run " << run;
        sibling.WriteLine("quit");
        ASSERT_TRUE(sibling.WaitExit(30s).has_value());
        ASSERT_FALSE(std::filesystem::exists(e2e.BlockPath()));
    }
    EXPECT_EQ(Statuses(e2e), (std::vector<std::string>{PostOfQuake(1), PostOfQuake(2)}));
    const std::string errors = ReadWholeFile(e2e.File("TobrelError.log"));
    EXPECT_EQ(errors.find(tobrel::NoBlockText), std::string::npos) << errors;
    Stop(*program);
}

TEST(StartOrder, DataWithoutAnyBlockIsSaidOnce) {
    TEndToEnd e2e;
    e2e.WriteSettings(QuakeTemplate);
    auto program = e2e.StartProgram();
    ASSERT_TRUE(e2e.WaitReady(30s));
    // A sibling that writes its block elsewhere sends data three times.
    TChildProcess elsewhere({TOBREL_SIBLING, "--block", e2e.File("elsewhere"), "--socket",
                             e2e.SocketPath(), std::string("post ") + SampleEewLine, "data", "data"},
                            {"XDG_RUNTIME_DIR=" + std::filesystem::path(e2e.SocketPath())
                                                      .parent_path()
                                                      .string()});
    ASSERT_EQ(elsewhere.WaitExit(30s).value_or(-1), 0);
    // The third data message has been handled once the info log counts it.
    const std::string infoLog = e2e.File("TobrelInfo.log");
    WaitFor(30s, [&] { return ReadWholeFile(infoLog).find("Data Received") != std::string::npos; });
    std::this_thread::sleep_for(1s);
    Stop(*program);
    const std::string errors = ReadWholeFile(e2e.File("TobrelError.log"));
    std::size_t count = 0;
    for (auto at = errors.find(tobrel::NoBlockText); at != std::string::npos;
         at = errors.find(tobrel::NoBlockText, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << errors;
    EXPECT_TRUE(e2e.Posts().empty());
}

// A link or a file others may write, put where the block belongs: refused
// with a log line, and nothing it holds is posted.
TEST(StartOrder, FileOthersCouldWriteInTheBlocksPlaceIsRefused) {
    TEndToEnd e2e;
    e2e.WriteSettings(QuakeTemplate);
    TChildProcess& sibling = e2e.StartSibling();
    auto program = e2e.StartProgram();
    ASSERT_TRUE(e2e.WaitReady(30s));
    sibling.WriteLine("post " + SampleRecordOfReport(Quake(1), 1));
    ASSERT_TRUE(e2e.WaitForPosts(1, 60s));

    // A block of planted lines, reached through a link in the block's place.
    tobrel::TMMFileStringList planted(true, false, e2e.File("planted"));
    planted.Add(SampleRecordOfReport(Quake(2), 1));
    ASSERT_EQ(::unlink(e2e.BlockPath().c_str()), 0);
    ASSERT_EQ(::symlink(planted.BlockName().c_str(), e2e.BlockPath().c_str()), 0);
    sibling.WriteLine("data");
    const std::string errorLog = e2e.File("TobrelError.log");
    auto logHas = [&](const std::string& text) {
        return WaitFor(30s, [&] { return ReadWholeFile(errorLog).find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logHas("is a symbolic link")) << ReadWholeFile(errorLog);

    // The same lines in a file of group-write mode in the block's place.
    ASSERT_EQ(::unlink(e2e.BlockPath().c_str()), 0);
    {
        tobrel::TMMFileStringList loose(true, false, e2e.BlockPath());
        loose.Add(SampleRecordOfReport(Quake(3), 1));
        ASSERT_EQ(::chmod(e2e.BlockPath().c_str(), 0620), 0);
        sibling.WriteLine("data");
        EXPECT_TRUE(logHas("may be written by group or others")) << ReadWholeFile(errorLog);
        std::this_thread::sleep_for(2s); // time for a wrong post to arrive
    }
    EXPECT_EQ(Statuses(e2e), (std::vector<std::string>{PostOfQuake(1)}));
    Stop(*program);
}
