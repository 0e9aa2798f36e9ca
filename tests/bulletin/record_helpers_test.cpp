/*
 * Tests two record helpers. CutFirstField splits a line at its first comma. StrToDateTimeEx2 reads
 * a fourteen-character stamp, returning 0 for a bad length or date without logging, and logging
 * one line when a part is not a number. The fixture gives each test its own program folder, so its
 * error log holds only that test's lines.
 */
#include <gtest/gtest.h>

#include "bulletin/record_helpers.h"
#include "common/program_folder.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

// The field is filled with "junk" first, to show it is overwritten even when the first field is
// empty.
TEST(CutFirstField, Cases) {
    struct Case {
        std::string line, field, rest;
    } cases[] = {
        {"a,b", "a", "b"}, {"a", "a", ""}, {",b", "", "b"}, {"", "", ""},
        {"a,", "a", ""},   {"a,,b", "a", ",b"},
    };
    // The text before the first comma becomes the field and the rest starts after that comma; with
    // no comma, the whole line becomes the field and nothing is left.
    for (Case c : cases) {
        std::string field = "junk";
        std::string line = c.line;
        CutFirstField(line, field);
        EXPECT_EQ(field, c.field) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

class StrToDateTime : public ::testing::Test {
protected:
    std::string ErrorLog() const { return FFolder.ErrorLog(); }

    // Each test gets its own folder, so the log it reads starts empty.
    test::TProgramFolder FFolder;
};

TEST_F(StrToDateTime, ReadsACompactStamp) {
    EXPECT_DOUBLE_EQ(StrToDateTimeEx2("20140413224902"), EncodeDateTime(2014, 4, 13, 22, 49, 2));
    EXPECT_EQ(ErrorLog(), "");
}

// The cases are 13 and 15 characters, month 13, the 30th day of month 2, hour 24 and 12
// characters; each gives 0 with nothing logged.
TEST_F(StrToDateTime, WrongLengthOrImpossibleDateGivesZeroSilently) {
    // The length is counted in characters: 11 ASCII digits and one 3-byte
    // character are 14 bytes but 12 characters.
    for (const char* text : {"2014041322490", "", "201404132249021", "20141313224902",
                             "20140230000000", "20140413246000", "20140413224時"})
        EXPECT_EQ(StrToDateTimeEx2(text), 0.0) << text;
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(StrToDateTime, NonNumericPartGivesZeroAndOneErrorLine) {
    // A full-width digit is one character: 14 characters, 16 bytes, and the
    // part that holds it is logged whole.
    const struct {
        const char* Text;
        const char* Part;
    } cases[] = {{"2014041322490X", "0X"}, {"2014041322490２", "0２"}};
    for (const auto& c : cases) {
        // A new folder for each case means exactly one line is counted in each log.
        test::TProgramFolder folder;
        EXPECT_EQ(StrToDateTimeEx2(c.Text), 0.0) << c.Text;
        const std::string log = folder.ErrorLog();
        EXPECT_NE(log.find(std::string("-StrToDateTimeEx2:'") + c.Part +
                           "' is not a valid integer value\r\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

} // namespace
} // namespace tobrel
