/*
 * Checks how the autostart desktop entry is built and managed. DesktopExecArgument turns a program
 * path into the text of the Exec key. TAutostartEntry, built from a config folder, writes
 * autostart/tobrel.desktop under that folder or removes it. The tests first check the path
 * mapping, then run Exists, Disable, Enable and Disable in that order on a fresh folder. They end
 * with a plain file standing where the autostart folder must go, which makes Enable throw.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "settings/autostart_entry.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

namespace fs = std::filesystem;

TEST(AutostartEntry, ExecArgumentIsQuotedAndEscapedForTheDesktopEntry) {
    // Each case pairs a path with the exact Exec text. A plain or non-ASCII path passes unchanged.
    // A space, quote or newline puts the path in double quotes, and a newline becomes the two
    // characters backslash and n. % is doubled even when the path is not quoted.
    const struct {
        std::string Path;
        std::string Exec;
    } cases[] = {
        {"/usr/bin/tobrel", "/usr/bin/tobrel"},
        {"/home/a b/tobrel", "\"/home/a b/tobrel\""},
        {"/x/100%/tobrel", "/x/100%%/tobrel"},
        {"/x/it's/tobrel", "\"/x/it's/tobrel\""},
        // Inside quotes ", `, $ and \ get a backslash; then the string value
        // escapes double every backslash once more.
        {"/x/\"q\"/tobrel", "\"/x/\\\\\"q\\\\\"/tobrel\""},
        {"/x/$HOME`/tobrel", "\"/x/\\\\$HOME\\\\`/tobrel\""},
        {"/x/back\\slash/tobrel", "\"/x/back\\\\\\\\slash/tobrel\""},
        {"/x/new\nline/tobrel", "\"/x/new\\nline/tobrel\""},
        {"/x/日本/tobrel", "/x/日本/tobrel"},
    };
    // Streaming the path names the failing case in the message.
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(c.Path), c.Exec) << c.Path;
}

TEST(AutostartEntry, EnableWritesTheEntryAndDisableRemovesIt) {
    test::TTempFolder config;
    // The entry file lies under the folder given to the constructor, here cfg, which does not
    // exist yet.
    const TAutostartEntry entry(config.File("cfg"));
    EXPECT_EQ(entry.Path(), config.File("cfg/autostart/tobrel.desktop"));
    EXPECT_FALSE(entry.Exists());
    EXPECT_NO_THROW(entry.Disable()); // nothing to remove

    // The path holds a space, so the Exec line checked below must carry it in double quotes.
    entry.Enable("/opt/my tools/tobrel");
    ASSERT_TRUE(entry.Exists());
    const std::string text = test::ReadWholeFile(entry.Path());
    // rfind from position 0 can only match at the start, so the group header must be the file's
    // very first line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    // The newlines on both sides make each key match a whole line, not part of a longer one.
    EXPECT_NE(text.find("\nExec=\"/opt/my tools/tobrel\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    // Enable creates the autostart folder itself, with access for the owner only.
    struct stat st {};
    ASSERT_EQ(::stat(config.File("cfg/autostart").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    entry.Disable();
    EXPECT_FALSE(entry.Exists());
    // Disable removes the entry file alone; the folder Enable made stays.
    EXPECT_TRUE(fs::exists(config.File("cfg/autostart")));
}

TEST(AutostartEntry, UnwritableFolderIsReported) {
    test::TTempFolder config;
    // A regular file named autostart stands where Enable has to create the folder.
    test::WriteWholeFile(config.File("autostart"), "a file in the way");
    // The root folder is passed here, so the entry's folder is the blocked autostart path.
    const TAutostartEntry entry(config.Path());
    // The failure comes out as std::system_error and leaves no entry behind.
    EXPECT_THROW(entry.Enable("/usr/bin/tobrel"), std::system_error);
    EXPECT_FALSE(entry.Exists());
}

} // namespace
} // namespace tobrel
