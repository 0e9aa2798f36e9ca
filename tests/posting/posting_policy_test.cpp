#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "posting/posting_policy.h"
#include "posting_records.h"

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
          {Report(5, [](TEew& e) { e.Magnitude = "5.1"; }).Line(), "post"},
          {Report(6, [](TEew& e) { e.MaxIntensity = "5-"; }).Line(), "post"},
          {Report(7, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; }).Line(), "post"},
          {Report(8, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Areas = "350"; }).Line(), "post"},
          {Report(9, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Areas = "351"; }).Line(), Quiet},
          {Report(10, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Areas = "350351"; }).Line(), "post"},
          {Report(11, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Areas = "350"; }).Line(), Quiet},
          {Report(12, [](TEew& e) { e.MaxIntensity = "5-"; e.Epicentre = "宮城県沖"; e.Final = "1"; }).Line(), "post"},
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
        int counted = 0;
        policy.SetCountChanged([&counted] { ++counted; });
        int posted = 0;
        for (std::size_t i = 0; i < sequence.Steps.size(); ++i) {
            const TStep& step = sequence.Steps[i];
            now = Start + step.Minutes * Minute;
            const auto report = ReadQuakeReport(step.Record);
            ASSERT_TRUE(report.has_value()) << step.Record;
            const TPolicyDecision decision = policy.Decide(*report);
            const std::string said =
                decision.Post ? "post" : "Skip: " + report->Label() + ": " + decision.Reason;
            if (step.Expected == Quiet && !decision.Post)
                EXPECT_EQ(decision.Reason, "変化なし") << "record " << i + 1;
            else
                EXPECT_EQ(said, step.Expected) << "record " << i + 1 << ": " << step.Record;
            if (decision.Post) {
                policy.BulletinPosted(*report);
                ++posted;
            }
        }
        EXPECT_EQ(counted, posted);
        EXPECT_EQ(settings.PostedDate, "20261213");
        EXPECT_EQ(policy.TodayCount(), (sequence.Settings.PostedDate == "20261213"
                                            ? sequence.Settings.PostedCount
                                            : 0) + posted);
    }
}

TEST(PostingPolicy, ReplyChainPerQuakeAndDestination) {
    TPostingSettings settings;
    TDateTime now = Start;
    TPostingPolicy policy(settings, [&now] { return now; });
    const std::string quake = "20140413181612";

    policy.PostSucceeded("X", quake, {"100", ""});
    EXPECT_TRUE(policy.ReplyTarget("X", quake).Empty()) << "ReplyChain is off";

    settings.ReplyChain = true;
    policy.PostSucceeded("X", quake, {"101", ""});
    policy.PostSucceeded("Misskey", quake, {"m1", ""});
    EXPECT_EQ(policy.ReplyTarget("X", quake).Parent.Id, "101");
    EXPECT_EQ(policy.ReplyTarget("X", quake).Root.Id, "100");
    EXPECT_EQ(policy.ReplyTarget("Misskey", quake).Parent.Id, "m1");
    EXPECT_TRUE(policy.ReplyTarget("X", "20140413190000").Empty());
    EXPECT_TRUE(policy.ReplyTarget("Bluesky", quake).Empty());

    // A post without an id (an answer that named none) leaves the chain.
    policy.PostSucceeded("X", quake, {});
    EXPECT_EQ(policy.ReplyTarget("X", quake).Parent.Id, "101");

    // 30 minutes after the quake's last record the chain is gone.
    now = Start + 31 * Minute;
    EXPECT_TRUE(policy.ReplyTarget("X", quake).Empty());
}

TEST(PostingPolicy, UnreadableLinesHaveNoReport) {
    for (const char* line : {"", "7,x", "9,20140413181612,1", "0", "0,,1", "地震"})
        EXPECT_FALSE(ReadQuakeReport(line).has_value()) << line;
    const auto report = ReadQuakeReport("0,20140413181612");
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->Label(), "第報 20140413181612");
    EXPECT_FALSE(report->MagnitudeTenths.has_value());
}

} // namespace
} // namespace tobrel::test
