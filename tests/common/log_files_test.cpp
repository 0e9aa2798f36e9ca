#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

#include "common/log_files.h"
#include "common/program_folder.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

class LogFiles : public ::testing::Test {
protected:

    test::TProgramFolder FFolder;
};

TEST_F(LogFiles, CreatesThenAppendsTimeStampedCrLfLines) {
    EXPECT_TRUE(WriteErrorLog("TMainForm.PopFromMMF", "地震"));
    EXPECT_TRUE(WriteErrorLog("Label", ""));
    const std::string text = test::ReadWholeFile(FFolder.File("TobrelError.log"));
    const std::regex shape("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d-TMainForm\\.PopFromMMF:地震\r\n"
                           "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d-Label:\r\n");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    // UTF-8, no byte-order mark.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(LogFiles, InfoLogIsItsOwnFile) {
    WriteInfoLog("From Senvik", "Data Received");
    EXPECT_NE(test::ReadWholeFile(FFolder.File("TobrelInfo.log")).find("-From Senvik:Data Received\r\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(FFolder.File("TobrelError.log")));
}

TEST_F(LogFiles, MultiLineTextIsWrittenUnchanged) {
    AppendLineToFile(FFolder.File("x.log"), "a\nb");
    EXPECT_EQ(test::ReadWholeFile(FFolder.File("x.log")), "a\nb\r\n");
}

TEST_F(LogFiles, UnwritableFolderThrowsFromTheWriterButNotFromTheLogs) {
    const std::string missing = FFolder.File("no/such/folder/x.log");
    EXPECT_THROW(AppendLineToFile(missing, "x"), std::system_error);
    SetExeDir(FFolder.File("no/such/folder"));
    bool written = true;
    EXPECT_NO_THROW(written = WriteErrorLog("Label", "text"));
    EXPECT_FALSE(written);
}

} // namespace
} // namespace tobrel
