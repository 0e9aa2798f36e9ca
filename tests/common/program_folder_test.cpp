#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "common/log_files.h"
#include "common/program_folder.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(ProgramFolders, PortableUseKeepsEverythingBesideTheExecutable) {
    const TProgramFolders folders = TProgramFolders::Portable("/opt/build/src/app/");
    EXPECT_FALSE(folders.IsInstalled());
    EXPECT_EQ(folders.SettingsFolder(), "/opt/build/src/app");
    EXPECT_EQ(folders.LogFolder(), "/opt/build/src/app");
    EXPECT_EQ(folders.PicturesFolder(), "/opt/build/src/app/UpImages");
}

TEST(ProgramFolders, InstalledUseFollowsTheXdgFoldersAndTheirDefaults) {
    struct Case {
        const char* Name;
        TFolderEnvironment Env;
        const char* Settings;
        const char* Logs;
        const char* Pictures;
    };
    const Case cases[] = {
        {"unset", {"/home/u", "", "", ""},
         "/home/u/.config/tobrel", "/home/u/.local/state/tobrel",
         "/home/u/.local/share/tobrel/UpImages"},
        {"set", {"/home/u", "/c", "/s/", "/d"},
         "/c/tobrel", "/s/tobrel", "/d/tobrel/UpImages"},
        // A relative value is not a valid XDG folder: the default holds.
        {"relative", {"/home/u/", "c", "./s", "d/x"},
         "/home/u/.config/tobrel", "/home/u/.local/state/tobrel",
         "/home/u/.local/share/tobrel/UpImages"},
    };
    for (const Case& c : cases) {
        const TProgramFolders folders = TProgramFolders::Installed(c.Env);
        EXPECT_TRUE(folders.IsInstalled()) << c.Name;
        EXPECT_EQ(folders.SettingsFolder(), c.Settings) << c.Name;
        EXPECT_EQ(folders.LogFolder(), c.Logs) << c.Name;
        EXPECT_EQ(folders.PicturesFolder(), c.Pictures) << c.Name;
    }
}

TEST(ProgramFolders, InstalledOnlyInTheInstallBinFolderThroughAnyLink) {
    test::TTempFolder root;
    fs::create_directories(root.File("usr/bin"));
    fs::create_directory_symlink("usr/bin", root.File("bin"));
    const TFolderEnvironment env{"/home/u", "", "", ""};
    EXPECT_TRUE(TProgramFolders::ForExecutable(root.File("usr/bin"), root.File("usr/bin/"), env)
                    .IsInstalled());
    EXPECT_TRUE(
        TProgramFolders::ForExecutable(root.File("usr/bin"), root.File("bin"), env).IsInstalled());
    const TProgramFolders built =
        TProgramFolders::ForExecutable(root.File("build/src/app"), root.File("usr/bin"), env);
    EXPECT_FALSE(built.IsInstalled());
    EXPECT_EQ(built.SettingsFolder(), root.File("build/src/app"));
    EXPECT_FALSE(TProgramFolders::ForExecutable(root.File("usr/bin"), "", env).IsInstalled());
}

TEST(ProgramFolders, InstalledFoldersAreCreatedPrivateWhenFirstUsed) {
    test::TTempFolder home;
    const TProgramFolders folders =
        TProgramFolders::Installed({home.Path(), "", home.File("state"), ""});
    EXPECT_FALSE(fs::exists(folders.LogFolder()));

    EXPECT_EQ(folders.UseLogFolder(), home.File("state/tobrel"));
    EXPECT_EQ(ModeOf(home.File("state")), 0700u);
    EXPECT_EQ(ModeOf(home.File("state/tobrel")), 0700u);
    EXPECT_EQ(folders.UsePicturesFolder(), home.File(".local/share/tobrel/UpImages"));
    EXPECT_EQ(ModeOf(home.File(".local/share/tobrel/UpImages")), 0700u);
    EXPECT_FALSE(fs::exists(home.File(".config")));

    // An existing folder is used as it is; a file in the way is an error.
    ::chmod(home.File("state/tobrel").c_str(), 0750);
    folders.UseLogFolder();
    EXPECT_EQ(ModeOf(home.File("state/tobrel")), 0750u);
    test::WriteWholeFile(home.File(".config"), "x");
    EXPECT_THROW(folders.UseSettingsFolder(), std::system_error);
}

TEST(ProgramFolders, PortableFolderIsNeverCreated) {
    test::TTempFolder root;
    const TProgramFolders folders = TProgramFolders::Portable(root.File("gone"));
    EXPECT_EQ(folders.UseLogFolder(), root.File("gone"));
    EXPECT_EQ(folders.UsePicturesFolder(), root.File("gone/UpImages"));
    EXPECT_FALSE(fs::exists(root.File("gone")));
}

TEST(ProgramFolders, LogsOfAnInstalledProgramGoToTheStateFolder) {
    test::TTempFolder home;
    const TProgramFolders saved = ProgramFolders();
    SetProgramFolders(TProgramFolders::Installed({home.Path(), "", "", ""}));
    EXPECT_TRUE(WriteErrorLog("Label", "text"));
    EXPECT_TRUE(WriteInfoLog("Label", "text"));
    SetProgramFolders(saved);
    EXPECT_TRUE(fs::exists(home.File(".local/state/tobrel/TobrelError.log")));
    EXPECT_TRUE(fs::exists(home.File(".local/state/tobrel/TobrelInfo.log")));
    EXPECT_EQ(ModeOf(home.File(".local/state/tobrel")), 0700u);
}

} // namespace
} // namespace tobrel
