#include <gtest/gtest.h>

#include "common/text_encoding.h"

namespace tobrel {
namespace {

TEST(TextEncoding, Utf16RoundTripAndCodeUnitCount) {
    const std::string text = "M5.1 震度３ 𠮷";
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide.size(), 11u); // the last character is a surrogate pair
    EXPECT_EQ(Utf16Length(text), 11u);
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(TextEncoding, BrokenUtf8AndLoneSurrogatesBecomeReplacementCharacters) {
    struct Case {
        std::string input;
        std::u16string expected;
    } cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xE6\x97", u"\uFFFD\uFFFD"},            // cut off at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.input;
    EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");
}

TEST(TextEncoding, Cp932RoundTrip) {
    const std::string sjis = "\x8B\xD9\x8B\x7D\x92\x6E\x90\x6B\x91\xAC\x95\xF1"; // 緊急地震速報
    EXPECT_EQ(Cp932ToUtf8(sjis), "緊急地震速報");
    EXPECT_EQ(Utf8ToCp932("緊急地震速報"), sjis);
    // Characters of the Windows code page that plain Shift_JIS lacks.
    EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932("①～")), "①～");
}

TEST(TextEncoding, InvalidCp932KeepsTheRestOfTheText) {
    // A lead byte followed by a comma, and a byte that is never valid.
    EXPECT_EQ(Cp932ToUtf8("a\x81,b\xA0" "c"), "a\xEF\xBF\xBD,b\xEF\xBF\xBD" "c");
    EXPECT_EQ(Cp932ToUtf8("end\x82"), "end\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToCp932("a😀b"), "a?b");
}

TEST(TextEncoding, SameTextIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(SameText("MainForm", "mainform"));
    EXPECT_TRUE(SameText("報番号", "報番号"));
    EXPECT_FALSE(SameText("ＡＢ", "ａｂ")); // full-width letters are not folded
    EXPECT_FALSE(SameText("abc", "abcd"));
}

TEST(TextEncoding, TryStrToInt) {
    long long v = 0;
    EXPECT_TRUE(TryStrToInt("-42", v));
    EXPECT_EQ(v, -42);
    EXPECT_TRUE(TryStrToInt("9223372036854775807", v));
    EXPECT_TRUE(TryStrToInt("-9223372036854775808", v));
    EXPECT_EQ(v, INT64_MIN);
    for (const char* bad : {"", "-", "1a", " 1", "9223372036854775808", "0x10"})
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
}

} // namespace
} // namespace tobrel
