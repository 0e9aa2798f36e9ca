/*
 * Tests that ReadIni and WriteIni carry the options window's state between a TIniFile and a model
 * of that window. The model starts from fixed values, and ReadIni fills it through the bundle from
 * Settings(). WriteIni then changes the TIniFile in memory, and UpdateFile or ToBytes gives the
 * bytes that are checked. The cases cover the defaults when there is no file and the template text
 * form. They also cover the scrambled secret, the two condition modes, and keys written only when
 * present or changed. The rest are byte-identical round trips in both encodings, a failing key
 * that stops writing, and a null TIniFile.
 */
#include <gtest/gtest.h>

#include "bulletin/item_names.h"
#include "common/scrambling.h"
#include "common/text_encoding.h"
#include "settings/ini_file.h"
#include "settings/options_settings.h"
#include "settings/template_text.h"
#include "settings_test_support.h"

namespace tobrel {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

// The state the options window starts with, before the settings are read.
struct TWindowModel {
    // Starts at 0,0 so that a later 200 can only have come from ReadIni's defaults.
    TOptionsWindowState Window{0, 0};
    TTokenPair Tokens;
    TBulletinOptions Options;
    TSendConditions Conditions;
    TPostingSettings Posting;
    // ReadIni fills this model's members through the returned bundle, as the later checks on
    // model.Window show, so the bundle refers to these members rather than holding copies of them.
    TOptionsSettings Settings() { return {Window, Tokens, Options, Conditions, Posting}; }
};

// The default EEW template as stored: entries joined by commas with a trailing comma, the form
// TemplateToSettings produces; reading it back gives 33 entries.
const std::string kDefaultBody =
    "[[緊急地震速報]],現在時間,[現在],<改行>,報番号,最終報,<全角空白>,警報地域の数,<改行>,"
    "[発生：],地震発生時刻,<改行>,[震源：],震央地名,<全角空白>,震源の緯度・経度,<全角空白>,"
    "震源の深さ,<改行>,[規模：],[M],マグニチュード,<全角空白>,[最大],最大震度,<改行>,[予想：],"
    "現在地の予想震度,<全角空白>,S波の猶予時間,<全角空白>,現在地の警報,メイン画像URL,";
// The default KMM template in the same stored form; it reads back as 17 entries.
const std::string kDefaultKmmBody =
    "[[強震モニタ監視]],現在時間,[現在],<改行>,報番号,<全角空白>,[検出：],検出時刻,<改行>,"
    "[推定震度：],推定震度,<改行>,検出都道府県の数,[都道府県で検出],<改行>,検出都道府県リスト,"
    "メイン画像URL,";

TEST(OptionsSettings, NoFileGivesTheDefaultsAndSixteenKeysInOrderAtExit) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    TIniFile ini(path);
    TWindowModel model;
    // The path does not exist yet, so every value comes from ReadIni's defaults, and no error is
    // logged for the missing file.
    ReadIni(&ini, model.Settings());

    EXPECT_EQ(model.Window.Left, 200);
    EXPECT_EQ(model.Window.Top, 200);
    EXPECT_EQ(model.Tokens.AccessToken, "");
    EXPECT_EQ(model.Tokens.AccessTokenSecret, "");
    EXPECT_TRUE(model.Options.CheckBox5);
    EXPECT_FALSE(model.Options.CheckBox1);
    EXPECT_EQ(model.Options.EewTemplate.size(), 33u);
    EXPECT_EQ(model.Options.KmmTemplate.size(), 17u);
    EXPECT_FALSE(model.Conditions.CheckBox6());
    EXPECT_TRUE(model.Conditions.RadioButton12());
    EXPECT_TRUE(model.Conditions.SenvikPopupCon());
    EXPECT_FALSE(model.Conditions.GroupBox14Enabled());
    // The expected texts are the stored numbers halved with one decimal: ConMagValue 10 gives 5.0
    // and ConShindoValue 7 gives 3.5, the values written below.
    EXPECT_EQ(model.Conditions.Edit8(), "5.0");
    EXPECT_EQ(model.Conditions.Edit7(), "3.5");

    // WriteIni only changes the in-memory file; UpdateFile is what puts the bytes on disk.
    WriteIni(&ini, model.Settings());
    ini.UpdateFile();
    // Exact bytes: CP932, CRLF line ends, keys in this order and a blank line after each section.
    EXPECT_EQ(ReadWholeFile(path),
              Utf8ToCp932("[MainForm]\r\n"
                          "Left=200\r\n"
                          "Top=200\r\n"
                          "AccessToken=\r\n"
                          "AccessTokenSecret=\r\n"
                          "ConEnabled=0\r\n"
                          "SendOnlyOnKeiho=0\r\n"
                          "ConMagValue=10\r\n"
                          "ConShindoValue=7\r\n"
                          "UseSenvikCondition=1\r\n"
                          "MagEnabled=0\r\n"
                          "ShindoEnabled=1\r\n"
                          "\r\n"
                          "[Contents]\r\n"
                          "EEWEnabled=1\r\n"
                          "Body=" + kDefaultBody + "\r\n"
                          "GoogleMapsURL=https://maps.google.com/maps?t=k&ll=36.0,136.0&q=LatLon&z=5\r\n"
                          "KMMEnabled=0\r\n"
                          "KMMBody=" + kDefaultKmmBody + "\r\n"
                          "\r\n"
                          // A file Tobrel creates starts on X API v2.
                          "[Posting]\r\n"
                          "TwitterEnabled=1\r\n"
                          "TwitterApi=2\r\n"
                          "SignificantOnly=0\r\n"
                          "ReplyChain=0\r\n"
                          "DailyLimit=0\r\n"
                          "PostedDate=\r\n"
                          "PostedCount=0\r\n"
                          "\r\n"));
    EXPECT_EQ(folder.ErrorLog(), "");
}

TEST(OptionsSettings, StoredTemplates) {
    struct Case {
        const char* stored;
        TTemplate entries;
    };
    // A stored template without 報番号 gets it put first, while one that already holds it anywhere
    // keeps its order. The empty string gives only 報番号. A trailing comma ends the list without
    // adding an entry, but ",," keeps an empty entry between, so "," alone gives one empty entry.
    const Case cases[] = {
        {"", {"報番号"}},
        {"[a],現在時間,", {"報番号", "[a]", "現在時間"}},
        {"a,,b,", {"報番号", "a", "", "b"}},
        {"x,報番号,<コンマ>", {"x", "報番号", "<コンマ>"}},
        {",", {"報番号", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplateFromSettings(c.stored), c.entries) << "stored \"" << c.stored << "\"";
    // Writing joins with commas, keeps empty entries and always ends with a comma.
    EXPECT_EQ(TemplateToSettings({"報番号", "", "[M]"}), "報番号,,[M],");
    // An entry holding a comma or a line break could not be read back as one entry, so it is
    // refused with std::invalid_argument.
    EXPECT_THROW(TemplateToSettings({"報番号", "[a,b]"}), std::invalid_argument);
    EXPECT_THROW(TemplateToSettings({"報番号", "[a\r\nb]"}), std::invalid_argument);
}

TEST(OptionsSettings, ReadsTemplatesSwitchesAndTokens) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // Left=0x10 is read as hexadecimal 16, while Top=abc is no number and falls back to 200. The
    // secret is stored through Encrypt and comes back plain. EEWEnabled=2 counts as true, and an
    // empty Body gives just 報番号.
    WriteWholeFile(path, Utf8ToCp932("[MainForm]\r\nLeft=0x10\r\nTop=abc\r\nAccessToken=12-ab\r\n"
                                     "AccessTokenSecret=" + Encrypt("s3cr3t") + "\r\n\r\n"
                                     "[Contents]\r\nEEWEnabled=2\r\nBody=\r\nKMMEnabled=yes\r\n"
                                     "KMMBody=[地震],検出時刻,\r\n\r\n"));
    TIniFile ini(path);
    TWindowModel model;
    // Preset to false so that the true checked below can only come from the file.
    model.Options.CheckBox5 = false;
    ReadIni(&ini, model.Settings());
    EXPECT_EQ(model.Window.Left, 16);
    EXPECT_EQ(model.Window.Top, 200);
    EXPECT_EQ(model.Tokens.AccessToken, "12-ab");
    EXPECT_EQ(model.Tokens.AccessTokenSecret, "s3cr3t");
    EXPECT_TRUE(model.Options.CheckBox5);
    EXPECT_EQ(model.Options.EewTemplate, TTemplate{"報番号"});
    EXPECT_FALSE(model.Options.CheckBox1); // "yes" is no number: the default
    EXPECT_EQ(model.Options.KmmTemplate, (TTemplate{"報番号", "[地震]", "検出時刻"}));

    // A text that is no number falls to each key's own default, which is why "yes" gives true here
    // while KMMEnabled=yes gave false above.
    for (const auto& [stored, expected] : {std::pair{"0", false}, {"1", true}, {"yes", true}}) {
        WriteWholeFile(path, std::string("[Contents]\r\nEEWEnabled=") + stored + "\r\n");
        // A fresh TIniFile for each case, since each one reads the file written just before it.
        TIniFile again(path);
        ReadIni(&again, model.Settings());
        EXPECT_EQ(model.Options.CheckBox5, expected) << stored;
    }
}

TEST(OptionsSettings, TheSecretIsStoredScrambledAndAnEmptyOneStaysEmpty) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    TWindowModel model;
    // The secret holds non-ASCII text, so the check below proves it is turned into CP932 before
    // Encrypt.
    model.Tokens = {"12-ab", "s3cr3t-ひみつ"};
    {
        TIniFile ini(path);
        WriteIni(&ini, model.Settings());
        ini.UpdateFile();
    }
    const std::string file = ReadWholeFile(path);
    EXPECT_EQ(file.find("s3cr3t"), std::string::npos);
    EXPECT_NE(file.find("AccessTokenSecret=" + Encrypt(Utf8ToCp932("s3cr3t-ひみつ")) + "\r\n"),
              std::string::npos);

    TIniFile ini(path);
    TWindowModel back;
    ReadIni(&ini, back.Settings());
    EXPECT_EQ(back.Tokens.AccessTokenSecret, "s3cr3t-ひみつ");

    // Clearing the secret writes an empty value rather than a scrambled empty string.
    back.Tokens.AccessTokenSecret.clear();
    WriteIni(&ini, back.Settings());
    EXPECT_NE(ini.ToBytes().find("AccessTokenSecret=\r\n"), std::string::npos);
    TWindowModel empty;
    // Preset so that the check shows an empty stored secret replaces the old value instead of
    // leaving it.
    empty.Tokens.AccessTokenSecret = "was here";
    WriteWholeFile(path, "[MainForm]\r\nAccessTokenSecret=\r\n");
    TIniFile emptyIni(path);
    ReadIni(&emptyIni, empty.Settings());
    EXPECT_EQ(empty.Tokens.AccessTokenSecret, "");
}

// UseSenvikCondition=1 picks RadioButton12, and Senvik() takes SendOnlyOnKeiho and ConMagValue
// from the file. Edit8 shows 12 halved as 6.0, and GroupBox14 is disabled. Exit must write these
// same values back.
TEST(OptionsSettings, SiblingModeStartAndExitWritesTheOwnValuesBack) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    WriteWholeFile(path, "[MainForm]\r\nUseSenvikCondition=1\r\nSendOnlyOnKeiho=1\r\n"
                         "MagEnabled=1\r\nShindoEnabled=0\r\nConMagValue=12\r\n\r\n");
    TIniFile ini(path);
    TWindowModel model;
    ReadIni(&ini, model.Settings());
    EXPECT_TRUE(model.Conditions.RadioButton12());
    EXPECT_TRUE(model.Conditions.Senvik().Keiho);
    EXPECT_EQ(model.Conditions.Senvik().Mag, 12);
    EXPECT_EQ(model.Conditions.Edit8(), "6.0");
    EXPECT_FALSE(model.Conditions.GroupBox14Enabled());

    WriteIni(&ini, model.Settings());
    const std::string bytes = ini.ToBytes();
    for (const char* line : {"SendOnlyOnKeiho=1\r\n", "MagEnabled=1\r\n", "ShindoEnabled=0\r\n",
                             "ConMagValue=12\r\n", "UseSenvikCondition=1\r\n"})
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
}

// UseSenvikCondition=0 picks RadioButton11 and enables GroupBox14. Self() takes ConShindoValue 9,
// shown in Edit7 as 4.5, and ConEnabled=1 ticks CheckBox6.
TEST(OptionsSettings, OwnModeShowsTheOwnSetEditable) {
    test::TProgramFolder folder;
    WriteWholeFile(folder.File("Tobrel.ini"),
                   "[MainForm]\r\nUseSenvikCondition=0\r\nConShindoValue=9\r\nConEnabled=1\r\n");
    TIniFile ini(folder.File("Tobrel.ini"));
    TWindowModel model;
    ReadIni(&ini, model.Settings());
    EXPECT_TRUE(model.Conditions.RadioButton11());
    EXPECT_FALSE(model.Conditions.SenvikPopupCon());
    EXPECT_TRUE(model.Conditions.GroupBox14Enabled());
    EXPECT_TRUE(model.Conditions.CheckBox6());
    EXPECT_EQ(model.Conditions.Self().Shindo, 9);
    EXPECT_EQ(model.Conditions.Edit7(), "4.5");
}

// The text 5- is read as intensity 5. QuakeInfoEnabled and TsunamiInfoTemplate are missing, so
// they take their defaults. TsunamiForecastEnabled starts false and is then changed, so that only
// it, of the missing keys, gets written.
TEST(OptionsSettings, QuakeInfoKeysAreWrittenOnceTheyDifferFromTheDefaults) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    WriteWholeFile(path,
                   Utf8ToCp932("[Contents]\r\nTsunamiInfoEnabled=1\r\n"
                               "QuakeInfoMinIntensity=5-\r\nQuakeInfoBody=[震度],震度一覧,\r\n"));
    {
        TIniFile ini(path);
        TWindowModel model;
        ReadIni(&ini, model.Settings());
        const TBulletinOptions& options = model.Options;
        EXPECT_EQ(options.QuakeInfoMinIntensity, 5);
        // The kind of information comes back first when the file lacks it.
        EXPECT_EQ(options.QuakeInfoTemplate, (TTemplate{"情報の種類", "[震度]", "震度一覧"}));
        EXPECT_EQ(options.TsunamiInfoTemplate, DefaultTsunamiInfoTemplate());
        EXPECT_TRUE(options.QuakeInfoEnabled);
        EXPECT_FALSE(options.TsunamiForecastEnabled);
        model.Options.TsunamiForecastEnabled = true;
        WriteIni(&ini, model.Settings());
        ini.UpdateFile();
    }
    const std::string written = Cp932ToUtf8(ReadWholeFile(path));
    // Keys the file held stay, even at their default; of the others only the changed one comes.
    EXPECT_NE(written.find("TsunamiInfoEnabled=1\r\n"), std::string::npos);
    EXPECT_NE(written.find("QuakeInfoMinIntensity=5-\r\n"), std::string::npos);
    EXPECT_NE(written.find("QuakeInfoBody=情報の種類,[震度],震度一覧,\r\n"), std::string::npos);
    EXPECT_NE(written.find("TsunamiForecastEnabled=1\r\n"), std::string::npos);
    EXPECT_EQ(written.find("QuakeInfoEnabled"), std::string::npos);
    EXPECT_EQ(written.find("TsunamiInfoBody"), std::string::npos);
    EXPECT_EQ(folder.ErrorLog(), "");

    // 5弱 is not accepted as an intensity, so the preset 9 is replaced by the default 3, with one
    // log line naming the key, value and fallback.
    WriteWholeFile(path, Utf8ToCp932("[Contents]\r\nQuakeInfoMinIntensity=5弱\r\n"));
    TIniFile bad(path);
    TWindowModel model;
    model.Options.QuakeInfoMinIntensity = 9;
    ReadIni(&bad, model.Settings());
    EXPECT_EQ(model.Options.QuakeInfoMinIntensity, 3);
    EXPECT_NE(folder.ErrorLog().find("TOptionsForm.ReadIni:[Contents] QuakeInfoMinIntensity=5弱 is "
                                     "not an intensity; 3 is used"),
              std::string::npos);
}

// TsunamiObsMinHeight is read in metres and kept in tenths: 0.5 gives 5, and 30 tenths is written
// back as 3. NankaiBody gets 情報の種類 put first, as the quake body does.
TEST(OptionsSettings, KeysOfTsunamiObservationsLongPeriodAndTheNankaiTrough) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    WriteWholeFile(path, Utf8ToCp932("[Contents]\r\nTsunamiObsMinHeight=0.5\r\n"
                                     "LongPeriodMinClass=2\r\nNankaiBody=見出し,\r\n"));
    {
        TIniFile ini(path);
        TWindowModel model;
        ReadIni(&ini, model.Settings());
        const TBulletinOptions& options = model.Options;
        EXPECT_EQ(options.TsunamiObsMinTenths, 5);
        EXPECT_EQ(options.LongPeriodMinClass, 2);
        EXPECT_EQ(options.NankaiTemplate, (TTemplate{"情報の種類", "見出し"}));
        EXPECT_TRUE(options.TsunamiObsEnabled);
        EXPECT_FALSE(options.TideTimesEnabled);
        EXPECT_EQ(options.TsunamiObsTemplate, DefaultTsunamiObsTemplate());
        model.Options.TideTimesEnabled = true;
        model.Options.TsunamiObsMinTenths = 30;
        WriteIni(&ini, model.Settings());
        ini.UpdateFile();
    }
    const std::string written = Cp932ToUtf8(ReadWholeFile(path));
    EXPECT_NE(written.find("TsunamiObsMinHeight=3\r\n"), std::string::npos);
    EXPECT_NE(written.find("TideTimesEnabled=1\r\n"), std::string::npos);
    EXPECT_NE(written.find("LongPeriodMinClass=2\r\n"), std::string::npos);
    EXPECT_EQ(written.find("TsunamiObsBody"), std::string::npos);
    EXPECT_EQ(written.find("LongPeriodEnabled"), std::string::npos);
    EXPECT_EQ(folder.ErrorLog(), "");

    // Values out of range take their defaults, each with one line.
    for (const char* height : {"-1", "100", "1m", ""}) {
        WriteWholeFile(path, Utf8ToCp932(std::string("[Contents]\r\nTsunamiObsMinHeight=") +
                                         height + "\r\nLongPeriodMinClass=5\r\n"));
        TIniFile bad(path);
        TWindowModel model;
        ReadIni(&bad, model.Settings());
        EXPECT_EQ(model.Options.TsunamiObsMinTenths, 10) << height;
        EXPECT_EQ(model.Options.LongPeriodMinClass, 3);
    }
    EXPECT_NE(folder.ErrorLog().find("TOptionsForm.ReadIni:[Contents] TsunamiObsMinHeight=1m is "
                                     "not a height in metres; 1 is used"),
              std::string::npos);
    EXPECT_NE(folder.ErrorLog().find("LongPeriodMinClass=5 is not a class from 1 to 4; 3 is used"),
              std::string::npos);
}

// A file the user keeps by hand, with Japanese templates, a comment, an
// unknown key and the "Service" section, in CP932 and in UTF-8 with a mark.
class UserFile : public ::testing::TestWithParam<bool> {};

// Runs once for CP932 and once for UTF-8 with its byte-order mark. The file holds a comment line,
// an unknown key, a non-default maps URL and a Service section, and all of them must come back
// unchanged.
TEST_P(UserFile, StartAndExitWriteItBackByteIdenticalApartFromChangedValues) {
    const bool utf8 = GetParam();
    const auto encode = [&](const std::string& text) {
        return utf8 ? "\xEF\xBB\xBF" + text : Utf8ToCp932(text);
    };
    // Builds the whole file with only Left left open, so the second pass can expect the same bytes
    // with one value changed.
    const auto file = [&](const std::string& left) {
        return encode("; 自分用の設定\r\n"
                      "[MainForm]\r\nLeft=" + left + "\r\nTop=120\r\nAccessToken=12-ab\r\n"
                      "AccessTokenSecret=" + Encrypt("s3cr3t") + "\r\n"
                      "ConEnabled=1\r\nSendOnlyOnKeiho=0\r\nConMagValue=8\r\nConShindoValue=6\r\n"
                      "UseSenvikCondition=0\r\nMagEnabled=1\r\nShindoEnabled=1\r\nMyOwnKey=残す\r\n"
                      "\r\n"
                      "[Contents]\r\nEEWEnabled=1\r\nBody=[[地震速報]],報番号,<全角空白>,震央地名,"
                      "<コンマ>,[表示ソ～],メイン画像URL,\r\n"
                      "GoogleMapsURL=https://maps.example.jp/?q=LatLon\r\nKMMEnabled=1\r\n"
                      "KMMBody=報番号,推定震度,\r\n"
                      "\r\n"
                      "[Service]\r\nApiHost=127.0.0.1:8443\r\nUnlockPassword=別の合言葉\r\n"
                      "\r\n");
    };
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    WriteWholeFile(path, file("30"));

    TIniFile ini(path);
    TWindowModel model;
    ReadIni(&ini, model.Settings());
    // Body already holds 報番号, so nothing is put first and [表示ソ～] stays at index 5. In CP932 the
    // trail byte of ソ is 0x5C, the backslash byte, and the entry has to come through whole.
    EXPECT_EQ(model.Options.EewTemplate[5], "[表示ソ～]");
    WriteIni(&ini, model.Settings());
    ini.UpdateFile();
    // Reading and writing without changes must give back the very same bytes.
    EXPECT_EQ(ReadWholeFile(path), file("30"));

    TIniFile again(path);
    TWindowModel moved;
    ReadIni(&again, moved.Settings());
    // The only change, so the only difference in the written file must be the Left line.
    moved.Window.Left = 640;
    WriteIni(&again, moved.Settings());
    again.UpdateFile();
    EXPECT_EQ(ReadWholeFile(path), file("640"));
    EXPECT_EQ(folder.ErrorLog(), "");
}

// Names the two runs by their encoding.
INSTANTIATE_TEST_SUITE_P(, UserFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Utf8Bom" : "Cp932"; });

// The template entry [a,b] makes the Body write fail. WriteIni logs it with a leading minus and
// stops there without throwing out. EEWEnabled, written earlier, is set, but KMMEnabled keeps the
// loaded 0 although CheckBox1 is true. The secret, written before the failure, must not show up in
// the log.
TEST(OptionsSettings, AFailedKeyStopsWritingAndIsLoggedWithoutTheSecret) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    WriteWholeFile(path, "[Contents]\r\nKMMEnabled=0\r\n\r\n");
    TIniFile ini(path);
    TWindowModel model;
    model.Tokens = {"12-ab", "s3cr3t"};
    model.Options.CheckBox1 = true;
    model.Options.EewTemplate = {"報番号", "[a,b]"}; // never made by the editor
    WriteIni(&ini, model.Settings());

    const std::string log = folder.ErrorLog();
    EXPECT_NE(log.find("-TOptionsForm.WriteIni:the template entry \"[a,b]\""), std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(ini.ReadString("Contents", "EEWEnabled", ""), "1"); // before the failure
    EXPECT_FALSE(ini.ValueExists("Contents", "Body"));
    EXPECT_EQ(ini.ReadString("Contents", "KMMEnabled", ""), "0"); // after: as loaded
}

// With a null TIniFile both calls leave the model as it was. RadioButton12 stays false, although
// ReadIni's default would have made it true.
TEST(OptionsSettings, WithoutAnIniFileNothingHappens) {
    TWindowModel model;
    model.Window = {1, 2};
    ReadIni(nullptr, model.Settings());
    WriteIni(nullptr, model.Settings());
    EXPECT_EQ(model.Window.Left, 1);
    EXPECT_FALSE(model.Conditions.RadioButton12());
}

} // namespace
} // namespace tobrel
