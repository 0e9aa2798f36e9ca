/*
 * Checks ReadFeedSection and WriteFeedSection, which keep a single switch, RunFeed, in the [Feed]
 * section of a TIniFile. Reading is tried on four files sharing one path, with the error log
 * emptied before each read. Writing then shows that the section is added only once the switch is
 * off and, once present, follows the switch back on.
 */
#include <gtest/gtest.h>

#include "settings/feed_section.h"
#include "settings/ini_file.h"
#include "settings_test_support.h"

namespace tobrel {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

// Tobrel runs its feed unless the switch was turned off; a file that never
// had the switch stays as it was.
TEST(FeedSection, RunFeedIsOnUnlessTurnedOff) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    const struct {
        const char* File;
        bool RunFeed;
        const char* Error;
    } cases[] = {
        {"[Main]\r\nKey=1\r\n", true, ""},
        {"[Feed]\r\nRunFeed=0\r\n", false, ""},
        {"[Feed]\r\nRunFeed=1\r\n", true, ""},
        {"[Feed]\r\nRunFeed=yes\r\n", true, "[Feed] RunFeed=yes is neither 0 nor 1; 1 is used"},
    };
    for (const auto& c : cases) {
        WriteWholeFile(path, c.File);
        // One folder serves all cases, so its error log is emptied before each read.
        WriteWholeFile(folder.File("TobrelError.log"), "");
        TFeedSection section;
        // The field starts opposite to the expected value, so each case proves the read set it.
        section.RunFeed = !c.RunFeed;
        ReadFeedSection(TIniFile(path), section);
        EXPECT_EQ(section.RunFeed, c.RunFeed) << c.File;
        // An empty Error matches any log, so the next check is what demands an empty log; an
        // unreadable value logs one line and falls back to 1.
        EXPECT_NE(folder.ErrorLog().find(c.Error), std::string::npos) << folder.ErrorLog();
        EXPECT_EQ(folder.ErrorLog().empty(), *c.Error == '\0') << folder.ErrorLog();
    }

    WriteWholeFile(path, "[Main]\r\nKey=1\r\n");
    TIniFile ini(path);
    // Writing the switch on into a file without the section leaves the file without [Feed].
    WriteFeedSection(ini, TFeedSection{true});
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(path).find("[Feed]"), std::string::npos);
    WriteFeedSection(ini, TFeedSection{false});
    ini.UpdateFile();
    EXPECT_NE(ReadWholeFile(path).find("[Feed]\r\nRunFeed=0\r\n"), std::string::npos);
    // Once there, the section follows the switch back on.
    WriteFeedSection(ini, TFeedSection{true});
    // ReadString sees the in-memory value, with no UpdateFile needed.
    EXPECT_EQ(ini.ReadString("Feed", "RunFeed", ""), "1");
}

} // namespace
} // namespace tobrel
