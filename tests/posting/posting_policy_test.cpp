#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "policy_clocks.h"
#include "posting/policy_memory.h"
#include "posting/posting_policy.h"
#include "posting_records.h"
#include "report_reading.h"
#include "rules/report_facts.h"
#include "services/webhook/webhook_body.h"
#include "temp_folder.h"

namespace tobrel::test {
namespace {

const TDateTime Start = EncodeDateTime(2026, 12, 13, 9, 0, 0);
constexpr double Minute = 1.0 / (24 * 60);

TEew Report(int number) {
    TEew eew;
    eew.Number = number;
    return eew;
}

template <typename Change>
TEew Report(int number, Change change) {
    TEew eew = Report(number);
    change(eew);
    return eew;
}

// One record of a sequence: when it comes (minutes after the start), and
// what the policy must say: "post" or the skip line's text.
struct TStep {
    std::string Record;
    std::string Expected;
    double Minutes = 0;
};

struct TSequence {
    const char* Name;
    TPostingSettings Settings;
    std::vector<TStep> Steps;
};

TPostingSettings Settings(bool significantOnly, int dailyLimit, std::string postedDate = {},
                          int postedCount = 0) {
    TPostingSettings settings;
    settings.SignificantOnly = significantOnly;
    settings.DailyLimit = dailyLimit;
    settings.PostedDate = std::move(postedDate);
    settings.PostedCount = postedCount;
    return settings;
}

const char Quiet[] = "Skip: 変化なし";

std::vector<TSequence> Sequences() {
    const std::string q2 = "20140413190000";
    return {
        {"everything off posts every report",
         Settings(false, 0),
         {{Report(1).Line(), "post"}, {Report(2).Line(), "post"}, {Report(3).Line(), "post"}}},
        {"EEW: only what a reader cares about",
         Settings(true, 0),
         {{Report(1).Line(), "post"},
          {Report(2).Line(), Quiet},
          {Report(3, [](TEew& e) { e.Magnitude = "5.5"; }).Line(), Quiet},
          {Report(4, [](TEew& e) { e.Magnitude = "5.6"; }).Line(), "post"},
          {Report(5, [](TEew& e) { e.Magnitude = "5.2"; }).Line(), Quiet},
          {Report(6, [](TEew& e) { e.Magnitude = "5.1"; }).Line(), "post"},
          {Report(7, [](TEew& e) { e.MaxIntensity = "5-"; }).Line(), "post"},
          {Report(8, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; }).Line(), "post"},
          {Report(9, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Areas = "350"; }).Line(), "post"},
          {Report(10, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Areas = "351"; }).Line(), Quiet},
          {Report(11, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Areas = "350351"; }).Line(), "post"},
          {Report(12, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Areas = "350"; }).Line(), Quiet},
          {Report(13, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Final = "1"; }).Line(), "post"},
          {Report(1, [&](TEew& e) { e.Quake = q2; }).Line(), "post"},
          {Report(2, [&](TEew& e) { e.Quake = q2; }).Line(), "Skip: 第2報 20140413190000: 変化なし"},
          {Report(3, [&](TEew& e) { e.Quake = q2; e.Kind = "3"; }).Line(), "post"}}},
        {"strong motion: the first and each rise of 0.5 over the highest posted",
         Settings(true, 0),
         {{Kmm("20140417210548", 1, "2.5"), "post"},
          {Kmm("20140417210548", 2, "2.9"), "Skip: 第2報 20140417210548: 変化なし"},
          {Kmm("20140417210548", 3, "3.0"), "post"},
          {Kmm("20140417210548", 4, "2.0"), Quiet},
          {Kmm("20140417210548", 5, "3.4"), Quiet},
          {Kmm("20140417210548", 6, "3.5"), "post"},
          {Kmm("20140417210600", 1, "0.5"), "post"}}},
        {"the memory of a quake ends 30 minutes after its last record",
         Settings(true, 0),
         {{Report(1).Line(), "post", 0},
          {Report(2).Line(), Quiet, 20},
          {Report(3).Line(), Quiet, 45},
          {Report(4).Line(), "post", 76}}},
        {"daily limit: corrections of a quake posted today still go out",
         Settings(false, 2),
         {{Report(1).Line(), "post"},
          {Report(1, [&](TEew& e) { e.Quake = q2; }).Line(), "post"},
          {Report(2, [&](TEew& e) { e.Quake = q2; }).Line(),
           "Skip: 第2報 20140413190000: 1日の投稿上限 (2)"},
          {Report(1, [](TEew& e) { e.Quake = "20140413200000"; e.Kind = "3"; }).Line(),
           "Skip: 第1報 20140413200000: 1日の投稿上限 (2)"},
          {Report(9, [](TEew& e) { e.Final = "1"; }).Line(), "post"},
          {Report(3, [&](TEew& e) { e.Quake = q2; e.Kind = "3"; }).Line(), "post"},
          {Kmm("20140417210548", 1, "6.0"), "Skip: 第1報 20140417210548: 1日の投稿上限 (2)"}}},
        {"daily limit: yesterday's count does not hold today",
         Settings(false, 1, "20261212", 7),
         {{Report(1).Line(), "post"}, {Report(2).Line(), "Skip: 第2報 20140413181612: 1日の投稿上限 (1)"}}},
        {"information joins the quake and compares with its own kind",
         Settings(true, 0),
         {{Report(1).Line(), "post"},
          {QuakeInfo("1", "0", "", "20140413225100"), "post"},
          {QuakeInfo("3", "0", "1", "20140413225500"), "post"},
          {QuakeInfo("3", "0", "2", "20140413230000"),
           "Skip: 震源・震度に関する情報 第2報 20140413181612: 変化なし"},
          {QuakeInfo("3", "0", "3", "20140413230500", "5+", "5+:220/4:221"), "post"},
          {QuakeInfo("3", "1", "3", "20140413231000", "5+", "5+:220/4:221"), "post"},
          {TsunamiInfo("3", "0", "20140413225300"), "post"},
          {TsunamiInfo("3", "0", "20140413225800"), "post"},
          {TsunamiInfo("4", "0", "20140413230300", ""), "post"},
          {TsunamiInfo("4", "0", "20140413230800", ""),
           "Skip: 津波予報 20140413181612: 変化なし"},
          {TsunamiInfo("5", "0", "20140413231300", ""), "post"},
          // The early warnings compare with their own last report still.
          {Report(2).Line(), Quiet}}},
        {"daily limit: tsunami warnings always, corrections of a quake posted today",
         Settings(false, 1),
         {{QuakeInfo("3", "0", "1", "20140413225500"), "post"},
          {QuakeInfo("1", "0", "", "20140413235100", "4", "4:220", "0", q2),
           "Skip: 震度速報 20140413190000: 1日の投稿上限 (1)"},
          {TsunamiInfo("3", "0", "20140413235300", "福島県;;", q2), "post"},
          {TsunamiInfo("5", "0", "20140414010000", "", q2), "post"},
          {TsunamiInfo("4", "0", "20140414020000", "", "20140414015900"),
           "Skip: 津波予報 20140414015900: 1日の投稿上限 (1)"},
          {QuakeInfo("3", "1", "1", "20140413230000"), "post"},
          {QuakeInfo("3", "2", "1", "20140413231000"), "post"}}},
        {"a report numbered before one taken never follows it",
         Settings(false, 0),
         {{Report(5).Line(), "post"},
          {Report(4).Line(), "Skip: 第4報 20140413181612: 第5報より前の報です"},
          {Report(4, [](TEew& e) { e.Kind = "3"; }).Line(), "post"}, // a cancellation is never late
          {Report(6).Line(), "post"},
          {QuakeInfo("3", "0", "3", "20140413230500"), "post"},
          {QuakeInfo("3", "0", "2", "20140413230000"),
           "Skip: 震源・震度に関する情報 第2報 20140413181612: 第3報より前の報です"},
          {QuakeInfo("3", "1", "2", "20140413231000"), "post"}, // a correction of it is not
          {Kmm("20140417210548", 3, "3.0"), "post"},
          {Kmm("20140417210548", 2, "4.0"), "Skip: 第2報 20140417210548: 第3報より前の報です"}}},
        {"tsunami observations, long-period ground motion and the Nankai Trough: each report "
         "is news; the Nankai Trough passes the daily limit",
         Settings(true, 1),
         {{"71,2,0,0,20140413181612,1,20140413230000,1,釜石;岩手県;;;;1.2m;;,,,,,,", "post"},
          {"71,2,0,0,20140413181612,2,20140413231000,1,釜石;岩手県;;;;1.2m;;,,,,,,",
           "Skip: 津波観測に関する情報 第2報 20140413181612: 1日の投稿上限 (1)"},
          {"61,3,0,0,20140413181612,1,20140413230000", "Skip: 長周期地震動に関する観測情報 第1報 "
                                                      "20140413181612: 1日の投稿上限 (1)"},
          {"8,1,0,0,20240808191500,,20240808191500,巨大地震注意,t,h,", "post"},
          {"8,2,0,0,20240808191500,1,20240809170000,,t,h,", "post"},
          {"8,2,0,0,20240808191500,1,20240809170000,,t,h,",
           "Skip: 南海トラフ地震関連解説情報 第1報 20240808191500: 同じ報をすでに受け取りました"},
          {"8,1,0,2,20240808191500,,20240808194000,,,,", "post"}}},
        {"daily limit 0 is no limit",
         Settings(false, 0, "20261213", 500),
         {{Report(1).Line(), "post"}}},
    };
}

TEST(PostingPolicy, RecordSequences) {
    for (const TSequence& sequence : Sequences()) {
        SCOPED_TRACE(sequence.Name);
        TPostingSettings settings = sequence.Settings;
        TDateTime now = Start;
        TPostingPolicy policy(settings, [&now] { return now; });
        FollowLocalClock(policy, now, Start);
        int counted = 0;
        policy.SetCountChanged([&counted] { ++counted; });
        int posted = 0;
        for (std::size_t i = 0; i < sequence.Steps.size(); ++i) {
            const TStep& step = sequence.Steps[i];
            now = Start + step.Minutes * Minute;
            const auto report = ReportOf(step.Record);
            ASSERT_TRUE(report.has_value()) << step.Record;
            const TPolicyDecision decision = policy.Decide(*report, {"X"});
            const std::string said =
                decision.Post ? "post" : "Skip: " + report->Label() + ": " + decision.Reason;
            if (step.Expected == Quiet && !decision.Post)
                EXPECT_EQ(decision.Reason, "変化なし") << "record " << i + 1;
            else
                EXPECT_EQ(said, step.Expected) << "record " << i + 1 << ": " << step.Record;
            if (decision.Post) {
                EXPECT_TRUE(decision.Reserved);
                policy.PostSucceeded("X", *report, {}, false);
                policy.BulletinPosted(decision.Reserved);
                ++posted;
            }
        }
        EXPECT_EQ(counted, posted);
        EXPECT_EQ(policy.Reserved(), 0);
        EXPECT_EQ(settings.PostedDate, "20261213");
        EXPECT_EQ(policy.TodayCount(), (sequence.Settings.PostedDate == "20261213"
                                            ? sequence.Settings.PostedCount
                                            : 0) + posted);
    }
}

TQuakeReport Read(const std::string& line) {
    const auto report = ReportOf(line);
    EXPECT_TRUE(report.has_value()) << line;
    return report.value_or(TQuakeReport{});
}

TEST(PostingPolicy, ReplyChainPerQuakeAndDestination) {
    TPostingSettings settings;
    TDateTime now = Start;
    TPostingPolicy policy(settings, [&now] { return now; });
    FollowLocalClock(policy, now, Start);
    const TQuakeReport first = Read(Report(1).Line());
    const std::string quake = first.Key();

    policy.PostSucceeded("X", first, {"100", ""}, false);
    EXPECT_TRUE(policy.ReplyTarget("X", quake).Empty()) << "ReplyChain is off";

    settings.ReplyChain = true;
    policy.PostSucceeded("X", Read(Report(2).Line()), {"101", ""}, true);
    policy.PostSucceeded("Misskey", first, {"m1", ""}, false);
    EXPECT_EQ(policy.ReplyTarget("X", quake).Parent.Id, "101");
    EXPECT_EQ(policy.ReplyTarget("X", quake).Root.Id, "100");
    EXPECT_EQ(policy.ReplyTarget("Misskey", quake).Parent.Id, "m1");
    EXPECT_TRUE(policy.ReplyTarget("X", Read(Report(1, [](TEew& e) { e.Quake = "20140413190000"; }).Line()).Key()).Empty());
    EXPECT_TRUE(policy.ReplyTarget("Bluesky", quake).Empty());

    // A post without an id (an answer that named none) leaves the chain.
    policy.PostSucceeded("X", Read(Report(3).Line()), {}, true);
    EXPECT_EQ(policy.ReplyTarget("X", quake).Parent.Id, "101");
    // A post that replied to nothing starts the chain anew from itself.
    policy.PostSucceeded("X", Read(Report(4).Line()), {"104", ""}, false);
    EXPECT_EQ(policy.ReplyTarget("X", quake).Root.Id, "104");
    EXPECT_EQ(policy.ReplyTarget("X", quake).Parent.Id, "104");

    // 30 minutes after the quake's last record the chain is gone.
    now = Start + 31 * Minute;
    EXPECT_TRUE(policy.ReplyTarget("X", quake).Empty());
}

// A program started again takes back what it remembered: the chains, the
// reports taken and where information went, for the quakes not yet
// forgotten; text of another form restores nothing.
TEST(PostingPolicy, ARestartedPolicyGoesOnWithTheQuakesItRemembered) {
    TPostingSettings settings;
    settings.ReplyChain = true;
    TDateTime now = Start;
    TPostingPolicy before(settings, [&now] { return now; });
    FollowLocalClock(before, now, Start);
    int changes = 0;
    before.SetMemoryChanged([&changes] { ++changes; });
    const TQuakeReport warning = Read(Report(1).Line());
    const TQuakeReport info = Read(QuakeInfo("1", "0", "", "20140413225100"));
    const TQuakeReport brief = Read(Report(1, [](TEew& e) { e.Quake = "20140413190000"; }).Line());
    ASSERT_TRUE(before.Decide(warning, {"X", "Bluesky"}).Post);
    before.PostSucceeded("X", warning, {"100", ""}, false);
    before.PostSucceeded("Bluesky", warning, {"at://a/1", "c1"}, false);
    ASSERT_TRUE(before.Decide(info, {"Bluesky"}).Post);
    before.PostSucceeded("Bluesky", info, {"at://a/2", "c2"}, true);
    ASSERT_TRUE(before.Decide(brief, {"X"}).Post);
    before.PostSucceeded("X", brief, {"200", ""}, false);
    EXPECT_EQ(changes, 7); // each decision and each post

    // Twenty minutes on: the early warnings alone (30 minutes) are still
    // remembered; an hour on, only the quake with information (a day).
    for (const double minutes : {20.0, 60.0}) {
        SCOPED_TRACE(minutes);
        now = Start + minutes * Minute;
        TPostingPolicy after(settings, [&now] { return now; });
        FollowLocalClock(after, now, Start);
        EXPECT_EQ(after.RestoreMemory(before.MemoryText()), "");
        EXPECT_EQ(after.ReplyTarget("X", warning.Key()).Parent.Id, "100");
        const TReplyTarget bluesky = after.ReplyTarget("Bluesky", warning.Key());
        EXPECT_EQ(bluesky.Root.Id, "at://a/1");
        EXPECT_EQ(bluesky.Parent.Id, "at://a/2");
        EXPECT_EQ(bluesky.Parent.Cid, "c2");
        EXPECT_EQ(after.StateOn("Bluesky", warning.Key()).State(), TPostState::psPosted);
        EXPECT_EQ(after.StateOn("Misskey", warning.Key()).State(), TPostState::psNone);
        EXPECT_EQ(after.Decide(info, {"X"}).Reason, "同じ報をすでに受け取りました");
        TQuakeReport cancellation = Read(QuakeInfo("1", "2", "", "20140413230000"));
        cancellation.OnlyIfOriginalPosted = true; // goes only where the original went
        EXPECT_EQ(after.Decide(cancellation, {"X", "Bluesky"}).Destinations,
                  std::vector<std::string>{"Bluesky"});
        EXPECT_EQ(after.ReplyTarget("X", brief.Key()).Empty(), minutes > 30);
    }

    TPostingPolicy fresh(settings, [&now] { return now; });

    FollowLocalClock(fresh, now, Start);
    for (const char* text : {"", "{", "[]", R"({"quakes":{}})",
                             R"({"quakes":[{"key":"eq:real:1","lastRecord":"soon"}]})"}) {
        EXPECT_NE(fresh.RestoreMemory(text), "") << text;
        EXPECT_EQ(fresh.MemoryText(), R"({"form":2,"quakes":[]})") << text;
    }

    // Through its file, private to the user; a broken file is one line.
    TProgramFolder folder;
    SavePolicyMemory(before);
    const std::string file = folder.File(QuakeMemoryName);
    struct stat mode {};
    ASSERT_EQ(::stat(file.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    TPostingPolicy read(settings, [&now] { return now; });
    FollowLocalClock(read, now, Start);
    RestorePolicyMemory(read);
    EXPECT_EQ(read.ReplyTarget("X", warning.Key()).Parent.Id, "100");
    WriteWholeFile(file, "{\"quakes\":");
    RestorePolicyMemory(fresh);
    EXPECT_NE(folder.ErrorLog().find("TobrelQuakes.json: not the remembered quakes' JSON; the "
                                     "quakes before this start are not remembered"),
              std::string::npos)
        << folder.ErrorLog();
    EXPECT_EQ(fresh.MemoryText(), R"({"form":2,"quakes":[]})");
}

// With SignificantOnly, each destination compares with the highest report
// it has posted itself.
TEST(PostingPolicy, EachDestinationComparesWithItsOwnHighestPost) {
    TPostingSettings settings = Settings(true, 0);
    TPostingPolicy policy(settings, [] { return Start; });
    const std::vector<std::string> both = {"X", "Misskey"};
    auto decide = [&](int number) { return policy.Decide(Read(Report(number).Line()), both); };

    // The first report reaches X only (Misskey's post failed).
    ASSERT_EQ(decide(1).Destinations, both);
    policy.PostSucceeded("X", Read(Report(1).Line()), {}, false);
    policy.PostGivenUp("Misskey", Read(Report(1).Line()), false);
    // The unchanged second report still goes to Misskey, which has nothing yet.
    const TPolicyDecision second = decide(2);
    EXPECT_EQ(second.Destinations, std::vector<std::string>{"Misskey"});
    EXPECT_EQ(second.Skipped, (std::vector<std::pair<std::string, std::string>>{{"X", "変化なし"}}));
    EXPECT_TRUE(second.Reserved);
    policy.PostSucceeded("Misskey", Read(Report(2).Line()), {}, false);

    // X posts report 5 (M 5.6), then a slow retry of report 3 ends: the
    // comparison stays with report 5, so an unchanged report 6 is skipped.
    const TQuakeReport five = Read(Report(5, [](TEew& e) { e.Magnitude = "5.6"; }).Line());
    policy.PostSucceeded("X", five, {}, false);
    policy.PostSucceeded("X", Read(Report(3).Line()), {}, false);
    policy.PostSucceeded("Misskey", five, {}, false);
    const TPolicyDecision sixth = policy.Decide(Read(Report(6, [](TEew& e) { e.Magnitude = "5.6"; }).Line()), both);
    EXPECT_FALSE(sixth.Post);
    EXPECT_EQ(sixth.Reason, "変化なし");
    EXPECT_TRUE(sixth.Skipped.empty());
    EXPECT_FALSE(sixth.Reserved);
}

// The daily limit holds a slot from the decision on: bulletins still under
// way count against it, and a slot given up is free again.
TEST(PostingPolicy, TheDailyLimitReservesASlotAtTheDecision) {
    TPostingSettings settings = Settings(false, 2);
    TPostingPolicy policy(settings, [] { return Start; });
    auto quake = [](const std::string& id) {
        return Read(Report(1, [&](TEew& e) { e.Quake = id; }).Line());
    };
    EXPECT_TRUE(policy.Decide(quake("20140413000001"), {"X"}).Reserved);
    EXPECT_TRUE(policy.Decide(quake("20140413000002"), {"X"}).Reserved);
    // Neither has been posted yet, and still the third has no slot.
    const TPolicyDecision third = policy.Decide(quake("20140413000003"), {"X"});
    EXPECT_FALSE(third.Post);
    EXPECT_EQ(third.Reason, "1日の投稿上限 (2)");
    EXPECT_EQ(policy.Reserved(), 2);

    // The first was given up everywhere, as the dispatcher tells it.
    policy.PostGivenUp("X", quake("20140413000001"), false);
    policy.Release();
    EXPECT_TRUE(policy.Decide(quake("20140413000004"), {"X"}).Post);
    policy.PostSucceeded("X", quake("20140413000004"), {}, false);
    policy.BulletinPosted(true);
    EXPECT_EQ(policy.TodayCount(), 1);
    EXPECT_EQ(policy.Reserved(), 1);
    EXPECT_FALSE(policy.Decide(quake("20140413000005"), {"X"}).Post);
}

TEST(PostingPolicy, ARepeatedReportIsTakenOnce) {
    TPostingSettings settings; // everything off: every new report is posted
    TDateTime now = Start;
    TPostingPolicy policy(settings, [&now] { return now; });
    FollowLocalClock(policy, now, Start);
    struct TCase {
        std::string Line;
        std::string Expected;
    };
    const std::string same = "同じ報をすでに受け取りました";
    const std::string other = "20140413190000";
    const TCase cases[] = {
        {Report(1).Line(), "post"},
        {Report(1).Line(), same},
        {Report(1, [](TEew& e) { e.Magnitude = "6.0"; }).Line(), same}, // the same report number
        {Report(2).Line(), "post"},
        {Report(2, [](TEew& e) { e.Kind = "1"; }).Line(), "post"}, // a drill of the same id
        {Report(2, [](TEew& e) { e.Kind = "1"; }).Line(), same},
        {Report(2, [](TEew& e) { e.Kind = "3"; }).Line(), "post"}, // a cancellation numbered 2
        {Kmm("20140413181612", 2, "3.0"), "post"},
        {Kmm("20140413181612", 2, "3.0"), same},
        // Information without a serial (Wolfx's list) is told by what it
        // says: a sibling started again takes the same entry at a new time.
        {QuakeInfo("3", "0", "", "20140413225500", "5+", "5+:220", "0", other), "post"},
        {QuakeInfo("3", "0", "", "20140413230100", "5+", "5+:220", "0", other), same},
        {QuakeInfo("3", "0", "", "20140413230200", "6-", "6-:220", "0", other), "post"},
        {QuakeInfo("3", "0", "4", "20140413230500", "5+", "5+:220", "0", other), "post"},
        {QuakeInfo("3", "0", "4", "20140413230600", "5+", "5+:220", "0", other),
         "post"}, // with a serial, its report time counts
    };
    for (const TCase& c : cases) {
        const TPolicyDecision decision = policy.Decide(Read(c.Line), {"X"});
        EXPECT_EQ(decision.Post ? "post" : decision.Reason, c.Expected) << c.Line;
    }
    // 30 minutes after the quake's last record the report is new again.
    now = Start + 31 * Minute;
    EXPECT_TRUE(policy.Decide(Read(Report(1).Line()), {"X"}).Post);
}

// A drill or a test never shares a quake with a real report of the same
// event id, and its cancellation is a cancellation.
TEST(PostingPolicy, ClassesKeepApartAndEveryCancellationCounts) {
    const std::string tail = ",20140413181702,20140413224802,20140413224902,,,,,,,,,,,,,,";
    struct TCase {
        std::string Line;
        TReportClass Class;
        bool Cancelled;
    };
    const TCase cases[] = {
        {Report(1).Line(), TReportClass::rcReal, false},
        {Report(1, [](TEew& e) { e.Kind = "4"; }).Line(), TReportClass::rcReal, false},
        {Report(1, [](TEew& e) { e.Kind = "1"; }).Line(), TReportClass::rcDrill, false},
        {Report(1, [](TEew& e) { e.Kind = "2"; }).Line(), TReportClass::rcTest, false},
        {"3,20140413181612,2,1" + tail, TReportClass::rcReal, true},
        {"1,20140413181612,2,1" + tail, TReportClass::rcDrill, true},
        {"2,20140413181612,2,1" + tail, TReportClass::rcTest, true},
        {"1,20140413181612,2", TReportClass::rcDrill, true},
        {"0,20140413181612,2,1" + tail, TReportClass::rcReal, false},
    };
    for (const TCase& c : cases) {
        const TQuakeReport report = Read(c.Line);
        EXPECT_EQ(report.Class, c.Class) << c.Line;
        EXPECT_EQ(report.Cancellation(), c.Cancelled) << c.Line;
    }
    const std::string id = "20140413181612";
    EXPECT_NE(QuakeKey(TQuakeFamily::qfEarthquake, TReportClass::rcReal, id),
              QuakeKey(TQuakeFamily::qfEarthquake, TReportClass::rcDrill, id));
    EXPECT_NE(QuakeKey(TQuakeFamily::qfEarthquake, TReportClass::rcDrill, id),
              QuakeKey(TQuakeFamily::qfEarthquake, TReportClass::rcTest, id));
    EXPECT_NE(QuakeKey(TQuakeFamily::qfEarthquake, TReportClass::rcReal, id),
              QuakeKey(TQuakeFamily::qfStrongMotion, TReportClass::rcReal, id));

    // A posted drill makes its own cancellation one of a posted quake, and
    // not the real quake's; nor does it change the real quake's chain.
    TPostingSettings settings;
    settings.ReplyChain = true;
    TPostingPolicy policy(settings, [] { return Start; });
    const TQuakeReport drill = Read(Report(1, [](TEew& e) { e.Kind = "1"; }).Line());
    policy.PostSucceeded("X", drill, {"d1", ""}, false);
    EXPECT_TRUE(policy.CancelsQuakeThatWent(AnyRecord("1,20140413181612,2,1" + tail)));
    EXPECT_FALSE(policy.CancelsQuakeThatWent(AnyRecord("3,20140413181612,2,1" + tail)));
    EXPECT_FALSE(
        policy.CancelsQuakeThatWent(AnyRecord(Report(2, [](TEew& e) { e.Kind = "1"; }).Line())));
    EXPECT_TRUE(policy.ReplyTarget("X", Read(Report(2).Line()).Key()).Empty());
    EXPECT_EQ(policy.ReplyTarget("X", drill.Key()).Parent.Id, "d1");
    EXPECT_EQ(policy.StateOn("Misskey", drill.Key()).State(), TPostState::psNone);
    EXPECT_EQ(policy.StateOn("X", drill.Key()).State(), TPostState::psPosted);
}

TEST(PostingPolicy, InformationSharesTheQuakeOfItsEventIdAndClass) {
    const std::string eew = Read(Report(1).Line()).Key();
    const TQuakeReport flash = Read(QuakeInfo("1", "0", "", "20140413225100"));
    const TQuakeReport tsunami = Read(TsunamiInfo("2", "0", "20140413225300"));
    EXPECT_EQ(flash.Key(), eew);
    EXPECT_EQ(tsunami.Key(), eew);
    EXPECT_EQ(flash.Label(), "震度速報 20140413181612");
    EXPECT_EQ(tsunami.Label(), "津波警報 20140413181612");
    EXPECT_EQ(Read(QuakeInfo("3", "0", "2", "t")).Label(),
              "震源・震度に関する情報 第2報 20140413181612");
    const TQuakeReport drill = Read(QuakeInfo("1", "0", "", "20140413225100", "5+", "5+:220", "1"));
    EXPECT_EQ(drill.Key(), Read(Report(1, [](TEew& e) { e.Kind = "1"; }).Line()).Key());
    EXPECT_NE(drill.Key(), eew);
    EXPECT_TRUE(Read(QuakeInfo("3", "2", "1", "t")).Cancellation());
    EXPECT_TRUE(Read(QuakeInfo("3", "1", "1", "t")).Corrected);
    // Tsunami observations and long-period ground motion join it too, each
    // a part of its own.
    const TQuakeReport observed =
        Read("71,2,0,0,20140413181612,3,20140413230000,1,釜石;岩手県;;;;1.2m;;,,,,,,");
    const TQuakeReport longPeriod = Read("61,3,0,1,20140413181612,1,20140413230000");
    EXPECT_EQ(observed.Key(), eew);
    EXPECT_EQ(longPeriod.Key(), eew);
    EXPECT_EQ(observed.Part(), "tsunamiobs:2");
    EXPECT_EQ(longPeriod.Part(), "longperiod");
    EXPECT_TRUE(longPeriod.Corrected);
    EXPECT_EQ(observed.Label(), "津波観測に関する情報 第3報 20140413181612");
    EXPECT_FALSE(ReportOf("8").has_value());
    EXPECT_FALSE(ReportOf("81,1,0,0,20240808191500").has_value());
    // Without an event id a report is a quake of its own.
    const TQuakeReport alone = Read(QuakeInfo("3", "0", "1", "t1", "3", "3:220", "0", ""));
    EXPECT_NE(alone.Key(), Read(QuakeInfo("3", "0", "1", "t2", "3", "3:220", "0", "")).Key());
    EXPECT_NE(alone.Key(), eew);

    // One chain for the warnings and the information of the event.
    TPostingSettings settings;
    settings.ReplyChain = true;
    TDateTime now = Start;
    TPostingPolicy policy(settings, [&now] { return now; });
    FollowLocalClock(policy, now, Start);
    policy.PostSucceeded("X", Read(Report(1).Line()), {"w1", ""}, false);
    policy.PostSucceeded("X", flash, {"i1", ""}, true);
    EXPECT_EQ(policy.ReplyTarget("X", tsunami.Key()).Root.Id, "w1");
    EXPECT_EQ(policy.ReplyTarget("X", tsunami.Key()).Parent.Id, "i1");
    // A quake with information is remembered a day, not 30 minutes.
    now = Start + 23 * 60 * Minute;
    EXPECT_EQ(policy.ReplyTarget("X", eew).Parent.Id, "i1");
    now = Start + 25 * 60 * Minute;
    EXPECT_TRUE(policy.ReplyTarget("X", eew).Empty());
}

TEST(PostingPolicy, ACorrectionOrCancellationFollowsTheOriginalOnly) {
    TPostingSettings settings;
    TPostingPolicy policy(settings, [] { return Start; });
    auto conditional = [](const std::string& line) {
        TQuakeReport report = Read(line);
        report.OnlyIfOriginalPosted = true;
        return report;
    };
    const TPolicyDecision early = policy.Decide(conditional(QuakeInfo("3", "2", "1", "t0")), {"X"});
    EXPECT_FALSE(early.Post);
    EXPECT_EQ(early.Reason, "元の情報を投稿していません");

    // The original went to X only; a tsunami report does not count for it.
    ASSERT_EQ(policy.Decide(Read(QuakeInfo("3", "0", "1", "t1")), {"X"}).Destinations,
              std::vector<std::string>{"X"});
    policy.Decide(Read(TsunamiInfo("3", "0", "t2")), {"Misskey"});
    const TPolicyDecision cancel =
        policy.Decide(conditional(QuakeInfo("3", "2", "1", "t3")), {"X", "Misskey"});
    EXPECT_EQ(cancel.Destinations, std::vector<std::string>{"X"});
    EXPECT_EQ(cancel.Skipped, (std::vector<std::pair<std::string, std::string>>{
                                  {"Misskey", "元の情報を投稿していません"}}));
    EXPECT_EQ(policy.Decide(conditional(TsunamiInfo("4", "1", "t4")), {"X", "Misskey"}).Destinations,
              std::vector<std::string>{"Misskey"});
}

TEST(PostingPolicy, WhichWaitingReportGivesWayToALaterOne) {
    const std::string tail = ",20140413181702,20140413224802,20140413224902,,,,,,,,,,,,,,";
    const TQuakeReport warning = Read(Report(1).Line());
    const TQuakeReport later = Read(Report(2).Line());
    const TQuakeReport cancel = Read("3,20140413181612,2,1" + tail);
    const TQuakeReport flash = Read(QuakeInfo("1", "0", "", "t1"));
    const TQuakeReport detail = Read(QuakeInfo("3", "0", "1", "t2"));
    const TQuakeReport infoCancel = Read(QuakeInfo("3", "2", "1", "t3"));
    const TQuakeReport correction = Read(QuakeInfo("3", "1", "1", "t4"));
    const TQuakeReport advisory = Read(TsunamiInfo("3", "0", "t5"));
    const TQuakeReport lifted = Read(TsunamiInfo("5", "0", "t6", ""));
    EXPECT_TRUE(later.Supersedes(warning));
    EXPECT_TRUE(cancel.Supersedes(warning));
    EXPECT_FALSE(flash.Supersedes(warning)); // information never drops a warning
    EXPECT_FALSE(later.Supersedes(flash));
    EXPECT_FALSE(warning.Supersedes(later)); // a late report 1 never takes report 2's place
    EXPECT_TRUE(detail.Supersedes(flash));
    EXPECT_FALSE(infoCancel.Supersedes(detail)); // it follows the original
    EXPECT_FALSE(detail.Supersedes(correction));
    EXPECT_FALSE(lifted.Supersedes(advisory)); // every tsunami report goes out
    EXPECT_FALSE(advisory.Supersedes(detail));
    EXPECT_FALSE(Read(Report(2, [](TEew& e) { e.Quake = "20140413190000"; }).Line()).Supersedes(warning));
}

// Information without an event id: its correction or cancellation finds the
// original by kind and serial, and goes where it went.
TEST(PostingPolicy, ACorrectionOfInformationWithoutAnEventIdFindsItsOriginal) {
    TPostingSettings settings;
    TPostingPolicy policy(settings, [] { return Start; });
    auto unnamed = [](const std::string& kind, const std::string& type, const std::string& serial,
                      const std::string& time) {
        return Read(QuakeInfo(kind, type, serial, time, "5+", "5+:220", "0", ""));
    };
    const TQuakeReport original = unnamed("3", "0", "2", "20140413225500");
    ASSERT_TRUE(policy.Decide(original, {"X"}).Post);
    policy.PostSucceeded("X", original, {"o1", ""}, false);
    for (const auto& line : {std::pair{"1", "20140413230000"}, std::pair{"2", "20140413230500"}}) {
        TQuakeReport follow = unnamed("3", line.first, "2", line.second);
        follow.OnlyIfOriginalPosted = true;
        policy.FindQuake(follow);
        EXPECT_EQ(follow.Key(), original.Key()) << line.first;
        EXPECT_EQ(policy.Decide(follow, {"X", "Misskey"}).Destinations,
                  std::vector<std::string>{"X"});
    }
    // Another serial, or information with an event id, is not its original.
    TQuakeReport other = unnamed("3", "2", "3", "20140413231000");
    policy.FindQuake(other);
    EXPECT_NE(other.Key(), original.Key());
    TQuakeReport named = Read(QuakeInfo("3", "2", "2", "20140413231000"));
    policy.FindQuake(named);
    EXPECT_EQ(named.Key(), Read(Report(1).Line()).Key());
}

// "変化のあった報だけ" waits for its turn while a report it compares with is
// still under way on a destination; a destination with nothing under way
// decides at once.
TEST(PostingPolicy, TheComparisonWaitsForAReportStillUnderWay) {
    TPostingSettings settings = Settings(true, 0);
    TPostingPolicy policy(settings, [] { return Start; });
    const TQuakeReport first = Read(Report(1).Line());
    const TQuakeReport second = Read(Report(2, [](TEew& e) { e.Magnitude = "6.0"; }).Line());
    const TQuakeReport third = Read(Report(3, [](TEew& e) { e.Magnitude = "6.0"; }).Line());
    ASSERT_TRUE(policy.Decide(first, {"X", "Misskey"}).Post);
    policy.PostSucceeded("X", first, {}, false);
    policy.PostSucceeded("Misskey", first, {}, false);
    ASSERT_TRUE(policy.Decide(second, {"X", "Misskey"}).Post);
    policy.PostSucceeded("Misskey", second, {}, false);
    EXPECT_EQ(policy.StateOn("X", first.Key()).State(), TPostState::psPosted);
    EXPECT_EQ(policy.PartOn("X", second).Pending(), 1);
    // X has report 2 under way: the third goes there and is looked at again.
    const TPolicyDecision decision = policy.Decide(third, {"X", "Misskey"});
    EXPECT_EQ(decision.Destinations, std::vector<std::string>{"X"});
    EXPECT_EQ(decision.Skipped,
              (std::vector<std::pair<std::string, std::string>>{{"Misskey", "変化なし"}}));
    policy.PostSucceeded("X", second, {}, false);
    EXPECT_EQ(policy.Recheck("X", third, false), "変化なし");
    policy.PostGivenUp("X", third, false);
    EXPECT_EQ(policy.PartOn("X", third).Pending(), 0);
    EXPECT_EQ(policy.PartOn("X", third).State(), TPostState::psPosted);
}

// After a restart "変化のあった報だけ" compares with what was posted before
// it; a file written before the states and reports were kept still restores.
TEST(PostingPolicy, ARestartKeepsWhatTheComparisonNeeds) {
    TPostingSettings settings = Settings(true, 0);
    TPostingPolicy before(settings, [] { return Start; });
    const TQuakeReport warning = Read(Report(1).Line());
    const TQuakeReport info = Read(QuakeInfo("3", "0", "1", "20140413225500"));
    const TQuakeReport kmm = Read(Kmm("20140417210548", 1, "3.0"));
    for (const TQuakeReport* report : {&warning, &info, &kmm}) {
        ASSERT_TRUE(before.Decide(*report, {"X"}).Post);
        before.PostSucceeded("X", *report, {}, false);
    }
    TPostingPolicy after(settings, [] { return Start + 5 * Minute; });
    ASSERT_EQ(after.RestoreMemory(before.MemoryText()), "");
    EXPECT_EQ(after.Decide(Read(Report(2).Line()), {"X"}).Reason, "変化なし");
    EXPECT_EQ(after.Decide(Read(QuakeInfo("3", "0", "2", "20140413230000")), {"X"}).Reason,
              "変化なし");
    EXPECT_EQ(after.Decide(Read(Kmm("20140417210548", 2, "3.4")), {"X"}).Reason, "変化なし");
    EXPECT_EQ(after.Decide(Read(Report(1, [](TEew& e) { e.Number = 0; }).Line()), {"X"}).Reason,
              "第2報より前の報です");
    EXPECT_TRUE(after.Decide(Read(Kmm("20140417210548", 3, "3.5")), {"X"}).Post);

    // As the file was written before: the chain, the reports taken, and
    // where a report and information went.
    const double lastRecord = Start;
    const std::string old =
        R"({"quakes":[{"key":"eq:real:20140413181612","lastRecord":)" + std::to_string(lastRecord) +
        R"(,"information":true,"postedDay":"20261213","taken":["report:1"],"destinations":{"X":)"
        R"({"posted":true,"quakeInfoSent":true,"tsunamiInfoSent":false,)"
        R"("root":{"id":"100","cid":""},"parent":{"id":"101","cid":""}}}}]})";
    TPostingPolicy older(settings, [] { return Start + 5 * Minute; });
    ASSERT_EQ(older.RestoreMemory(old), "");
    EXPECT_EQ(older.StateOn("X", warning.Key()).State(), TPostState::psPosted);
    TQuakeReport cancellation = Read(QuakeInfo("3", "2", "1", "20140413230000"));
    cancellation.OnlyIfOriginalPosted = true;
    EXPECT_EQ(older.Decide(cancellation, {"X", "Misskey"}).Destinations,
              std::vector<std::string>{"X"});
    EXPECT_TRUE(older.CancelsQuakeThatWent(AnyRecord(
        "3,20140413181612,2,1,20140413181702,20140413224802,20140413224902,,,,,,,,,,,,,,")));
}

// A running quake is remembered on the boot clock: a step of the wall clock
// (set forward or back, summer time) keeps its chain, and 31 minutes on the
// boot clock forget it whatever the wall clock says. Across a restart only
// UTC tells the time gone: a change of summer time does not move it, and a
// time to come in the file counts as now.
TEST(PostingPolicy, AQuakeIsRememberedOnAClockThatDoesNotJump) {
    using namespace std::chrono;
    struct TCase {
        const char* Name;
        minutes LocalStep; // the local clock jumps by this much
        minutes UtcStep;   // and the system's UTC by this
        minutes Elapsed;   // while this passes
        bool Remembered;
        bool AfterRestart; // remembered by a restart that reads the file of before
    };
    const TCase cases[] = {
        {"the clock set 2 hours forward", hours(2), hours(2), minutes(1), true, false},
        {"the clock set 2 hours back", -hours(2), -hours(2), minutes(1), true, true},
        {"summer time begins", hours(1), minutes(0), minutes(1), true, true},
        {"31 minutes with the clock set back as much", -minutes(31), -minutes(31), minutes(31),
         false, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TPostingSettings settings;
        settings.ReplyChain = true;
        TDateTime local = Start;
        TBootClock::time_point boot(hours(100));
        system_clock::time_point utc(seconds(1797120000));
        auto clocks = [&](TPostingPolicy& policy) {
            policy.SetMemoryClocks([&boot] { return boot; }, [&utc] { return utc; });
        };
        TPostingPolicy policy(settings, [&local] { return local; });
        clocks(policy);
        const TQuakeReport first = Read(Report(1).Line());
        ASSERT_TRUE(policy.Decide(first, {"X"}).Post);
        policy.PostSucceeded("X", first, {"100", ""}, false);
        const std::string file = policy.MemoryText();

        local += static_cast<double>((test.LocalStep + test.Elapsed).count()) * Minute;
        utc += test.UtcStep + test.Elapsed;
        boot += test.Elapsed;
        EXPECT_EQ(policy.ReplyTarget("X", first.Key()).Root.Id, test.Remembered ? "100" : "");
        EXPECT_EQ(policy.Decide(first, {"X"}).Post, !test.Remembered);
        // A restart reads the file written before the jump.
        TPostingPolicy restarted(settings, [&local] { return local; });
        clocks(restarted);
        ASSERT_EQ(restarted.RestoreMemory(file), "");
        EXPECT_EQ(restarted.ReplyTarget("X", first.Key()).Root.Id,
                  test.AfterRestart ? "100" : "");
    }
}

// A file written when a destination's memory belonged to its name still
// loads. Where the name now has a place of its own (what it posts to), the
// parts stay (a cancellation follows the warning) and so does the day's
// count, but not the reply chain nor what "変化のあった報だけ" compares with:
// the name may have posted elsewhere then.
TEST(PostingPolicy, AFileKeptByNamesStillLoads) {
    const std::string file =
        R"({"daily":{"Telegram":{"count":3,"day":"20261213"}},"quakes":[{"key":)"
        R"("eq:real:20140413181612","lastRecord":)" + std::to_string(Start) +
        R"(,"information":false,"postedDay":"20261213","taken":["report:1"],)"
        R"("newest":{"warning":1},"destinations":{"Telegram":{"posted":true,)"
        R"("quakeInfoSent":false,"tsunamiInfoSent":false,"parts":{"warning":"posted"},)"
        R"("highest":{"number":"1","epicentre":"福島県沖","magnitude":51,"maxIntensity":"3",)"
        R"("warnedAreas":0,"infoKind":0,"reportTime":"","tsunamiAreas":""},)"
        R"("highestIntensity":0,"lastQuakeInfo":null,"lastTsunamiInfo":null,)"
        R"("root":{"id":"41","cid":""},"parent":{"id":"41","cid":""}}}}]})";
    const TQuakeReport unchanged = Read(Report(2).Line());
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "a place of its own" : "its name alone");
        TPostingSettings settings = Settings(true, 5);
        settings.ReplyChain = true;
        TDateTime now = Start + 5 * Minute;
        TPostingPolicy policy(settings, [&now] { return now; });
        FollowLocalClock(policy, now, Start);
        if (placed)
            policy.SetIdentities([](const std::string&) { return "Telegram:0123456789abcdef"; });
        ASSERT_EQ(policy.RestoreMemory(file), "");
        EXPECT_EQ(policy.TodayCountOn("Telegram"), 3);
        EXPECT_EQ(policy.StateOn("Telegram", unchanged.Key()).State(), TPostState::psPosted);
        EXPECT_EQ(policy.ReplyTarget("Telegram", unchanged.Key()).Parent.Id, placed ? "" : "41");
        EXPECT_EQ(policy.Decide(unchanged, {"Telegram"}).Post, placed);
        // What it writes is of today's form and reads back the same.
        TPostingPolicy again(settings, [&now] { return now; });
        FollowLocalClock(again, now, Start);
        if (placed)
            again.SetIdentities([](const std::string&) { return "Telegram:0123456789abcdef"; });
        ASSERT_EQ(again.RestoreMemory(policy.MemoryText()), "");
        EXPECT_EQ(again.MemoryText(), policy.MemoryText());
    }
}

TEST(PostingPolicy, UnreadableLinesHaveNoReport) {
    for (const char* line : {"", "9,20140413181612,1", "0", "0,,1", "地震"})
        EXPECT_FALSE(ReportOf(line).has_value()) << line;
    const auto report = ReportOf("0,20140413181612");
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->Label(), "第報 20140413181612");
    EXPECT_FALSE(report->MagnitudeTenths.has_value());
}

// The record type is the whole first field wherever a line is read: its
// report, its facts for the accounts' rules and the webhook's body agree, and
// a line of no type is a text alone, read without a throw.
TEST(PostingPolicy, TheWholeFirstFieldIsTheRecordTypeEverywhere) {
    const struct {
        std::string Type;
        const char* Kind; // in the webhook's body
        std::optional<int> Number;
    } cases[] = {
        {"0", "eew", 0},
        {"3", "eew", 3},
        {"5", "strong_motion", 5},
        {"0a", "text", std::nullopt},
        {"5x", "text", std::nullopt},
        {"10", "text", std::nullopt},
        {"59999999999", "text", std::nullopt},
        {"", "text", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Type);
        TEew eew;
        eew.Kind = test.Type;
        TPostRequest request;
        request.Text = "本文";
        request.Record = RecordOf(eew.Line());
        EXPECT_EQ(ReportOf(eew.Line()).has_value(), test.Number.has_value());
        EXPECT_EQ(FactsOf(eew.Line()).has_value(), test.Number.has_value());
        const nlohmann::json body = WebhookBody(request, "delivery", "");
        EXPECT_EQ(body["kind"], test.Kind);
        EXPECT_EQ(body["record_type"], test.Number ? nlohmann::json(*test.Number) : nullptr);
    }
}

} // namespace
} // namespace tobrel::test
