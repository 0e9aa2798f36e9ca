#include <gtest/gtest.h>

#include "bulletin/record_helpers.h"
#include "common/program_folder.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

TEST(CutFirstField, Cases) {
    struct Case {
        std::string line, field, rest;
    } cases[] = {
        {"a,b", "a", "b"}, {"a", "a", ""}, {",b", "", "b"}, {"", "", ""},
        {"a,", "a", ""},   {"a,,b", "a", ",b"},
    };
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

    test::TProgramFolder FFolder;
};

TEST_F(StrToDateTime, ReadsACompactStamp) {
    EXPECT_DOUBLE_EQ(StrToDateTimeEx2("20140413224902"), EncodeDateTime(2014, 4, 13, 22, 49, 2));
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(StrToDateTime, WrongLengthOrImpossibleDateGivesZeroSilently) {
    for (const char* text : {"2014041322490", "", "201404132249021", "20141313224902",
                             "20140230000000", "20140413246000"})
        EXPECT_EQ(StrToDateTimeEx2(text), 0.0) << text;
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(StrToDateTime, NonNumericPartGivesZeroAndOneErrorLine) {
    EXPECT_EQ(StrToDateTimeEx2("2014041322490X"), 0.0);
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("-StrToDateTimeEx2:'0X' is not a valid integer value\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

} // namespace
} // namespace tobrel
