// An installed-layout tobrel and tobrel-sibling (built to know the bin folder
// they lie in as their install prefix's) with XDG folders of the test's own:
// the settings, the logs and the pictures go where an installed program keeps
// them, and nothing lands beside the executables.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "child_process.h"
#include "e2e_harness.h"
#include "temp_folder.h"
#include "test_service.h"
#include "user_folders.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs the installed-layout program with an argument and returns what it
// printed; exitCode receives its exit code.
std::string RunForOutput(const TUserFolders& home, const std::string& argument, int& exitCode) {
    std::string command = "env";
    for (const std::string& variable : home.Environment())
        command += " '" + variable + "'";
    command += " '" TOBREL_LAYOUT_PROGRAM "' " + argument;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

} // namespace

TEST(InstalledLayout, SettingsLogsAndPicturesLiveInTheXdgFolders) {
    TUserFolders home;
    TTestService service;
    // The settings an earlier run left, where an installed program reads them.
    fs::create_directories(home.File("config/tobrel"));
    WriteServiceSettings(service, home.File("config/tobrel/Tobrel.ini"));
    const std::string source = home.File("picture.png");
    const std::string picture("\x89PNG\r\n\x1a\n-installed-layout-", 27);
    WriteWholeFile(source, picture);

    // The installed sibling puts the picture where the installed program
    // reads it, without being told the folder.
    TChildProcess sibling({TOBREL_LAYOUT_SIBLING, "--socket", home.SocketPath()},
                          home.Environment(), true);
    sibling.WriteLine("picture 0001 " + source);
    const std::string placed = home.File("data/tobrel/UpImages/Img0001.png");
    ASSERT_TRUE(WaitFor(10s, [&] { return fs::exists(placed); }));
    EXPECT_EQ(ReadWholeFile(placed), picture);
    EXPECT_EQ(ModeOf(home.File("data/tobrel/UpImages")), 0700u);

    TChildProcess program({TOBREL_LAYOUT_PROGRAM}, home.Environment());
    ASSERT_TRUE(WaitFor(30s, [&] { return fs::exists(home.SocketPath()); }));

    // While it runs, --version and --help answer at once instead of ending
    // silently as a second start does.
    int exitCode = -1;
    const std::string version = RunForOutput(home, "--version", exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(version.rfind("Tobrel 1.0\nCopyright (c) 2026 Tobrel 開発チーム\nLicense MIT: ", 0), 0u)
        << version;
    EXPECT_NE(version.find("\nMaintainer: Tobrel 開発チーム\n"), std::string::npos) << version;
    EXPECT_EQ(RunForOutput(home, "--help", exitCode).rfind("Usage: tobrel", 0), 0u);
    EXPECT_EQ(exitCode, 0);

    sibling.WriteLine("areacode 350");
    sibling.WriteLine(std::string("post ") + SampleEewLine);
    ASSERT_TRUE(WaitFor(60s, [&] {
        for (const TReceivedRequest& request : service.Requests())
            if (request.Path == "/1.1/statuses/update_with_media.json")
                return true;
        return false;
    }));
    for (const TReceivedRequest& request : service.Requests()) {
        if (request.Path == "/1.1/statuses/update_with_media.json") {
            EXPECT_EQ(request.Field("media[]"), picture);
        }
    }

    sibling.WriteLine("close");
    const auto programExit = program.WaitExit(30s);
    ASSERT_TRUE(programExit.has_value());
    EXPECT_EQ(*programExit, 0);

    // The settings of the run went back to the XDG configuration folder ...
    const std::string ini = ReadWholeFile(home.File("config/tobrel/Tobrel.ini"));
    EXPECT_NE(ini.find("UseSenvikCondition=1\r\n"), std::string::npos) << ini;
    // ... and the logs to the XDG state folder, created private.
    EXPECT_NE(ReadWholeFile(home.File("state/tobrel/TobrelInfo.log")).find("-From Senvik:"),
              std::string::npos);
    EXPECT_EQ(ModeOf(home.File("state/tobrel")), 0700u);
    EXPECT_EQ(ModeOf(home.File("state")), 0700u);

    // Nothing beside the executables, nothing in the default folders.
    for (const auto& entry : fs::directory_iterator(fs::path(TOBREL_LAYOUT_PROGRAM).parent_path()))
        EXPECT_TRUE(entry.path().filename() == "tobrel" ||
                    entry.path().filename() == "tobrel-sibling" ||
                    entry.path().filename() == "tobrel-feed")
            << entry.path();
    EXPECT_FALSE(fs::exists(home.File("home/.config/tobrel")));
    EXPECT_FALSE(fs::exists(home.File("home/.local")));
}
