#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/mmfile_string_list.h"
#include "link_test_support.h"

namespace tobrel::test {
namespace {

class MMFileStringListTest : public ::testing::Test {
  protected:
    TLogFolder Logs;
    std::string Name = UniqueBlockName();
    void TearDown() override { ::unlink(Name.c_str()); }
};

TEST_F(MMFileStringListTest, WriterLaysOutXYThenZExactly) {
    TMMFileStringList writer(true, false, Name);
    ASSERT_TRUE(writer.HasBlock());
    writer.Add("XY");
    writer.Add("Z");
    writer.Add(""); // changes nothing

    TRawBlock raw(Name);
    ASSERT_TRUE(raw.Ok());
    const TMMF_FAT fat = raw.Fat();
    EXPECT_EQ(fat.Count, 2);
    EXPECT_EQ(fat.StartAdr[0], 260);
    EXPECT_EQ(fat.StartAdr[1], 264);
    EXPECT_EQ(fat.StartAdr[2], 266);
    EXPECT_EQ(fat.Size[0], 4);
    EXPECT_EQ(fat.Size[1], 2);
    EXPECT_EQ(fat.Size[2], 0);
    EXPECT_EQ(raw.Read(260, 6), (std::vector<unsigned char>{0x58, 0, 0x59, 0, 0x5A, 0}));
    // Little-endian header: Count at offset 0, StartAdr[1] at 8, Size[0] at 132.
    EXPECT_EQ(raw.Read(0, 4), (std::vector<unsigned char>{2, 0, 0, 0}));
    EXPECT_EQ(raw.Read(8, 4), (std::vector<unsigned char>{0x08, 0x01, 0, 0}));
    EXPECT_EQ(raw.Read(132, 4), (std::vector<unsigned char>{4, 0, 0, 0}));

    struct stat info {};
    ASSERT_EQ(::fstat(raw.Fd(), &info), 0);
    EXPECT_EQ(info.st_size, MMFBlockSize);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(MMFileStringListTest, ReaderReadsWhatTheWriterAdded) {
    TMMFileStringList writer(true, false, Name);
    TMMFileStringList reader(false, false, Name);
    ASSERT_TRUE(reader.Enabled());
    EXPECT_EQ(reader.Count(), 0);

    writer.Add("0,01,2024/05/01 12:00:00,震源 石川県能登地方");
    writer.Add("5,𠮷"); // outside the BMP: two code units
    EXPECT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.GetString(0), "0,01,2024/05/01 12:00:00,震源 石川県能登地方");
    EXPECT_EQ(reader.GetString(1), "5,𠮷");
    EXPECT_EQ(reader.GetStringUtf16(1).size(), 4u);
    EXPECT_EQ(reader.GetString(2), "");  // index equal to Count
    EXPECT_EQ(reader.GetString(-1), ""); // never indexes before the arrays

    // A reader cannot write; its Clear and Add touch only its own copy.
    reader.Add("ignored");
    reader.Clear();
    EXPECT_EQ(writer.Count(), 2);
    EXPECT_EQ(reader.Count(), 2);

    writer.Clear();
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(TRawBlock(Name).Fat().StartAdr[0], 260);
    EXPECT_EQ(Logs.ErrorLog(), "");
}

TEST_F(MMFileStringListTest, The32ndAddChangesNothing) {
    TMMFileStringList writer(true, false, Name);
    for (int i = 0; i < 32; ++i)
        writer.Add("line " + std::to_string(i));
    EXPECT_EQ(writer.Count(), 31);
    const TMMF_FAT fat = TRawBlock(Name).Fat();
    EXPECT_EQ(fat.Count, 31);
    EXPECT_EQ(fat.StartAdr[31], 0);
    EXPECT_EQ(fat.Size[31], 0);
    EXPECT_EQ(fat.StartAdr[30], fat.StartAdr[29] + fat.Size[29]);
    EXPECT_EQ(writer.GetString(30), "line 30");
    EXPECT_EQ(Logs.ErrorLog(), ""); // a full list is not an error
}

TEST_F(MMFileStringListTest, StringEndingExactlyAtTheBlockEndFitsOneMoreUnitDoesNot) {
    {
        TMMFileStringList writer(true, false, Name);
        writer.Add(std::string(16254, 'a'));
        EXPECT_EQ(writer.Count(), 1);
        const TMMF_FAT fat = TRawBlock(Name).Fat();
        EXPECT_EQ(fat.StartAdr[0] + fat.Size[0], 32768);
        EXPECT_EQ(writer.GetString(0), std::string(16254, 'a'));
        writer.Add("b"); // no room left at all
        EXPECT_EQ(writer.Count(), 1);
    }
    TMMFileStringList writer(true, false, Name);
    writer.Add(std::string(16255, 'a'));
    EXPECT_EQ(writer.Count(), 0);
    EXPECT_EQ(TRawBlock(Name).Fat().Count, 0);
    EXPECT_EQ(TLogFolder::Lines(Logs.ErrorLog(), "-TMMFileStringList.Add:"), 2);
}

TEST_F(MMFileStringListTest, ReaderCreatedBeforeAnyWriterStaysEmptyForItsLife) {
    TMMFileStringList reader(false, false, Name);
    EXPECT_TRUE(reader.Enabled());
    EXPECT_FALSE(reader.HasBlock());
    TMMFileStringList writer(true, false, Name);
    writer.Add("too late");
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(reader.GetString(0), "");
    reader.Init();
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(Logs.ErrorLog(), "");
}

// The reader's second look at the path, as the sibling comes, goes, comes
// back as another file or is replaced by a file that may not be read.
TEST_F(MMFileStringListTest, LookAgainFollowsTheFileAtThePath) {
    using L = TMMFileStringList;
    TMMFileStringList reader(false, false, Name);
    EXPECT_EQ(reader.LookAgain(), L::blMissing);

    auto writer = std::make_unique<TMMFileStringList>(true, false, Name);
    writer->Add("first writer");
    EXPECT_EQ(reader.LookAgain(), L::blNew);
    EXPECT_EQ(reader.LookAgain(), L::blSame);
    EXPECT_EQ(reader.GetString(0), "first writer");

    // A restart: the old file goes, a new one comes.
    writer.reset();
    writer = std::make_unique<TMMFileStringList>(true, false, Name);
    writer->Add("second writer");
    writer->Add("and more");
    EXPECT_EQ(reader.LookAgain(), L::blNew);
    EXPECT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.GetString(0), "second writer");

    // The writer ends: nothing is read from its removed file any more.
    writer.reset();
    EXPECT_EQ(reader.LookAgain(), L::blMissing);
    EXPECT_EQ(reader.Count(), 0);

    // A link in the block's place is refused, and logged once however often it is seen.
    const std::string spare = UniqueBlockName();
    TMMFileStringList other(true, false, spare);
    other.Add("0,not for this reader");
    ASSERT_EQ(::symlink(spare.c_str(), Name.c_str()), 0);
    EXPECT_EQ(reader.LookAgain(), L::blRefused);
    EXPECT_EQ(reader.LookAgain(), L::blRefused);
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(TLogFolder::Lines(Logs.ErrorLog(), "is a symbolic link"), 1) << Logs.ErrorLog();

    // A good block in its place is read again.
    ::unlink(Name.c_str());
    writer = std::make_unique<TMMFileStringList>(true, false, Name);
    writer->Add("third writer");
    EXPECT_EQ(reader.LookAgain(), L::blNew);
    EXPECT_EQ(reader.GetString(0), "third writer");
}

TEST_F(MMFileStringListTest, WriterRemovesTheNameButAnOpenReaderKeepsTheBlock) {
    auto writer = std::make_unique<TMMFileStringList>(true, false, Name);
    TMMFileStringList reader(false, false, Name);
    writer->Add("kept");
    writer.reset();
    EXPECT_FALSE(TRawBlock(Name).Ok());
    EXPECT_EQ(reader.Count(), 1);
    EXPECT_EQ(reader.GetString(0), "kept");
}

// A reader that starts while its writer is making the block never sees a
// block shorter than its header (which it would report as damaged): the
// block appears at its name whole.
TEST_F(MMFileStringListTest, ABlockBeingMadeIsNeverSeenShort) {
    std::atomic<bool> done{false};
    int shortSeen = 0;
    std::thread reader([&] {
        while (!done) {
            const int fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat info {};
            if (::fstat(fd, &info) == 0 && info.st_size < MMFBlockSize)
                ++shortSeen;
            ::close(fd);
        }
    });
    for (int i = 0; i < 2000; ++i)
        TMMFileStringList writer(true, false, Name);
    done = true;
    reader.join();
    EXPECT_EQ(shortSeen, 0);
    EXPECT_EQ(Logs.ErrorLog(), "");
}

// What the reader refuses to open: a file another could have written into,
// or something that is not the block file at all. None of them blocks or
// faults the reader; each leaves one error-log line and no link.
struct TRefusedBlock {
    const char* What;
    void (*Make)(const std::string& path, const std::string& spare);
};

inline void PrintTo(const TRefusedBlock& c, std::ostream* out) { *out << c.What; }

class RefusedBlockTest : public MMFileStringListTest,
                         public ::testing::WithParamInterface<TRefusedBlock> {};

TEST_P(RefusedBlockTest, ReaderRefusesWithOneLineAndNoLink) {
    const std::string spare = UniqueBlockName();
    {
        TMMFileStringList writer(true, false, spare);
        writer.Add("0,not for this reader");
        GetParam().Make(Name, spare);
        TMMFileStringList reader(false, false, Name);
        EXPECT_FALSE(reader.Enabled());
        EXPECT_FALSE(reader.HasBlock());
        EXPECT_EQ(reader.Count(), 0);
        EXPECT_EQ(reader.GetString(0), "");
        EXPECT_EQ(reader.LookAgain(), TMMFileStringList::blRefused);
    }
    const std::string log = Logs.ErrorLog();
    EXPECT_EQ(TLogFolder::Lines(log, "-TMMFileStringList.MapFile:"), 1) << log;
    EXPECT_EQ(TLogFolder::Lines(log, "\n"), 1) << log;
    std::filesystem::remove(Name);
}

void Chmod(const std::string& path, mode_t mode) {
    TRawBlock raw(path, true);
    ASSERT_EQ(::fchmod(raw.Fd(), mode), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedBlockTest,
    ::testing::Values(
        TRefusedBlock{"others may write", [](auto& path, auto&) { Chmod(path, 0602); }},
        TRefusedBlock{"group may write", [](auto& path, auto&) { Chmod(path, 0620); }},
        TRefusedBlock{
            "symbolic link to a good block",
            [](auto& path, auto& spare) { ASSERT_EQ(::symlink(spare.c_str(), path.c_str()), 0); }},
        TRefusedBlock{"fifo",
                      [](auto& path, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        TRefusedBlock{"folder",
                      [](auto& path, auto&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }}),
    [](const auto& info) {
        std::string name = info.param.What;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST_F(MMFileStringListTest, WriterTakesOverAndClearsItsOwnLeftOverFile) {
    {
        // What a writer that crashed leaves: a file with strings in it, here
        // also of the wrong size and readable by others.
        TRawBlock raw(Name, true, 1000);
        raw.WriteUtf16(260, u"0,old");
        TMMF_FAT fat;
        fat.Count = 1;
        fat.StartAdr[0] = 260;
        fat.Size[0] = 10;
        raw.SetFat(fat);
        ASSERT_EQ(::fchmod(raw.Fd(), 0644), 0);
    }
    TMMFileStringList writer(true, false, Name);
    ASSERT_TRUE(writer.HasBlock());
    EXPECT_EQ(writer.Count(), 0);
    writer.Add("0,new");
    TMMFileStringList reader(false, false, Name);
    EXPECT_EQ(reader.Count(), 1);
    EXPECT_EQ(reader.GetString(0), "0,new");
    struct stat info {};
    ASSERT_EQ(::stat(Name.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, MMFBlockSize);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Logs.ErrorLog(), "");
}

TEST_F(MMFileStringListTest, WriterNeverFollowsALinkNorWritesIntoAFifo) {
    const std::string target = UniqueBlockName();
    WriteWholeFile(target, "precious");
    ASSERT_EQ(::symlink(target.c_str(), Name.c_str()), 0);
    {
        TMMFileStringList writer(true, false, Name);
        EXPECT_FALSE(writer.HasBlock());
        writer.Add("0,x");
    }
    EXPECT_EQ(ReadWholeFile(target), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(Name)); // not the writer's to remove
    ASSERT_EQ(::unlink(Name.c_str()), 0);

    ASSERT_EQ(::mkfifo(Name.c_str(), 0600), 0);
    {
        TMMFileStringList writer(true, false, Name);
        EXPECT_FALSE(writer.HasBlock());
    }
    EXPECT_EQ(TLogFolder::Lines(Logs.ErrorLog(), "-TMMFileStringList.MapFile:"), 2);
}

TEST_F(MMFileStringListTest, WriterRemovesOnlyItsOwnFile) {
    auto writer = std::make_unique<TMMFileStringList>(true, false, Name);
    ASSERT_TRUE(writer->HasBlock());
    // Another writer has put its own file in the place meanwhile.
    ASSERT_EQ(::unlink(Name.c_str()), 0);
    TMMFileStringList second(true, false, Name);
    second.Add("0,second");
    writer.reset();
    TMMFileStringList reader(false, false, Name);
    EXPECT_EQ(reader.GetString(0), "0,second");
}

// A writer that breaks the layout: the reader never reads outside the block,
// reads the broken string as empty and says so once in the error log.
struct TBrokenHeader {
    const char* What;
    std::int32_t Count;
    std::int32_t Start1;
    std::int32_t Size1;
    int ExpectedCount;
    bool Slot1Broken;
    const char* ExpectedLabel;
};

// Printed by its description, so test names and failures read plainly.
inline void PrintTo(const TBrokenHeader& c, std::ostream* out) { *out << c.What; }

class BrokenHeaderTest : public MMFileStringListTest,
                         public ::testing::WithParamInterface<TBrokenHeader> {};

TEST_P(BrokenHeaderTest, ReaderStaysInsideTheBlock) {
    const TBrokenHeader& c = GetParam();
    TRawBlock raw(Name, true);
    ASSERT_TRUE(raw.Ok());
    raw.WriteUtf16(260, u"AB");
    TMMF_FAT fat;
    fat.Count = c.Count;
    for (int i = 0; i < MMFSlotCount; ++i) {
        fat.StartAdr[i] = 260;
        fat.Size[i] = 4;
    }
    fat.StartAdr[1] = c.Start1;
    fat.Size[1] = c.Size1;
    raw.SetFat(fat);

    TMMFileStringList reader(false, false, Name);
    EXPECT_EQ(reader.Count(), c.ExpectedCount);
    for (int i = 0; i < 40; ++i) {
        const bool readable = i < c.ExpectedCount && !(i == 1 && c.Slot1Broken);
        EXPECT_EQ(reader.GetString(i), readable ? "AB" : "") << i;
    }
    const std::string log = Logs.ErrorLog();
    EXPECT_NE(log.find(std::string("-") + c.ExpectedLabel + ":"), std::string::npos) << log;
    EXPECT_LE(TLogFolder::Lines(log, "\n"), 4) << log; // one line per finding, not one per read
}

INSTANTIATE_TEST_SUITE_P(
    Layout, BrokenHeaderTest,
    ::testing::Values(
        TBrokenHeader{"count 40", 40, 260, 4, 31, false, "TMMFileStringList.Count"},
        TBrokenHeader{"negative count", -5, 260, 4, 0, false, "TMMFileStringList.Count"},
        TBrokenHeader{"size past the block", 3, 32000, 1000, 3, true,
                      "TMMFileStringList.GetString"},
        TBrokenHeader{"huge size", 3, 260, 0x7FFFFFFE, 3, true, "TMMFileStringList.GetString"},
        TBrokenHeader{"odd size", 3, 260, 3, 3, true, "TMMFileStringList.GetString"},
        TBrokenHeader{"negative size", 3, 260, -2, 3, true, "TMMFileStringList.GetString"},
        TBrokenHeader{"offset inside the header", 3, 100, 4, 3, true,
                      "TMMFileStringList.GetString"},
        TBrokenHeader{"negative offset", 3, -8, 4, 3, true, "TMMFileStringList.GetString"}),
    [](const auto& info) {
        std::string name = info.param.What;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST_F(MMFileStringListTest, BrokenStringsReadAsEmptyTheRestAsWritten) {
    // Count 40 with a broken second string: strings 0 and 2 still read.
    TRawBlock raw(Name, true);
    raw.WriteUtf16(260, u"AB");
    TMMF_FAT fat;
    fat.Count = 3;
    fat.StartAdr[0] = 260;
    fat.Size[0] = 4;
    fat.StartAdr[1] = 32766;
    fat.Size[1] = 4;
    fat.StartAdr[2] = 262;
    fat.Size[2] = 2;
    raw.SetFat(fat);
    TMMFileStringList reader(false, false, Name);
    EXPECT_EQ(reader.GetString(0), "AB");
    EXPECT_EQ(reader.GetString(1), "");
    EXPECT_EQ(reader.GetString(2), "B");
}

TEST_F(MMFileStringListTest, BlockShrunkUnderTheReaderReadsAsEmptyWithoutFault) {
    TMMFileStringList writer(true, false, Name);
    writer.Add("first");
    writer.Add(std::string(2000, 'x'));
    TMMFileStringList reader(false, false, Name);
    ASSERT_EQ(reader.Count(), 2);

    TRawBlock raw(Name);
    ASSERT_EQ(::ftruncate(raw.Fd(), 1000), 0); // the header survives, string 1 does not
    EXPECT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.GetString(0), "first");
    EXPECT_EQ(reader.GetString(1), "");
    ASSERT_EQ(::ftruncate(raw.Fd(), 100), 0); // now even the header is cut
    EXPECT_EQ(reader.Count(), 2);             // the header last read
    EXPECT_EQ(reader.GetString(0), "");
    const std::string log = Logs.ErrorLog();
    EXPECT_NE(log.find("-TMMFileStringList.GetString:"), std::string::npos) << log;
    EXPECT_NE(log.find("-TMMFileStringList.LoadFat:"), std::string::npos) << log;
}

TEST_F(MMFileStringListTest, BlocksLiveInTheRuntimeFolderTestModeUnderItsOwnName) {
    TRuntimeFolder runtime;
    TMMFileStringList test(false, true);
    ASSERT_TRUE(test.HasBlock());
    EXPECT_EQ(test.BlockName(), runtime.File("8F3A16AF-C1A5-4F20-A910-AFA779FEA3C0"));
    test.Add("t");
    TMMFileStringList writer(true, false);
    EXPECT_EQ(writer.BlockName(), runtime.File("8C841548-1936-4281-BA7E-23093C290879"));
    writer.Add("w");

    TMMFileStringList reader(false, false);
    EXPECT_EQ(reader.GetString(0), "w");
    EXPECT_EQ(TMMFileStringList(false, false, MMFBlockPath(runtime.Path(), true)).GetString(0),
              "t");
    EXPECT_EQ(MMFBlockPath("", false), "");
}

TEST_F(MMFileStringListTest, EmptyNameLeavesTheListDisabled) {
    TMMFileStringList list(true, false, "");
    EXPECT_FALSE(list.Enabled());
    list.Add("x");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetString(0), "");
}

} // namespace
} // namespace tobrel::test
