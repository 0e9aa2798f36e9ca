/*
 * Checks TIniFile, which loads an ini file into memory, serves typed reads and writes by section
 * and key in any letter case, and writes the file back with UpdateFile. The tests cover the layout
 * of new and hand-edited files and the parsing of integers and booleans. They also cover four
 * encodings told apart by their byte-order mark, with byte-identical round trips. Further tests
 * take broken or random bytes, duplicates, deletions, a folder in the way or gone, refused line
 * breaks, and the switch to UTF-8 when text does not fit CP932. The last one sees a file that
 * another program replaced. Each test uses a TProgramFolder, whose error and info logs show what
 * TIniFile reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <sys/stat.h>

#include "common/text_encoding.h"
#include "settings/ini_file.h"
#include "settings_test_support.h"

namespace tobrel {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::WriteWholeFile;

TEST(IniFile, NewFileIsCp932InWriteOrderWithOneEmptyLineAfterEachSection) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // A missing file loads with no problem reported, and every read returns its default.
    TIniFile ini(path);
    EXPECT_EQ(ini.LoadProblem(), "");
    EXPECT_FALSE(ini.SectionExists("MainForm"));
    EXPECT_EQ(ini.ReadInteger("MainForm", "Left", 200), 200);
    EXPECT_EQ(ini.ReadString("Contents", "Body", "def"), "def");

    ini.WriteInteger("MainForm", "Left", -5);
    ini.WriteString("Contents", "Body", "報番号,[表示],");
    ini.WriteBool("mainform", "ConEnabled", true); // same section, any case
    ini.WriteBool("MainForm", "MagEnabled", false);
    // New sections and keys come out in write order, with CRLF line ends and one empty line after
    // each section.
    ini.UpdateFile();

    // "報番号,[表示]," in code page 932; 表 has the trail byte 0x5C.
    const std::string body = "\x95\xF1\x94\xD4\x8D\x86,[\x95\x5C\x8E\xA6],";
    EXPECT_EQ(ReadWholeFile(path), "[MainForm]\r\nLeft=-5\r\nConEnabled=1\r\nMagEnabled=0\r\n\r\n"
                                   "[Contents]\r\nBody=" + body + "\r\n\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // UpdateFile creates the file readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TIniFile again(path);
    // A file without a byte-order mark is taken as CP932.
    EXPECT_EQ(again.Encoding(), TIniEncoding::Cp932);
    // Section and key names match in any letter case on reading as well.
    EXPECT_EQ(again.ReadString("CONTENTS", "body", ""), "報番号,[表示],");
    EXPECT_EQ(again.ReadInteger("MainForm", "Left", 0), -5);
}

TEST(IniFile, WritesInPlaceAndKeepsWhatTheUserWrote) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // The file mixes comments, spaces around =, a key the program does not know and a line without
    // =, and all of them must survive writing.
    WriteWholeFile(path, "; written by hand\r\n"
                         "[MainForm]\r\n"
                         "Left=10\r\n"
                         "; my note\r\n"
                         "Top = 7\r\n"
                         "Extra=keep me\r\n"
                         "a line without equals\r\n"
                         "\r\n"
                         "[Service]\r\n"
                         "ApiHost=127.0.0.1:8443\r\n"
                         "\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("MainForm", "Top", 0), 7);
    // A comment line is no key, even when asked for by its exact text.
    EXPECT_EQ(ini.ReadString("MainForm", "; my note", "none"), "none");
    EXPECT_FALSE(ini.ValueExists("MainForm", "a line without equals"));

    ini.WriteInteger("MainForm", "LEFT", 10); // same value: the line stays as it is
    // Top = 7 was read with the spaces trimmed; the changed line is written anew as Top=8.
    ini.WriteInteger("MainForm", "Top", 8);
    // A new key goes after the section's last line and before its empty line; a new section goes
    // at the end.
    ini.WriteString("MainForm", "AccessToken", "t");
    ini.WriteBool("Contents", "EEWEnabled", true);
    ini.UpdateFile();

    EXPECT_EQ(ReadWholeFile(path), "; written by hand\r\n"
                                   "[MainForm]\r\n"
                                   "Left=10\r\n"
                                   "; my note\r\n"
                                   "Top=8\r\n"
                                   "Extra=keep me\r\n"
                                   "a line without equals\r\n"
                                   "AccessToken=t\r\n"
                                   "\r\n"
                                   "[Service]\r\n"
                                   "ApiHost=127.0.0.1:8443\r\n"
                                   "\r\n"
                                   "[Contents]\r\n"
                                   "EEWEnabled=1\r\n"
                                   "\r\n");
    // Keeping the line without = raises no error.
    EXPECT_EQ(folder.ErrorLog(), "");
}

TEST(IniFile, IntegersAndBooleans) {
    test::TProgramFolder folder;
    struct Case {
        const char* text;
        int expected; // with the default 42
    };
    // ReadInteger takes decimal with a sign, and 0x hex in either case of up to 32 bits. It trims
    // spaces and gives the default for anything else. Hex is read as 32 unsigned bits, so
    // 0xFFFFFFFF gives -1, while decimal 2147483648 overflows and gives 42.
    const Case cases[] = {
        {"12", 12},          {"-5", -5},       {"+3", 3},         {"0x1F", 31},
        {"0XfF", 255},       {"0xFFFFFFFF", -1}, {"2147483647", 2147483647},
        {"2147483648", 42},  {"0x100000000", 42}, {"abc", 42},    {"", 42},
        {"1.5", 42},         {"0x", 42},       {"0x1G", 42},      {"12abc", 42},
        {"  9  ", 9},        {"$10", 42},
    };
    // Keys are named k0, k1 and so on in case order, so index i maps back to its case.
    std::string file = "[N]\r\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        file += "k" + std::to_string(i) + "=" + cases[i].text + "\r\n";
    // For ReadBool, any integer but 0 is true (2 and -1), 0 is false, and text that is no integer
    // gives the default.
    file += "[B]\r\ntwo=2\r\nyes=yes\r\nzero=0\r\nminus=-1\r\n";
    WriteWholeFile(folder.File("Tobrel.ini"), file);
    TIniFile ini(folder.File("Tobrel.ini"));

    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadInteger("N", "k" + std::to_string(i), 42), cases[i].expected)
            << "value \"" << cases[i].text << "\"";
    EXPECT_TRUE(ini.ReadBool("B", "two", false));
    EXPECT_TRUE(ini.ReadBool("B", "yes", true));
    EXPECT_FALSE(ini.ReadBool("B", "yes", false));
    EXPECT_FALSE(ini.ReadBool("B", "zero", true));
    EXPECT_TRUE(ini.ReadBool("B", "minus", false));
    EXPECT_TRUE(ini.ReadBool("B", "missing", true));
}

struct TEncodingCase {
    // Pairs an encoding with a function that turns UTF-8 text into the bytes of a file in that
    // encoding.
    TIniEncoding encoding;
    std::string (*encode)(const std::string& utf8);
};

// The CP932 form carries no mark; the other three put their byte-order mark before the encoded
// text.
std::string AsCp932(const std::string& s) { return Utf8ToCp932(s); }
std::string AsUtf8Bom(const std::string& s) { return "\xEF\xBB\xBF" + s; }
std::string AsUtf16LE(const std::string& s) { return "\xFF\xFE" + test::Utf16Bytes(s, false); }
std::string AsUtf16BE(const std::string& s) { return "\xFE\xFF" + test::Utf16Bytes(s, true); }

class IniEncodings : public ::testing::TestWithParam<TEncodingCase> {};

TEST_P(IniEncodings, ReadAndWriteBackByteIdenticalApartFromChangedValues) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    const auto text = [](const std::string& body) {
        return "[MainForm]\r\nLeft=200\r\n; 日本語のコメント\r\n\r\n[Contents]\r\nBody=" + body +
               "\r\nGoogleMapsURL=https://maps.google.com/maps?q=LatLon\r\n\r\n";
    };
    // The read check below compares against the CP932 round trip of this text, in every encoding.
    // The text after must fit CP932, or a CP932 file would switch to UTF-8 and the byte comparison
    // would fail.
    const std::string before = "[[緊急地震速報]],報番号,<全角空白>,[ソ表～],";
    const std::string after = "報番号,[震度]," + std::string("<改行>,");
    WriteWholeFile(path, GetParam().encode(text(before)));

    TIniFile ini(path);
    EXPECT_EQ(ini.Encoding(), GetParam().encoding);
    EXPECT_EQ(ini.ReadString("Contents", "Body", ""), Cp932ToUtf8(Utf8ToCp932(before)));
    // Before any write, ToBytes gives back the loaded bytes unchanged.
    EXPECT_EQ(ini.ToBytes(), GetParam().encode(text(before)));

    // Writing Left's same value changes nothing; only Body's line is rewritten, in the file's own
    // encoding.
    ini.WriteInteger("MainForm", "Left", 200);
    ini.WriteString("Contents", "Body", after);
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(path), GetParam().encode(text(after)));
    EXPECT_EQ(TIniFile(path).ReadString("Contents", "Body", ""), after);
    EXPECT_EQ(folder.ErrorLog(), "");
}

INSTANTIATE_TEST_SUITE_P(, IniEncodings,
                         ::testing::Values(TEncodingCase{TIniEncoding::Cp932, AsCp932},
                                           TEncodingCase{TIniEncoding::Utf8Bom, AsUtf8Bom},
                                           TEncodingCase{TIniEncoding::Utf16LE, AsUtf16LE},
                                           TEncodingCase{TIniEncoding::Utf16BE, AsUtf16BE}),
                         [](const auto& info) {
                             // Dashes are dropped from EncodingName because gtest test names take
                             // only letters, digits and underscores.
                             std::string name = EncodingName(info.param.encoding);
                             std::erase(name, '-');
                             return name;
                         });

TEST(IniFile, BrokenBytesAreReportedAndKeptAsTheyWere) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // A lead byte before a space, a byte CP932 does not use, and a cut-off lead byte.
    const std::string broken = "[MainForm]\r\nAccessToken=\x81 x\xFF\r\nLeft=3\r\nTop=\x95\r\n\r\n";
    WriteWholeFile(path, broken);
    TIniFile ini(path);
    // The valid lines still read normally.
    EXPECT_EQ(ini.ReadInteger("MainForm", "Left", 0), 3);
    EXPECT_NE(folder.ErrorLog().find("TIniFile.Load:"), std::string::npos);
    // The token line and the Top line are the two lines counted; the load does not fail.
    EXPECT_NE(folder.ErrorLog().find("2 line(s) hold bytes that are not valid CP932"),
              std::string::npos);

    ini.WriteInteger("MainForm", "Left", 4);
    ini.UpdateFile();
    // Broken lines are written back byte for byte; only the changed Left line differs.
    EXPECT_EQ(ReadWholeFile(path),
              "[MainForm]\r\nAccessToken=\x81 x\xFF\r\nLeft=4\r\nTop=\x95\r\n\r\n");
}

TEST(IniFile, ACp932FileStaysCp932WhenALineThatLooksLikeAMarkComesFirst) {
    // The empty first line is not written back; the line after it, kept as it
    // was, must not turn into the mark of another encoding.
    for (const std::string start : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        test::TProgramFolder folder;
        const std::string path = folder.File("Tobrel.ini");
        const std::string line = start + "; kept\r\n";
        WriteWholeFile(path, "\r\n" + line + "[MainForm]\r\nLeft=3\r\n\r\n");
        TIniFile ini(path);
        ini.WriteInteger("MainForm", "Left", 4);
        ini.UpdateFile();
        const std::string written = ReadWholeFile(path);
        // The output must keep the empty first line ahead of the kept line.
        EXPECT_EQ(written, "\r\n" + line + "[MainForm]\r\nLeft=4\r\n\r\n");
        TIniFile again(path);
        // With no mark at offset zero, the reload finds CP932 again.
        EXPECT_EQ(again.Encoding(), TIniEncoding::Cp932);
        EXPECT_EQ(again.ReadInteger("MainForm", "Left", 0), 4);
    }
}

TEST(IniFile, OddUtf16FileReadsWhatItCan) {
    test::TProgramFolder folder;
    // The UTF-16 file ends on a stray single byte after its last whole line.
    WriteWholeFile(folder.File("Tobrel.ini"), AsUtf16LE("[MainForm]\r\nLeft=3\r\n") + "A");
    TIniFile ini(folder.File("Tobrel.ini"));
    // The whole lines before the stray byte still read, and the odd length is logged.
    EXPECT_EQ(ini.ReadInteger("MainForm", "Left", 0), 3);
    EXPECT_NE(folder.ErrorLog().find("odd number of bytes"), std::string::npos);
}

TEST(IniFile, DuplicatesFirstOneCountsAllAreKept) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // [A] and [a] are one section by name, as are k and K; the first k under the first [A] holds
    // 1.
    WriteWholeFile(path, "[A]\r\nk=1\r\nK=2\r\n\r\n[a]\r\nk=3\r\n\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    // The duplicates are reported in the error log.
    EXPECT_NE(folder.ErrorLog().find("duplicate"), std::string::npos);
    // The write lands on that first k only; every duplicate stays in the output.
    ini.WriteInteger("a", "k", 9);
    EXPECT_EQ(ini.ToBytes(), "[A]\r\nk=9\r\nK=2\r\n\r\n[a]\r\nk=3\r\n\r\n");
}

TEST(IniFile, RandomBytesAndTenMegabytesLoadAndStayWritable) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(20140413);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string big = "[Big]\r\n";
    while (big.size() < 10 * 1024 * 1024)
        big += "Key" + std::to_string(big.size()) + "=[緊急地震速報],報番号,<改行>,\r\n";
    big = Utf8ToCp932(big);
    for (const std::string& content :
         {noise, "\xFF\xFE" + noise, "\xFE\xFF" + noise, "\xEF\xBB\xBF" + noise, big}) {
        WriteWholeFile(path, content);
        TIniFile ini(path);
        EXPECT_EQ(ini.LoadProblem(), "");
        ini.WriteInteger("MainForm", "Left", 77);
        ini.UpdateFile();
        TIniFile again(path);
        EXPECT_EQ(again.ReadInteger("MainForm", "Left", 0), 77);
    }
    // The last loop item was big, so the file now holds it plus Left, and key7 is found under
    // other letter case.
    EXPECT_EQ(TIniFile(path).ReadString("big", "key7", ""), "[緊急地震速報],報番号,<改行>,");
}

TEST(IniFile, AFolderNamedLikeTheFileIsNeitherReadNorReplaced) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    fs::create_directory(path);
    TIniFile ini(path);
    // A directory at the path is a LoadProblem and an error line, and reads give their defaults.
    EXPECT_NE(ini.LoadProblem(), "");
    EXPECT_EQ(ini.ReadInteger("MainForm", "Left", 200), 200);
    EXPECT_NE(folder.ErrorLog().find("is not a regular file"), std::string::npos);
    ini.WriteInteger("MainForm", "Left", 1);
    // UpdateFile throws std::runtime_error rather than replace the directory.
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(IniFile, FolderGoneAtExitThrowsAndLeavesNothing) {
    test::TProgramFolder folder;
    fs::create_directory(folder.File("sub"));
    TIniFile ini(folder.File("sub/Tobrel.ini"));
    ini.WriteInteger("MainForm", "Left", 1);
    fs::remove(folder.File("sub"));
    // With the folder gone, UpdateFile throws std::system_error and does not create the folder
    // again.
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
    EXPECT_FALSE(fs::exists(folder.File("sub")));
}

TEST(IniFile, LineBreaksInNamesOrValuesAreRefused) {
    test::TProgramFolder folder;
    TIniFile ini(folder.File("Tobrel.ini"));
    ini.WriteString("MainForm", "AccessToken", "a");
    // CR or LF in a value or name, and = in a key, are refused with std::invalid_argument.
    EXPECT_THROW(ini.WriteString("MainForm", "AccessToken", "a\r\n[Evil]"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Main\nForm", "Left", "1"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("MainForm", "Le=ft", "1"), std::invalid_argument);
    // The refused writes left nothing behind; the earlier good write remains.
    EXPECT_EQ(ini.ToBytes(), "[MainForm]\r\nAccessToken=a\r\n\r\n");
}

TEST(IniFile, TextCp932CannotHoldMakesTheWholeFileUtf8WithAMark) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    // A hand-written comment, a line with a byte CP932 does not use, and the
    // template as the user typed it.
    WriteWholeFile(path, Utf8ToCp932("; 手書きのメモ\r\n[MainForm]\r\nLeft=3\r\n") +
                             "Top=\xFF\r\n\r\n");
    TIniFile ini(path);
    // ⚠ and the emoji have no CP932 form, so this write makes UpdateFile turn the whole file into
    // UTF-8 with a mark.
    ini.WriteString("Contents", "Body", "[⚠テスト],報番号,[😀],");
    ini.UpdateFile();

    EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf8Bom);
    // The earlier CP932 lines come out converted to UTF-8, while the invalid Top byte stays raw.
    EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF; 手書きのメモ\r\n[MainForm]\r\nLeft=3\r\n"
                                   "Top=\xFF\r\n\r\n"
                                   "[Contents]\r\nBody=[⚠テスト],報番号,[😀],\r\n\r\n");
    TIniFile again(path);
    EXPECT_EQ(again.Encoding(), TIniEncoding::Utf8Bom);
    EXPECT_EQ(again.ReadString("Contents", "Body", ""), "[⚠テスト],報番号,[😀],");
    EXPECT_EQ(again.ReadInteger("MainForm", "Left", 0), 3);

    // One info line, at the switch only; no "?" and no error.
    ini.WriteInteger("MainForm", "Left", 4);
    ini.UpdateFile();
    const std::string info = folder.InfoLog();
    EXPECT_NE(info.find("TIniFile.UpdateFile:"), std::string::npos);
    EXPECT_NE(info.find("UTF-8 with a byte-order mark"), std::string::npos);
    // The second UpdateFile finds the file already UTF-8 and adds no info line, so exactly one is
    // counted.
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 1);
    EXPECT_EQ(folder.ErrorLog().find("\"?\""), std::string::npos);
}

TEST(IniFile, ModifiedOnlyByAChangedValueUntilWritten) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    WriteWholeFile(path, "[MainForm]\r\nLeft=3\r\n\r\n");
    TIniFile ini(path);
    EXPECT_FALSE(ini.Modified());
    ini.WriteInteger("MainForm", "Left", 3);
    // Writing the value already held does not set Modified.
    EXPECT_FALSE(ini.Modified());
    ini.WriteInteger("MainForm", "Left", 4);
    EXPECT_TRUE(ini.Modified());
    ini.UpdateFile();
    // UpdateFile clears Modified.
    EXPECT_FALSE(ini.Modified());
    ini.WriteString("New", "Key", "");
    // A new key sets Modified even when its value is empty.
    EXPECT_TRUE(ini.Modified());
}

// A file another program replaced is seen and read anew: what was written
// to the object since goes, and the new file's encoding counts; the
// object's own writes are no change.
TEST(IniFile, AFileAnotherProgramReplacedIsSeenAndReadAnew) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    WriteWholeFile(path, "[MainForm]\r\nLeft=3\r\n\r\n");
    TIniFile ini(path);
    EXPECT_FALSE(ini.ChangedOnDisk());
    ini.WriteInteger("MainForm", "Top", 9);
    ini.UpdateFile();
    // The object's own UpdateFile does not count as a change on disk.
    EXPECT_FALSE(ini.ChangedOnDisk());
    ini.WriteInteger("MainForm", "Left", 4);
    // The file is replaced while the Left=4 write is still pending.
    WriteWholeFile(path, "\xEF\xBB\xBF[Misskey]\r\nEnabled=1\r\n");
    EXPECT_TRUE(ini.ChangedOnDisk());
    // Reload drops the pending write and takes the new file's sections and encoding.
    ini.Reload();
    EXPECT_FALSE(ini.ChangedOnDisk());
    EXPECT_FALSE(ini.Modified());
    EXPECT_FALSE(ini.SectionExists("MainForm"));
    EXPECT_EQ(ini.ReadString("Misskey", "Enabled", ""), "1");
    EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf8Bom);
}

// Keys and sections taken out go with every line of their name (duplicates
// too); what follows them keeps its place and the first one still counts.
TEST(IniFile, KeysAndSectionsTakenOut) {
    test::TProgramFolder folder;
    const std::string path = folder.File("Tobrel.ini");
    WriteWholeFile(path, "; mine\r\n[A]\r\nx=1\r\ny=2\r\nX=3\r\n[b.2]\r\nz=1\r\n[C]\r\n"
                         "w=1\r\n[B.2]\r\nz=2\r\n[c]\r\nw=2\r\n");
    TIniFile ini(path);
    // SectionNames lists each name once, in the letter case first seen.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "b.2", "C"}));
    // DeleteKey matches in any case, so both x and X go.
    ini.DeleteKey("a", "X");
    // EraseSection removes b.2 and B.2 together.
    ini.EraseSection("B.2");
    // Names that do not exist are passed over without an error.
    ini.DeleteKey("C", "none");
    ini.EraseSection("none");
    EXPECT_TRUE(ini.Modified());
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
    EXPECT_FALSE(ini.SectionExists("b.2"));
    EXPECT_EQ(ini.ReadString("C", "w", ""), "1");
    ini.WriteString("A", "x", "4");
    // The re-added x goes after y. [C] and [c] both remain, and every section now ends with one
    // empty line, even where the file had none.
    EXPECT_EQ(ini.ToBytes(), "; mine\r\n[A]\r\ny=2\r\nx=4\r\n\r\n[C]\r\nw=1\r\n\r\n[c]\r\nw=2\r\n\r\n");
}

} // namespace
} // namespace tobrel
