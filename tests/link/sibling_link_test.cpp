/*
 * Drives a TSiblingLink through HandleMessage and its WMLink methods while a writer
 * TMMFileStringList fills the block that the link's reader maps. Each effect is checked through
 * the fixture's state: the intake queue, the area code, the condition set, callback counters, memo
 * lines and the info and error logs. The link keeps MMF_Count, the index of the next string it
 * will read. Data messages advance that index, INIT resets it to zero, and a block that appears or
 * comes back is read from its first string. Writer and Reader share one block name, so the order
 * in which they are built decides what the reader sees.
 */
#include <gtest/gtest.h>

#include <memory>

#include "link/mmfile_string_list.h"
#include "link/sibling_link.h"
#include "link_test_support.h"

namespace tobrel::test {
namespace {

// The tray window's state, with the GUI's callbacks recorded.
class SiblingLinkTest : public ::testing::Test {
  protected:
    // Link is built before this body fills Target, so SetTarget is what gives the link the
    // recording callbacks below.
    SiblingLinkTest() {
        Target.Queue = &Queue;
        Target.CurrentAreaCode = &AreaCode;
        Target.SenvikCondition = &Senvik;
        // UseSenvik is read at each call, so a test can change it later and the next popup sees
        // the new value.
        Target.UseSenvikCondition = [this] { return UseSenvik; };
        Target.SetSenvikPopupCondition = [this] { ++SetSenvikCalls; };
        Target.OutputMemo = [this](const std::string& text) { Memo.push_back(text); };
        // The "bare:" prefix shows which memo path a message took: popups use AddMemoLine, every
        // other message uses OutputMemo.
        Target.AddMemoLine = [this](const std::string& text) { Memo.push_back("bare:" + text); };
        Target.ShowOptions = [this] { ++ShowCalls; };
        Target.CloseMain = [this] { ++CloseCalls; };
        Link.SetTarget(Target);
    }
    void TearDown() override { ::unlink(Name.c_str()); }

    // Pops every queued line in order and leaves the queue empty, so each check sees only the
    // lines queued since the last drain.
    std::vector<std::string> Drain() {
        std::vector<std::string> lines;
        while (!Queue.Empty())
            lines.push_back(Queue.Pop());
        return lines;
    }

    TLogFolder Logs;
    std::string Name = UniqueBlockName();
    // Writer is declared before Reader so the block already exists when the reader opens it. A
    // reader made before any writer stays empty for its whole life.
    TMMFileStringList Writer{true, false, Name};
    TMMFileStringList Reader{false, false, Name};
    TIntakeQueue Queue;
    int AreaCode = 350;
    TConditionSet Senvik;
    bool UseSenvik = false;
    int SetSenvikCalls = 0, ShowCalls = 0, CloseCalls = 0;
    std::vector<std::string> Memo;
    TSiblingLinkTarget Target;
    TSiblingLink Link{&Reader, Target};
};

// Each data message writes one "Received" memo and one info line, even when it finds nothing new
// to queue.
TEST_F(SiblingLinkTest, DataMessageQueuesNewLinesOnce) {
    Writer.Add("0,first");
    Writer.Add("5,second");
    Link.HandleMessage({WM_LINK_DATA, 0, 0});
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,first", "5,second"}));
    EXPECT_EQ(Link.MMF_Count(), 2);

    // Nothing new: the lines are written, nothing is queued.
    Link.HandleMessage({WM_LINK_DATA, 0, 0});
    EXPECT_TRUE(Queue.Empty());
    EXPECT_EQ(Memo, (std::vector<std::string>{"Received", "Received"}));
    EXPECT_EQ(TLogFolder::Lines(Logs.InfoLog(), "-From Senvik:Data Received\r\n"), 2);

    Writer.Add("7,third");
    Link.HandleMessage({WM_LINK_DATA, 0, 0});
    EXPECT_EQ(Drain(), (std::vector<std::string>{"7,third"}));
    EXPECT_FALSE(Link.Processing());
}

// The six UTF-16 units at offset 260 fill 12 bytes. Slot 0 covers 260 to 266, slot 1 is empty at
// 266, and slot 2 covers 266 to 272. StartAdr[3] is 272, where a next string would begin.
TEST_F(SiblingLinkTest, EmptyStringUsesUpItsIndex) {
    // A conforming writer never adds an empty string; play one that does.
    TRawBlock raw(Name);
    raw.WriteUtf16(260, u"0,a5,b");
    TMMF_FAT fat;
    fat.Count = 3;
    fat.StartAdr[0] = 260, fat.Size[0] = 6;
    fat.StartAdr[1] = 266, fat.Size[1] = 0;
    fat.StartAdr[2] = 266, fat.Size[2] = 6;
    fat.StartAdr[3] = 272;
    raw.SetFat(fat);
    Link.WMLinkData();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,a", "5,b"}));
    EXPECT_EQ(Link.MMF_Count(), 3);
}

// After Clear the writer's count is back to 1 while MMF_Count is already 1, so the new string at
// index 0 is not read until INIT resets the index.
TEST_F(SiblingLinkTest, InitThenDataReadsFromTheFirstStringAgain) {
    Writer.Add("0,old");
    Link.WMLinkData();
    Writer.Clear();
    Writer.Add("0,new");
    Link.WMLinkData(); // without init the reader is past the new string
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,old"}));

    Link.HandleMessage({WM_LINK_INIT, 0, 0});
    EXPECT_EQ(Link.MMF_Count(), 0);
    Link.WMLinkData();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,new"}));
    EXPECT_EQ(Memo, (std::vector<std::string>{"Received", "Received", "Init", "Received"}));
    EXPECT_EQ(TLogFolder::Lines(Logs.InfoLog(), "-From Senvik:Fat Initialized\r\n"), 1);
}

// 31 is the most strings a block holds, and one data message takes all of them.
TEST_F(SiblingLinkTest, FullListGoesIntoTheQueueInOneMessage) {
    for (int i = 0; i < 31; ++i)
        Writer.Add("0," + std::to_string(i));
    Link.WMLinkData();
    const auto lines = Drain();
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines.front(), "0,0");
    EXPECT_EQ(lines.back(), "0,30");
}

// The header's count of 40 is read as 31. Slots 1 to 30 queue nothing, yet the index still moves
// past them to 31.
TEST_F(SiblingLinkTest, CorruptCountNeverTakesTheReaderPastSlot30) {
    Writer.Add("0,a");
    TRawBlock raw(Name);
    TMMF_FAT fat = raw.Fat();
    fat.Count = 40;
    raw.SetFat(fat);
    Link.WMLinkData();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,a"}));
    EXPECT_EQ(Link.MMF_Count(), 31);
    EXPECT_NE(Logs.ErrorLog().find("outside 0..31"), std::string::npos);
}

// With no queue, MMF_Count stays at 0, so the same line is read once the queue is back.
TEST_F(SiblingLinkTest, WithoutQueueNothingIsLostAndTheFailureIsLogged) {
    Link.Target().Queue = nullptr;
    Writer.Add("0,kept");
    Link.WMLinkData();
    EXPECT_EQ(Link.MMF_Count(), 0);
    EXPECT_NE(Logs.ErrorLog().find("-TMainForm.PopFromMMF:"), std::string::npos);
    Link.Target().Queue = &Queue;
    Link.WMLinkData();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,kept"}));
}

TEST_F(SiblingLinkTest, WithoutListNothingHappens) {
    TSiblingLink noList(nullptr, Target);
    noList.WMLinkData();
    noList.WMLinkInit();
    EXPECT_TRUE(Queue.Empty());
    EXPECT_EQ(Logs.ErrorLog(), "");
}

// Tobrel started before its sibling: data without a block says so once; the
// block that appears later is read from its first string, INIT or not.
TEST_F(SiblingLinkTest, BlockThatAppearsLaterIsReadAndItsAbsenceSaidOnce) {
    // This test uses its own reader on a fresh name, so no writer exists when it starts. The first
    // data message adds the no-block text after "Received"; the second adds only "Received".
    const std::string name = UniqueBlockName();
    TMMFileStringList reader(false, false, name);
    TSiblingLink link(&reader, Target);
    link.WMLinkData();
    link.WMLinkData();
    EXPECT_TRUE(Queue.Empty());
    EXPECT_EQ(Memo, (std::vector<std::string>{"Received", NoBlockText, "Received"}));
    EXPECT_EQ(TLogFolder::Lines(Logs.ErrorLog(), NoBlockText), 1);

    auto writer = std::make_unique<TMMFileStringList>(true, false, name);
    writer->Add("0,late sibling");
    link.WMLinkData();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,late sibling"}));

    // The sibling ends and its block goes: said once again.
    writer.reset();
    Memo.clear();
    link.WMLinkData();
    link.WMLinkData();
    EXPECT_EQ(Memo, (std::vector<std::string>{"Received", NoBlockText, "Received"}));
    EXPECT_EQ(TLogFolder::Lines(Logs.ErrorLog(), NoBlockText), 2);
    ::unlink(name.c_str());
}

// A sibling restarted while Tobrel runs: a new file (a clean end before) or
// its old file taken over and cleared (a crash before); either way the first
// data message after the restart is read, with no INIT.
// A full list is cleared before the 32nd line, with an INIT before the line
// goes in. Whether the data message of line 31 is handled before the clear or
// only after it (the count has fallen by then), the 32nd line is taken once.
TEST_F(SiblingLinkTest, OneClearOfAFullListIsOneNewStart) {
    struct TCase {
        const char* Name;
        bool Line31InTime;
        std::vector<std::string> Expected; // after lines 1 to 30
    };
    const TCase cases[] = {
        {"data of line 31 handled before the clear", true, {"0,31", "0,32"}},
        {"data of line 31 handled after the clear and line 32", false, {"0,32"}},
    };
    // Both cases run on one fixture, so each starts with Clear and WMLinkInit to bring the writer
    // and the link back to index 0.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Writer.Clear();
        Link.WMLinkInit();
        for (int i = 1; i <= 30; ++i) {
            Writer.Add("0," + std::to_string(i));
            Link.WMLinkData();
        }
        EXPECT_EQ(Drain().size(), 30u);
        Writer.Add("0,31");
        if (test.Line31InTime)
            Link.WMLinkData();
        // The writer's wrap: clear, INIT, the line, DATA.
        Writer.Clear();
        Writer.Add("0,32");
        if (!test.Line31InTime)
            Link.WMLinkData(); // line 31's, late: the count has fallen
        Link.WMLinkInit();
        Link.WMLinkData(); // line 32's
        Writer.Add("0,33");
        Link.WMLinkData();
        std::vector<std::string> expected = test.Expected;
        expected.push_back("0,33");
        EXPECT_EQ(Drain(), expected);
        // After the INIT the link reads "0,32" and "0,33", leaving its index at 2 in both cases.
        EXPECT_EQ(Link.MMF_Count(), 2);
    }
}

TEST_F(SiblingLinkTest, RestartedSiblingIsHeardFromItsFirstDataMessage) {
    auto writer = std::make_unique<TMMFileStringList>(true, false, Name);
    for (const char* line : {"0,a", "0,b", "0,c"})
        writer->Add(line);
    Link.WMLinkData();
    EXPECT_EQ(Drain().size(), 3u);

    // MMF_Count was 3 before this point, yet the restarted writer's single string is read from
    // index 0.
    writer.reset(); // the clean end removes the file
    writer = std::make_unique<TMMFileStringList>(true, false, Name);
    writer->Add("0,after a clean restart");
    Link.WMLinkData();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,after a clean restart"}));

    writer->Add("0,x");
    writer->Add("0,y");
    Link.WMLinkData();
    Drain();
    // A crash leaves the file; the next writer takes it over and clears it.
    TMMFileStringList next(true, false, Name);
    next.Add("0,after a crash");
    Link.WMLinkData();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,after a crash"}));
    EXPECT_EQ(Logs.ErrorLog(), "");
}

TEST_F(SiblingLinkTest, RefusedFileInTheBlocksPlaceIsSaidOnceAndNothingRead) {
    Writer.Add("0,before");
    Link.WMLinkData();
    Drain();
    TMMFileStringList stranger(true, false, UniqueBlockName());
    stranger.Add("0,planted");
    ::unlink(Name.c_str());
    // The name now points to a link to another block. The reader refuses it, so "0,planted" must
    // never reach the queue.
    ASSERT_EQ(::symlink(stranger.BlockName().c_str(), Name.c_str()), 0);
    Memo.clear();
    Link.WMLinkData();
    Link.WMLinkData();
    EXPECT_TRUE(Queue.Empty());
    EXPECT_EQ(Memo, (std::vector<std::string>{"Received", RefusedBlockText, "Received"}));
    EXPECT_EQ(TLogFolder::Lines(Logs.ErrorLog(), "is a symbolic link"), 1) << Logs.ErrorLog();
}

// Cases run in order, so a refused value leaves the last accepted code. For example, 1000 leaves
// 999. Values of 1<<32 and above are refused, so the check uses the whole 64-bit wParam rather
// than its low half, which would be 0.
TEST_F(SiblingLinkTest, AreaCodeBelow1000IsTakenOthersLeaveNoTrace) {
    struct {
        std::uint64_t WParam;
        int Expected;
        bool Shown;
    } cases[] = {
        {999, 999, true},         {1000, 999, false},       {0, 0, true},
        {350, 350, true},         {1ull << 63, 350, false}, {~0ull, 350, false},
        {1ull << 32, 350, false},
    };
    for (const auto& c : cases) {
        const int before = AreaCode;
        Memo.clear();
        const std::string infoBefore = Logs.InfoLog();
        Link.HandleMessage({WM_LINK_AREACODE, c.WParam, 0});
        EXPECT_EQ(AreaCode, c.Shown ? c.Expected : before) << c.WParam;
        if (c.Shown) {
            EXPECT_EQ(Memo, (std::vector<std::string>{"AreaCode: " + std::to_string(c.WParam)}));
            EXPECT_EQ(TLogFolder::Lines(Logs.InfoLog(), "-From Senvik:AreaCode Received\r\n"),
                      TLogFolder::Lines(infoBefore, "-From Senvik:AreaCode Received\r\n") + 1);
        } else {
            EXPECT_TRUE(Memo.empty()) << c.WParam;
            EXPECT_EQ(Logs.InfoLog(), infoBefore) << c.WParam;
        }
    }
}

// wParam's low 16 bits give Mag and its next 16 bits give Shindo, so (14<<16)|18 means Mag 18 and
// Shindo 14. lParam bits 0, 1 and 2 set Keiho, MagEnabled and ShindoEnabled.
TEST_F(SiblingLinkTest, PopupTakesThresholdsAndTheWholeFlagSet) {
    struct {
        std::uint64_t WParam, LParam;
        TConditionSet Expected; // Keiho, Mag, Shindo, MagEnabled, ShindoEnabled
    } cases[] = {
        {(14u << 16) | 18u, 0, {false, 18, 14, false, false}},
        {(14u << 16) | 18u, 0x10007, {true, 18, 14, true, true}}, // bit 16 ignored
        {0, 1, {true, 0, 0, false, false}},
        {0, 2, {false, 0, 0, true, false}},
        {0, 4, {false, 0, 0, false, true}},
        {0, 0xFFF8, {false, 0, 0, false, false}},                      // bits 3 to 15 ignored
        {0xFFFFFFFFFFFFFFFFull, 6, {false, 65535, 65535, true, true}}, // 16-bit halves only
    };
    for (const auto& c : cases) {
        // Every field is set before each case, so an expected false or 0 shows that the message
        // cleared it.
        Senvik = {true, 1, 1, true, true};
        Link.HandleMessage({WM_LINK_POPUP, c.WParam, c.LParam});
        EXPECT_EQ(Senvik.Keiho, c.Expected.Keiho) << c.LParam;
        EXPECT_EQ(Senvik.Mag, c.Expected.Mag) << c.WParam;
        EXPECT_EQ(Senvik.Shindo, c.Expected.Shindo) << c.WParam;
        EXPECT_EQ(Senvik.MagEnabled, c.Expected.MagEnabled) << c.LParam;
        EXPECT_EQ(Senvik.ShindoEnabled, c.Expected.ShindoEnabled) << c.LParam;
    }
    EXPECT_EQ(Memo, std::vector<std::string>(std::size(cases), "bare:Popup Conditions Received"));
    EXPECT_EQ(SetSenvikCalls, 0); // stored only, the user has not chosen the sibling's set
    EXPECT_EQ(Logs.InfoLog(), "");

    // Only when the user uses the sibling's set does a popup call SetSenvikPopupCondition.
    UseSenvik = true;
    Link.WMLinkPopup(20, 1);
    EXPECT_EQ(SetSenvikCalls, 1);
}

TEST_F(SiblingLinkTest, PopupShowsTheSiblingsSetWhenTheUserChoseIt) {
    TSendConditions conditions;
    conditions.RadioButton12Click();
    BindSenvikConditions(Link.Target(), conditions);
    // lParam 2 sets only MagEnabled. The chosen set should then show Mag 12 and Shindo 6 on the
    // form's controls.
    Link.WMLinkPopup((6u << 16) | 12u, 2);
    EXPECT_EQ(conditions.Senvik().Mag, 12);
    EXPECT_EQ(conditions.Senvik().Shindo, 6);
    EXPECT_TRUE(conditions.CheckBox13());
    EXPECT_EQ(conditions.Edit8(), "6.0");
    EXPECT_EQ(conditions.Edit7(), "3.0");
}

TEST_F(SiblingLinkTest, ShowCloseAndUnknownMessages) {
    Link.HandleMessage({WM_LINK_SHOW, 1, 2});
    Link.HandleMessage({WM_LINK_CLOSE, 0, 0});
    EXPECT_EQ(ShowCalls, 1);
    EXPECT_EQ(CloseCalls, 1);
    EXPECT_EQ(Memo, (std::vector<std::string>{"Show", "Close"}));
    const std::string info = Logs.InfoLog();
    EXPECT_EQ(TLogFolder::Lines(info, "-From Senvik:Show\r\n"), 1);
    EXPECT_EQ(TLogFolder::Lines(info, "-From Senvik:Close\r\n"), 1);

    Writer.Add("0,x");
    // A string waits in the block, yet none of these numbers may read it or touch the memo or the
    // area code. Each one leaves one error line, which names the number in hex.
    for (std::uint64_t number : {0x442ull, 0x43Dull, 0x445ull, 0ull, ~0ull})
        Link.HandleMessage({number, 999, 7});
    EXPECT_EQ(Memo.size(), 2u);
    EXPECT_EQ(AreaCode, 350);
    EXPECT_TRUE(Queue.Empty());
    EXPECT_EQ(Link.MMF_Count(), 0);
    EXPECT_EQ(TLogFolder::Lines(Logs.ErrorLog(), "-TSiblingLink.HandleMessage:"), 5);
    EXPECT_NE(Logs.ErrorLog().find("0x442"), std::string::npos);
}

TEST_F(SiblingLinkTest, ShowAndCloseKeepTheirOrderOfLogLinesAndAction) {
    // Show: page line, window, info line. Close: page line, info line, window.
    std::vector<std::string> events;
    const auto infoLines = [this] {
        return std::to_string(TLogFolder::Lines(Logs.InfoLog(), "\n"));
    };
    Link.Target().OutputMemo = [&](const std::string& text) { events.push_back("memo " + text); };
    Link.Target().ShowOptions = [&] { events.push_back("show after " + infoLines()); };
    Link.Target().CloseMain = [&] { events.push_back("close after " + infoLines()); };
    Link.WMLinkShow();
    Link.WMLinkClose();
    // "show after 0" means the window opened before Show's info line was written. "close after 2"
    // means Close's info line was written before the window closed.
    EXPECT_EQ(events, (std::vector<std::string>{"memo Show", "show after 0", "memo Close",
                                                "close after 2"}));
}

TEST_F(SiblingLinkTest, FailingCallbacksAreSwallowed) {
    // Every memo call throws, yet the data is still queued and the area code still stored.
    Link.Target().OutputMemo = [](const std::string&) { throw std::runtime_error("page gone"); };
    Link.Target().ShowOptions = [] { throw std::runtime_error("no window"); };
    Writer.Add("0,still read");
    Link.WMLinkData();
    Link.WMLinkShow();
    Link.WMLinkAreaCode(12);
    EXPECT_EQ(AreaCode, 12);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"0,still read"}));
}

} // namespace
} // namespace tobrel::test
