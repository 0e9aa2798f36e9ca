/*
 * Tests OutputTempLog, which appends each entry to Temp.log with a timestamp and a dash in front.
 * Entries follow one another with no line break added between them. The leading mark is added to
 * the file only once an entry outside ASCII is written. An older file in the ANSI code page is
 * converted, an empty folder falls back to the program folder, and write failures are thrown to
 * the caller. The fixture helpers send every write through the folder and clock of the
 * TBulletinTest base.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "bulletin/temp_log.h"
#include "bulletin_fixture.h"

namespace tobrel {
namespace {

using ::testing::IsEmpty;

// This prefix must head the file once it holds text outside ASCII; a file with only ASCII entries
// is left without it.
const std::string Bom = "\xEF\xBB\xBF";

class TempLog : public test::TBulletinTest {
protected:
    // Every test writes through this helper, so every entry gets the same folder and clock from
    // the base fixture.
    void Write(const std::string& text) { OutputTempLog(text, Folder(), Clock()); }
    std::string File() const { return Folder() + "/Temp.log"; }
    std::string Contents() const { return test::ReadWholeFile(File()); }
};

TEST_F(TempLog, EntriesFollowOneAnotherWithoutLineBreaks) {
    Write("マグニチュード:-");
    Write("SList: a=1\r\n");
    Write("x");
    EXPECT_EQ(Contents(), Bom + "2026/12/13 09:30:15-マグニチュード:-" +
                              "2026/12/13 09:30:15-SList: a=1\r\n" + "2026/12/13 09:30:15-x");
}

// The mark goes in front of the old bytes at the head of the file, not at the point where the new
// entry starts.
TEST_F(TempLog, AsciiFileWithoutMarkGetsItWithTheFirstOtherEntry) {
    test::WriteWholeFile(File(), "old-ascii");
    Write("plain");
    EXPECT_EQ(Contents(), "old-ascii2026/12/13 09:30:15-plain");
    Write("震度");
    EXPECT_EQ(Contents(), Bom + "old-ascii2026/12/13 09:30:15-plain2026/12/13 09:30:15-震度");
}

TEST_F(TempLog, FileFromAnOlderWriterInTheAnsiCodePageIsConverted) {
    test::WriteWholeFile(File(), "\x93\xFA\x96\x7B"); // 日本 in code page 932
    Write("震度");
    EXPECT_EQ(Contents(), Bom + "日本2026/12/13 09:30:15-震度");
    // The conversion must leave no side file named .new behind.
    EXPECT_FALSE(std::filesystem::exists(File() + ".new"));
}

TEST_F(TempLog, FolderFromTheProgramWhenNoneIsGiven) {
    OutputTempLog("x", "", Clock());
    EXPECT_EQ(Contents(), Bom + "2026/12/13 09:30:15-x");
}

TEST_F(TempLog, UnwritableFileIsReportedToTheCaller) {
    // A directory that has the log's own name makes the file impossible to open for writing.
    std::filesystem::create_directory(File());
    EXPECT_THROW(Write("震度"), std::system_error);
    EXPECT_THROW(OutputTempLog("x", Folder() + "/no/such/folder", Clock()), std::system_error);
    // Both failures reach the caller as std::system_error, and neither is also recorded in the
    // error log.
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

} // namespace
} // namespace tobrel
