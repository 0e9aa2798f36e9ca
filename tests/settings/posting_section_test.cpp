/*
 * Tests the [Posting] section of Tobrel.ini. Settings are written with WriteIni or
 * WritePostingSection and read back through ReadIni or ReadPostingSection, and the exact key order
 * and CRLF layout of the written file are checked. Other tests cover a missing section, a new file
 * and out-of-range values, which fall back to defaults with or without an error-log line. They
 * also check that X's prefixed rule keys are read apart from the plain keys, and that the daily
 * post count is tied to an eight-digit date. Each test makes its own program folder, so the error
 * log it checks holds only that test's lines.
 */
#include <gtest/gtest.h>

#include "common/date_time.h"
#include "settings/ini_file.h"
#include "settings/options_settings.h"
#include "settings/posting_section.h"
#include "settings_test_support.h"

namespace tobrel {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

// Field-by-field equality over the settings these tests set, X's rules included through their own
// ==. A mismatch only shows as false, so callers stream the input text or file beside it for
// context.
bool SameSettings(const TPostingSettings& a, const TPostingSettings& b) {
    return a.TwitterEnabled == b.TwitterEnabled && a.TwitterApi == b.TwitterApi &&
           a.SignificantOnly == b.SignificantOnly && a.ReplyChain == b.ReplyChain &&
           a.DailyLimit == b.DailyLimit && a.PostedDate == b.PostedDate &&
           a.PostedCount == b.PostedCount && a.XRules == b.XRules;
}

// Every posting field is set away from its default, so a value that is not written or not read
// back shows as a mismatch. The other four settings objects stay default and are here only because
// WriteIni and ReadIni take all five together.
TEST(PostingSection, WrittenWithTheOtherSettingsAndReadBack) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    TOptionsWindowState window;
    TTokenPair tokens;
    TBulletinOptions options;
    TSendConditions conditions;
    TPostingSettings posting;
    posting.TwitterEnabled = false;
    posting.TwitterApi = TTwitterApi::V2;
    posting.SignificantOnly = true;
    posting.ReplyChain = true;
    posting.DailyLimit = 20;
    posting.PostedDate = "20261213";
    posting.PostedCount = 7;
    // Kinds is reached through ->, so an empty set is put in place before Add. The single kind is
    // then written as XKinds=quake.
    posting.XRules.Kinds = TKindSet();
    posting.XRules.Kinds->Add(TPostKind::pkQuakeInfo);
    posting.XRules.Prefectures = {"神奈川県"};
    posting.XRules.ReplyChain = false;
    {
        TIniFile ini(path);
        WriteIni(&ini, {window, tokens, options, conditions, posting});
        ini.UpdateFile();
    }
    const std::string file = ReadWholeFile(path);
    // The section is matched as one block. It checks the keys in this order, CRLF line ends,
    // booleans as 0 or 1, V2 as TwitterApi=2, XAreas as exactly the bytes shown, and the blank
    // line that closes the section.
    EXPECT_NE(file.find("[Posting]\r\nTwitterEnabled=0\r\nTwitterApi=2\r\nSignificantOnly=1\r\n"
                        "ReplyChain=1\r\nDailyLimit=20\r\nPostedDate=20261213\r\n"
                        "PostedCount=7\r\nXKinds=quake\r\nXAreas=\x90\x5F\x93\xDE\x90\xEC\x8C\xA7\r\n"
                        "XReplyChain=0\r\n\r\n"),
              std::string::npos)
        << file;

    TIniFile ini(path);
    TPostingSettings back;
    ReadIni(&ini, {window, tokens, options, conditions, back});
    EXPECT_TRUE(SameSettings(back, posting));

    // Back to the defaults: a section that exists is kept and written whole.
    TPostingSettings defaults;
    // Writing defaults into an ini that already holds [Posting] rewrites the section rather than
    // skipping it. TwitterApi becomes 1.1, PostedDate stays as a key with an empty value, and an
    // unset X rule drops its key.
    WriteIni(&ini, {window, tokens, options, conditions, defaults});
    EXPECT_EQ(ini.ReadString("Posting", "TwitterApi", ""), "1.1");
    EXPECT_EQ(ini.ReadString("Posting", "PostedDate", "x"), "");
    EXPECT_FALSE(ini.ValueExists("Posting", "XAreas")) << "a rule unset has no key";
    // Values the program wrote itself must read back without any error-log line.
    EXPECT_EQ(folder.ErrorLog(), "");
}

// A file from before the section existed. Reading replaces every field with the defaults, even a
// value the caller set. Writing the defaults back must leave the bytes unchanged and the ini
// unmodified, so no [Posting] section appears.
TEST(PostingSection, AFileWithoutItPostsAsBeforeAndStaysAsItWas) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    const std::string file = "[MainForm]\r\nLeft=1\r\n\r\n";
    WriteWholeFile(path, file);
    TIniFile ini(path);
    TPostingSettings posting;
    posting.DailyLimit = 99; // whatever the caller held is replaced by the defaults
    ReadPostingSection(ini, posting);
    EXPECT_TRUE(SameSettings(posting, TPostingSettings()));
    WritePostingSection(ini, posting);
    EXPECT_EQ(ini.ToBytes(), file);
    EXPECT_FALSE(ini.Modified());
}

// A file that does not exist yet reads TwitterApi as V2, unlike the V11 default an existing file
// without the key gets. The value must be written out so the next run, on a file that is no longer
// new, keeps V2.
TEST(PostingSection, ASettingsFileTobrelCreatesStartsOnApiV2) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    {
        TIniFile ini(path); // no file yet
        EXPECT_TRUE(ini.IsNew());
        TPostingSettings posting;
        ReadPostingSection(ini, posting);
        EXPECT_EQ(posting.TwitterApi, TTwitterApi::V2);
        WritePostingSection(ini, posting);
        ini.UpdateFile();
    }
    EXPECT_NE(ReadWholeFile(path).find("TwitterApi=2\r\n"), std::string::npos);
    // The file it wrote reads back as v2, and is no longer new.
    TIniFile again(path);
    EXPECT_FALSE(again.IsNew());
    TPostingSettings back;
    ReadPostingSection(again, back);
    EXPECT_EQ(back.TwitterApi, TTwitterApi::V2);
    // A file of an earlier run without the key stays on v1.1 (see above); so
    // does one that names v1.1.
    WriteWholeFile(path, "[Posting]\r\nTwitterApi=1.1\r\n");
    TIniFile old(path);
    ReadPostingSection(old, back);
    EXPECT_EQ(back.TwitterApi, TTwitterApi::V11);
    EXPECT_EQ(folder.ErrorLog(), "");
}

// Each case writes a fresh [Posting] section with the given lines and checks the whole result and
// the error log. The lambda with() builds the expected value as the defaults with one change.
TEST(PostingSection, ValuesOutOfRangeTakeTheDefault) {
    struct Case {
        const char* lines;
        TPostingSettings expected;
        const char* logged; // part of the error-log line; empty: no line
    };
    const auto with = [](auto change) {
        TPostingSettings s;
        change(s);
        return s;
    };
    // Some bad values fall back silently: TwitterEnabled=5, an empty TwitterApi, DailyLimit=many
    // and SignificantOnly=yes. Others log a line naming key, value and default: TwitterApi=v2
    // gives 1.1 and DailyLimit=-1 gives 0. A bad PostedDate also drops a good PostedCount, while a
    // bad PostedCount keeps its date.
    const Case cases[] = {
        {"TwitterApi=2\r\nTwitterEnabled=5\r\n",
         with([](TPostingSettings& s) { s.TwitterApi = TTwitterApi::V2; }), ""},
        {"TwitterApi=v2\r\n", TPostingSettings(), "[Posting] TwitterApi=v2 is not a valid value; 1.1"},
        {"TwitterApi=\r\nTwitterEnabled=0\r\n",
         with([](TPostingSettings& s) { s.TwitterEnabled = false; }), ""},
        {"DailyLimit=-1\r\n", TPostingSettings(), "DailyLimit=-1 is not a valid value; 0"},
        {"DailyLimit=many\r\nSignificantOnly=yes\r\n", TPostingSettings(), ""},
        {"DailyLimit=0x10\r\nReplyChain=1\r\n", with([](TPostingSettings& s) {
             // DailyLimit=0x10 is accepted as hexadecimal 16, not refused.
             s.DailyLimit = 16;
             s.ReplyChain = true;
         }),
         ""},
        {"PostedDate=20261313\r\nPostedCount=4\r\n", TPostingSettings(),
         "PostedDate=20261313 is not a valid value"},
        {"PostedDate=2026121\r\nPostedCount=4\r\n", TPostingSettings(), "PostedDate=2026121"},
        {"PostedDate=20261213\r\nPostedCount=-4\r\n",
         with([](TPostingSettings& s) { s.PostedDate = "20261213"; }), "PostedCount=-4"},
    };
    for (const Case& c : cases) {
        test::TProgramFolder folder;
        const std::string path = folder.File("Tobrel.ini");
        WriteWholeFile(path, std::string("[Posting]\r\n") + c.lines);
        TIniFile ini(path);
        TPostingSettings read;
        ReadPostingSection(ini, read);
        EXPECT_TRUE(SameSettings(read, c.expected)) << c.lines;
        const std::string log = folder.ErrorLog();
        // An empty fragment means no log line at all. Otherwise the line must carry the reader's
        // prefix and the section name.
        if (*c.logged == '\0')
            EXPECT_EQ(log, "") << c.lines;
        else
            EXPECT_NE(log.find(std::string("-TOptionsForm.ReadIni:") + "[Posting] "),
                      std::string::npos)
                << c.lines << log;
        // Finding an empty fragment always gives 0, so this check only binds for cases that expect
        // a line.
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.lines << log;
    }
}

// X's rules are X's keys with the prefix X; a bad one switches X off with
// one line naming X and the key, and is never read as its default; the other
// keys are read as usual.
TEST(PostingSection, XsRulesInItsOwnKeys) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // XMinIntensity=8 is outside 1 to 7, while XMinMagnitude=6.5 is good. MinIntensity=4 is not
    // one of X's keys.
    WriteWholeFile(path, "[Posting]\r\nTwitterEnabled=1\r\nXMinIntensity=8\r\nXMinMagnitude=6.5\r\n"
                         "MinIntensity=4\r\nDailyLimit=3\r\n");
    TIniFile ini(path);
    TPostingSettings read;
    ReadPostingSection(ini, read);
    // The bad key leaves MinIntensity unset but recorded by FindUnread, and turns TwitterEnabled
    // off though the file said 1. A magnitude of 6.5 is held in tenths as 65, and the unrelated
    // DailyLimit is still read.
    EXPECT_FALSE(read.XRules.MinIntensity);
    ASSERT_NE(FindUnread(read.XRules, "MinIntensity"), nullptr);
    EXPECT_FALSE(read.TwitterEnabled);
    EXPECT_EQ(read.XRules.MinMagnitude, 65);
    EXPECT_EQ(read.DailyLimit, 3);
    const std::string log = folder.ErrorLog();
    EXPECT_NE(log.find("X: [Posting] XMinIntensity=8: not an intensity (1 to 7, 5-, 5+, 6-, 6+); "
                       "X is switched off"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("MinIntensity=4"), std::string::npos) << "not X's key";
    // Writing back keeps the unread XMinIntensity=8 as it was instead of replacing it with the
    // unset value.
    WritePostingSection(ini, read);
    EXPECT_EQ(ini.ReadString("Posting", "XMinIntensity", ""), "8") << "what was not read stays";
}

// PostingDate gives eight digits with the year zero-padded, so year 987 gives 09870102.
// PostedToday returns the stored count only while PostedDate equals that day, so one second past
// 23:59:59 gives 0, as does an empty date.
TEST(PostingSection, TodaysCountBelongsToTodayOnly) {
    const TDateTime lateEvening = EncodeDateTime(2026, 12, 13, 23, 59, 59);
    const TDateTime nextMorning = EncodeDateTime(2026, 12, 14, 0, 0, 0);
    EXPECT_EQ(PostingDate(lateEvening), "20261213");
    EXPECT_EQ(PostingDate(EncodeDateTime(987, 1, 2, 3, 4, 5)), "09870102");
    TPostingSettings posting;
    posting.PostedDate = "20261213";
    posting.PostedCount = 12;
    EXPECT_EQ(PostedToday(posting, lateEvening), 12);
    EXPECT_EQ(PostedToday(posting, nextMorning), 0);
    posting.PostedDate.clear();
    EXPECT_EQ(PostedToday(posting, lateEvening), 0);
}

} // namespace
} // namespace tobrel
