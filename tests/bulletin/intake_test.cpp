/*
 * Tests the intake queue, which holds record lines and timed jobs, and the Timer1Timer tick that
 * serves it. A push reads the line once into a shared record, hands it to the line hook and queues
 * it with its arrival time. Each tick turns the timer off and takes the oldest due entry. A line
 * goes by its first field to one TRecordProcessor method or is logged as skipped, and then the
 * timer goes back on, even when the processor throws. NextTickDelay sets when the next tick comes,
 * and while the queue is not served, pushed lines are dropped and counted in runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bulletin/intake_queue.h"
#include "common/program_folder.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

using ::testing::ElementsAre;

// Logs each call as a tag naming the method, with the record and its arrival time, so tests can
// check routing, record identity and timestamps.
class TRecordingProcessor : public TRecordProcessor {
public:
    void PostTweet(const TRecordRef& record, TSteadyTime received) override {
        Calls.push_back("EEW " + record->Line);
        Records.push_back(record);
        Received.push_back(received);
    }
    void PostKMMTweet(const TRecordRef& record, TSteadyTime received) override {
        Calls.push_back("KMM " + record->Line);
        Records.push_back(record);
        Received.push_back(received);
    }
    void PostQuakeInfo(const TRecordRef& record, TSteadyTime received) override {
        Calls.push_back("QUAKE " + record->Line);
        Records.push_back(record);
        Received.push_back(received);
    }
    void PostTsunamiInfo(const TRecordRef& record, TSteadyTime received) override {
        Calls.push_back("TSUNAMI " + record->Line);
        Records.push_back(record);
        Received.push_back(received);
    }
    void PostLaterInfo(const TRecordRef& record, TSteadyTime received) override {
        Calls.push_back("LATER " + record->Line);
        Records.push_back(record);
        Received.push_back(received);
    }
    std::vector<std::string> Calls;
    std::vector<TRecordRef> Records;
    std::vector<TSteadyTime> Received;
};

class IntakeTick : public ::testing::Test {
protected:

    void Tick(TRecordProcessor* processor) {
        // The switch callback records each off and on the tick asks for.
        Timer1Timer(FQueue, processor, [this](bool on) { FTimerSwitches.push_back(on); });
    }
    std::string ErrorLog() const { return FFolder.ErrorLog(); }

    test::TProgramFolder FFolder;
    TIntakeQueue FQueue;
    TRecordingProcessor FProcessor;
    std::vector<bool> FTimerSwitches;
};

TEST_F(IntakeTick, OneLinePerTickOldestFirst) {
    FQueue.Push("0,a");
    FQueue.Push("5,b");
    FQueue.Push("1,c");
    Tick(&FProcessor);
    EXPECT_THAT(FProcessor.Calls, ElementsAre("EEW 0,a"));
    Tick(&FProcessor);
    Tick(&FProcessor);
    EXPECT_THAT(FProcessor.Calls, ElementsAre("EEW 0,a", "KMM 5,b", "EEW 1,c"));
    // Each tick turns the timer off first and back on last, so three ticks give three off/on
    // pairs.
    EXPECT_THAT(FTimerSwitches, ElementsAre(false, true, false, true, false, true));
    EXPECT_TRUE(FQueue.Empty());
}

// The record type is the whole first field: a line goes to its processor, or
// is skipped with one error-log line that quotes its first field.
TEST_F(IntakeTick, TheWholeFirstFieldIsTheRecordType) {
    // Only the whole first field decides. 0 and 4 go to PostTweet, 5 to PostKMMTweet, 6 and 7 to
    // the quake and tsunami methods, and 61, 71 and 8 to PostLaterInfo. Letters, a leading zero,
    // signs, spaces, control characters, 9, 10, 12, 60, 710 and an empty field are all skipped.
    const std::string eew = "0,20140413181612,7,1,20140413181702,20140413224802,20140413224902,"
                            "福島県沖,289,37.30N 141.20E,5.1,60,1.8,3,80.5,153.2,0,123456789,"
                            "正常,0001,98";
    const std::string kmm = "5,20140417210548,1,2.5,7,220325210154250083300003220325,0001";
    const struct {
        std::string Line;
        std::string Call; // empty: skipped
    } cases[] = {
        {eew, "EEW " + eew},
        {kmm, "KMM " + kmm},
        {"0", "EEW 0"},
        {"4,x", "EEW 4,x"},
        {"5", "KMM 5"},
        {"6", "QUAKE 6"},
        {"7,x", "TSUNAMI 7,x"},
        {"71", "LATER 71"},
        {"61,3", "LATER 61,3"},
        {"8,x", "LATER 8,x"},
        {"0a,20140413181612,7", ""},
        {"5x,20140417210548,1", ""},
        {"10,20140413181612,7", ""},
        {"12,x", ""},
        {"59999999999,x", ""},
        {"05,x", ""},
        {",0,x", ""},
        {"9", ""},
        {"60,x", ""},
        {"710,x", ""},
        {"a,1", ""},
        {"-1", ""},
        {" 0", ""},
        {"地震", ""},
        {"\t0\r\n,x", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Line);
        FProcessor.Calls.clear();
        const std::string before = ErrorLog();
        FQueue.Push(test.Line);
        Tick(&FProcessor);
        EXPECT_TRUE(FQueue.Empty());
        const std::string logged = ErrorLog().substr(before.size());
        if (!test.Call.empty()) {
            EXPECT_THAT(FProcessor.Calls, ElementsAre(test.Call));
            EXPECT_EQ(logged, "");
            continue;
        }
        EXPECT_TRUE(FProcessor.Calls.empty());
        // Exactly one line break, so each skipped line writes one log line.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
        EXPECT_THAT(logged, ::testing::HasSubstr("-TOptionsForm.MakeList.Timer1Timer:'"));
        EXPECT_THAT(logged, ::testing::HasSubstr("' is not a record type; the line is skipped"));
    }
    EXPECT_THAT(ErrorLog(), ::testing::HasSubstr(":'0a' is not a record type"));
    EXPECT_THAT(ErrorLog(), ::testing::HasSubstr(":'地震' is not a record type"));
    // The first field "\t0\r\n" is logged with its control characters shown as spaces.
    EXPECT_THAT(ErrorLog(), ::testing::HasSubstr(":' 0  ' is not a record type"));
}

TEST_F(IntakeTick, EmptyLineIsDroppedSilently) {
    FQueue.Push("");
    Tick(&FProcessor);
    EXPECT_TRUE(FQueue.Empty());
    EXPECT_TRUE(FProcessor.Calls.empty());
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(IntakeTick, WithoutAClientTheQueueIsLeftAlone) {
    FQueue.Push("0,a");
    // With no processor the timer still goes off and on, but nothing is taken from the queue.
    Tick(nullptr);
    EXPECT_EQ(FQueue.Count(), 1u);
    EXPECT_THAT(FTimerSwitches, ElementsAre(false, true));
}

// The line is read once, when it is pushed: the hook that watches the lines
// and the processor get the same record, and a line of no known type none.
TEST_F(IntakeTick, ALineIsReadOnceIntoTheRecordThatIsHandedOn) {
    std::vector<TRecordRef> pushed;
    // The hook runs at push time for every line. The unknown type "10" reaches it as a null
    // record, and only the known line reaches the processor.
    FQueue.SetOnLine([&pushed](const TRecordRef& record) { pushed.push_back(record); });
    FQueue.Push("6,3,2,1,ev,4");
    FQueue.Push("10,a");
    Tick(&FProcessor);
    Tick(&FProcessor);
    ASSERT_EQ(pushed.size(), 2u);
    ASSERT_NE(pushed[0], nullptr);
    EXPECT_EQ(pushed[1], nullptr);
    ASSERT_EQ(FProcessor.Records.size(), 1u);
    EXPECT_EQ(FProcessor.Records[0], pushed[0]);
    // From "6,3,2,1,ev,4": status 2 reads rcTest, the 1 after it marks a correction, and the id
    // and the number come from the next two fields.
    const TRecordHead& head = pushed[0]->Head;
    EXPECT_EQ(head.Class, TReportClass::rcTest);
    EXPECT_TRUE(head.Correction);
    EXPECT_EQ(head.Id, "ev");
    EXPECT_EQ(head.Number, "4");
    EXPECT_NE(ErrorLog().find("'10' is not a record type; the line is skipped"), std::string::npos);
}

TEST_F(IntakeTick, TimerComesBackOnAfterAProcessorFailure) {
    struct TThrowing : TRecordProcessor {
        void PostTweet(const TRecordRef&, TSteadyTime) override {
            throw std::runtime_error("boom");
        }
        void PostKMMTweet(const TRecordRef&, TSteadyTime) override {}
        void PostQuakeInfo(const TRecordRef&, TSteadyTime) override {}
        void PostTsunamiInfo(const TRecordRef&, TSteadyTime) override {}
        void PostLaterInfo(const TRecordRef&, TSteadyTime) override {}
    } throwing;
    FQueue.Push("0,a");
    Tick(&throwing);
    EXPECT_THAT(FTimerSwitches, ElementsAre(false, true));
    // The exception's message is logged with the tick's prefix and a CRLF, and the timer was still
    // turned back on.
    EXPECT_NE(ErrorLog().find("-TOptionsForm.MakeList.Timer1Timer:boom\r\n"), std::string::npos);
}

TEST_F(IntakeTick, AWaitingJobHoldsUpNothingBehindIt) {
    using namespace std::chrono_literals;
    const TSteadyTime now{std::chrono::hours(1)};
    std::vector<std::string> runs;
    // The job is due two seconds later. The lines pushed after it still go out at the first two
    // ticks, and the tick at 500ms finds nothing due.
    FQueue.PushJob([&runs] { runs.push_back("retry"); }, now + 2s);
    FQueue.Push("0,a");
    FQueue.Push("5,b");
    Timer1Timer(FQueue, &FProcessor, [](bool) {}, now);
    Timer1Timer(FQueue, &FProcessor, [](bool) {}, now + 250ms);
    Timer1Timer(FQueue, &FProcessor, [](bool) {}, now + 500ms); // nothing due
    EXPECT_THAT(FProcessor.Calls, ElementsAre("EEW 0,a", "KMM 5,b"));
    EXPECT_TRUE(runs.empty());
    // What is left is the job itself, which runs at the tick at its due time.
    EXPECT_EQ(FQueue.Count(), 1u);
    Timer1Timer(FQueue, &FProcessor, [](bool) {}, now + 2s);
    EXPECT_THAT(runs, ElementsAre("retry"));
    EXPECT_TRUE(FQueue.Empty());
}

// A line keeps the time it reached the program, however long it waits.
TEST_F(IntakeTick, ALineCarriesTheTimeItArrived) {
    using namespace std::chrono_literals;
    const TSteadyTime arrived{std::chrono::hours(2)};
    FQueue.Push("0,a", arrived);
    FQueue.Push("5,b", arrived + 10ms);
    Timer1Timer(FQueue, &FProcessor, [](bool) {}, arrived + 5min);
    Timer1Timer(FQueue, &FProcessor, [](bool) {}, arrived + 6min);
    // The times handed on are the push times, not the tick times minutes later.
    EXPECT_THAT(FProcessor.Received, ElementsAre(arrived, arrived + 10ms));
}

// While nothing serves the queue, lines are dropped as they come, and each
// run of them is reported once, when it ends.
TEST_F(IntakeTick, WithNothingToServeLinesAreDroppedAndEachRunReportedOnce) {
    std::vector<std::size_t> runs;
    // The report callback gets the size of a run of dropped lines when that run ends.
    FQueue.SetDroppedReport([&runs](std::size_t count) { runs.push_back(count); });
    // Not served: each push is dropped at once and counted, and no report comes yet.
    FQueue.SetServed(false);
    for (const char* line : {"0,a", "0,b", "5,c"})
        FQueue.Push(line);
    EXPECT_TRUE(FQueue.Empty());
    EXPECT_EQ(FQueue.Dropped(), 3u);
    EXPECT_TRUE(runs.empty());

    FQueue.SetServed(true);
    // Serving again ends the run of three and reports it once. A second SetServed(true) has no
    // open run to report.
    EXPECT_THAT(runs, ElementsAre(3u));
    FQueue.SetServed(true); // no new run
    FQueue.Push("0,d");
    FQueue.PushJob([] {}, TSteadyTime{});
    // Served no more: the waiting line goes with the new run, the job stays.
    FQueue.SetServed(false);
    FQueue.Push("0,e");
    EXPECT_EQ(FQueue.Count(), 1u);
    FQueue.EndDroppedRun(); // the program ends
    EXPECT_THAT(runs, ElementsAre(3u, 2u));
    // With the run ended and nothing dropped since, there is nothing to report.
    FQueue.EndDroppedRun();
    EXPECT_THAT(runs, ElementsAre(3u, 2u));
}

TEST(IntakeTimer, TicksOnlyWhileEntriesWaitAndKeepsThePace) {
    using namespace std::chrono_literals;
    using std::chrono::milliseconds;
    const TSteadyTime now{std::chrono::hours(1)};
    TIntakeQueue queue;
    int pushes = 0;
    // The push hook runs once per push.
    queue.SetOnPush([&pushes] { ++pushes; });
    // With nothing waiting there is no tick, whenever the last one was.
    EXPECT_EQ(NextTickDelay(queue, now, std::nullopt), std::nullopt);
    EXPECT_EQ(NextTickDelay(queue, now, now - 10ms), std::nullopt);

    queue.Push("0,a");
    EXPECT_EQ(pushes, 1);
    // After a quiet spell (or none before): at once.
    EXPECT_EQ(NextTickDelay(queue, now, std::nullopt), milliseconds(0));
    EXPECT_EQ(NextTickDelay(queue, now, now - 250ms), milliseconds(0));
    EXPECT_EQ(NextTickDelay(queue, now, now - 5s), milliseconds(0));
    // Right after a tick: the pace.
    EXPECT_EQ(NextTickDelay(queue, now, now), milliseconds(250));
    EXPECT_EQ(NextTickDelay(queue, now, now - 100ms), milliseconds(150));

    // Only a job waiting for its time: the tick comes at that time.
    TIntakeQueue jobs;
    jobs.PushJob([] {}, now + 2s);
    // With only jobs waiting, the delay runs to the earliest due time, even when the pace has long
    // passed. Adding a job due at 1s lowers it from 2000 to 1000.
    EXPECT_EQ(NextTickDelay(jobs, now, now - 1min), milliseconds(2000));
    jobs.PushJob([] {}, now + 1s);
    EXPECT_EQ(NextTickDelay(jobs, now, now), milliseconds(1000));
}

} // namespace
} // namespace tobrel
