/*
 * Tests the running-state file and the status command. ParseRunningState reads back what
 * RunningStateToJson writes, and refuses malformed JSON with a reason that names the bad field.
 * TRunningStateWriter decides when to pass the bytes to its write callback: some changes are
 * written at once, while changes to the queue wait for a second to pass. StatusCommand reads the
 * instance lock, the state file and the feed status in a folder. It returns 0 when all is well, 1
 * on trouble and 2 when no lock is held. The fixture holds the locks itself and writes the files
 * atomically to set up each case.
 */
#include "cli/status_command.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "feed/feed_lock.h"
#include "feed/feed_status.h"
#include "link/instance_lock.h"
#include "posting/running_state.h"
#include "temp_folder.h"

namespace tobrel {
namespace {

constexpr long long Now = 1797152400000LL; // 2026-12-13 18:00 JST

// The three accounts are one that posted, one switched on but never tried, and one switched off.
// Their fields run section, service, enabled, last try, last ok, last result and waiting.
TRunningState SampleState() {
    TRunningState state;
    state.Kind = "headless";
    state.Pid = 4242;
    // 3600000 ms is one hour before Now. The text output prints this as the start time, and the
    // JSON prints it as startedAt in UTC.
    state.StartedMs = Now - 3600000;
    state.LastReport =
        TRunningState::TReport{"20261214143900", "3", "第3報 石川県能登地方 M5.0", Now - 60000};
    state.Accounts = {{"X", "X", true, Now - 50000, true, "posted", 0},
                      {"Misskey.2", "Misskey", true, 0, false, {}, 0},
                      {"Telegram", "Telegram", false, 0, false, {}, 0}};
    return state;
}

TEST(RunningStateTest, ReadsBackWhatItWritesAndRefusesWhatItNeverWrites) {
    const TRunningState state = SampleState();
    std::string error;
    const auto back = ParseRunningState(RunningStateToJson(state), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, state);

    // Each case pairs its input with a word the reason must contain. The refusals cover wrong
    // types, negative counts, a wrong version and a missing section.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {R"({"version":2})", "version"},
        {R"({"version":1,"started":12})", "started"},
        {R"({"version":1,"pid":"12"})", "pid"},
        {R"({"version":1,"lastReport":{"taken":-5}})", "lastReport.taken"},
        {R"({"version":1,"lastReport":"20261214143900"})", "lastReport"},
        {R"({"version":1,"accounts":{}})", "accounts"},
        {R"({"version":1,"accounts":[{"service":"X"}]})", "section"},
        {R"({"version":1,"accounts":[{"section":"X","waiting":-1}]})", "waiting"},
        {R"({"version":1,"accounts":[{"section":"X","enabled":1}]})", "enabled"},
    };
    for (const auto& [text, named] : refused) {
        std::string why;
        EXPECT_FALSE(ParseRunningState(text, why)) << text;
        EXPECT_NE(why.find(named), std::string::npos) << text << ": " << why;
    }
}

TEST(RunningStateTest, WriterWritesTurnsAtOnceAndQueueChangesAtMostOnceASecond) {
    std::vector<std::string> written;
    std::vector<std::string> errors;
    bool failWrites = false;
    TRunningStateWriter writer(
        [&](const std::string& bytes) {
            if (failWrites)
                throw std::runtime_error("disk full");
            written.push_back(bytes);
        },
        [&](const std::string& text) { errors.push_back(text); });
    TRunningState state = SampleState();
    // The first update is written at once.
    writer.Update(state, 10000);
    ASSERT_EQ(written.size(), 1u);
    // A bulletin queued right after: waits for the second to pass.
    state.Accounts[0].Waiting = 1;
    // Only Waiting changed, 100 ms after the last write, so the write is held back. It is due in
    // 1000 - 100 = 900 ms.
    writer.Update(state, 10100);
    EXPECT_EQ(written.size(), 1u);
    EXPECT_TRUE(writer.Pending());
    EXPECT_EQ(writer.FlushDueInMs(10100), 900);
    // At 10500 only 500 ms have passed, so Flush writes nothing. At 11000 the full second is up.
    writer.Flush(10500);
    EXPECT_EQ(written.size(), 1u);
    writer.Flush(11000);
    ASSERT_EQ(written.size(), 2u);
    // An account's try failing is written at once.
    state.Accounts[1].LastTryMs = Now;
    state.Accounts[1].LastResult = "HTTP 503";
    // A change to an account's last try is written at once, even only 100 ms after the previous
    // write.
    writer.Update(state, 11100);
    ASSERT_EQ(written.size(), 3u);
    std::string error;
    EXPECT_EQ(ParseRunningState(written.back(), error), state);
    // The same state again writes nothing; failed writes are told once.
    writer.Update(state, 13000);
    EXPECT_EQ(written.size(), 3u);
    // Both of the next updates fail, but only the first failure reaches the error callback.
    failWrites = true;
    state.LastReport->Number = "4";
    writer.Update(state, 14000);
    state.LastReport->Number = "5";
    writer.Update(state, 16000);
    EXPECT_EQ(errors.size(), 1u);
}

struct TStatusRun {
    int Status = 0;
    std::string Out;
    std::string Err;
};

class StatusCommandTest : public ::testing::Test {
  protected:
    TStatusRun Run(bool json = false) {
        std::ostringstream out;
        std::ostringstream err;
        // Now is passed in, so the times printed and the ages worked out do not depend on the
        // clock.
        const int status = StatusCommand(FFolder.Path(), json, out, err, Now);
        return {status, out.str(), err.str()};
    }
    // Holding the instance lock is how a test makes the program look as if it is running.
    void Hold() { ASSERT_EQ(FLock.Acquire(FFolder.Path()), TInstanceLock::lrAcquired); }
    void Write(const TRunningState& state) {
        WriteFileAtomically(FFolder.File(RunningStateName), RunningStateToJson(state));
    }
    // The optional lets each case drop the feed lock with reset before it stages the next one.
    void RunFeed(TFeedStatus::TState state) {
        std::string error;
        FFeedLock.emplace();
        ASSERT_EQ(FFeedLock->Acquire(FFolder.Path(), error), TFeedLock::flAcquired) << error;
        TFeedStatus status;
        status.State = state;
        status.Source = "Wolfx";
        WriteFileAtomically(FFolder.File(FeedStatusName), FeedStatusToJson(status));
    }

    test::TTempFolder FFolder;
    TInstanceLock FLock;
    std::optional<TFeedLock> FFeedLock;
};

// Status 2 comes before any lock file exists, and also after the lock is released with a state
// file left behind. A state file alone does not count as running.
TEST_F(StatusCommandTest, NoTobrelRunsWhenTheLockIsFreeOrWasNeverMade) {
    EXPECT_EQ(Run().Status, 2);
    // A Tobrel that ended leaves its lock file and perhaps a state behind.
    Hold();
    Write(SampleState());
    FLock.Release();
    const TStatusRun run = Run(true);
    EXPECT_EQ(run.Status, 2);
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["running"], false);
    EXPECT_EQ(json["status"], 2);
}

TEST_F(StatusCommandTest, TellsTheStateAndIsWellWhileNothingFailed) {
    Hold();
    Write(SampleState());
    const TStatusRun text = Run();
    EXPECT_EQ(text.Status, 0) << text.Out << text.Err;
    EXPECT_NE(text.Out.find("running (headless, pid 4242) since 2026/12/13 17:00:00"),
              std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("20261214143900 第3報"), std::string::npos) << text.Out;
    // SampleState never sets FeedWanted, and the output shows the feed as switched off.
    EXPECT_NE(text.Out.find("feed: switched off"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("X\ton\tlast post 2026/12/13 17:59:10 posted\twaiting 0"),
              std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("Misskey.2\ton\tno post yet"), std::string::npos) << text.Out;

    const TStatusRun run = Run(true);
    EXPECT_EQ(run.Status, 0);
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["startedAt"], "2026-12-13T08:00:00Z");
    EXPECT_EQ(json["lastReport"]["eventId"], "20261214143900");
    EXPECT_EQ(json["lastReport"]["number"], "3");
    EXPECT_EQ(json["accounts"][0]["lastPost"]["ok"], true);
    // An account that has never been tried has a null lastPost.
    EXPECT_TRUE(json["accounts"][1]["lastPost"].is_null());
    EXPECT_EQ(json["feed"]["down"], false);
}

TEST_F(StatusCommandTest, AFailedAccountOrADownFeedIsTrouble) {
    Hold();
    struct TCase {
        const char* Name;
        bool Enabled;
        bool LastOk;
        bool FeedWanted;
        std::optional<TFeedStatus::TState> Feed;
        int Status;
    };
    // An account counts as failed only when it is switched on and its last try was not ok. A feed
    // counts only when this state wants one; then it must be connected under a held feed lock.
    const std::vector<TCase> cases{
        {"the last try failed", true, false, false, {}, 1},
        {"failed, then switched off", false, false, false, {}, 0},
        {"the feed to run runs no more", true, true, true, {}, 1},
        {"the feed to run is connected", true, true, true, TFeedStatus::fsConnected, 0},
        {"the feed to run waits to reconnect", true, true, true, TFeedStatus::fsWaiting, 1},
        {"another's feed is stopped", true, true, false, TFeedStatus::fsStopped, 0},
    };
    for (const TCase& item : cases) {
        TRunningState state = SampleState();
        state.Accounts[1] = {"Misskey.2",
                             "Misskey",
                             item.Enabled,
                             Now - 1000,
                             item.LastOk,
                             item.LastOk ? "posted" : "no answer",
                             2};
        state.FeedWanted = item.FeedWanted;
        Write(state);
        // Each case starts with no feed lock and no feed status file, so an empty Feed means no
        // feed is running.
        FFeedLock.reset();
        std::remove(FFolder.File(FeedStatusName).c_str());
        if (item.Feed)
            RunFeed(*item.Feed);
        const TStatusRun run = Run(true);
        EXPECT_EQ(run.Status, item.Status) << item.Name << "\n" << run.Out;
        const auto json = nlohmann::json::parse(run.Out);
        EXPECT_EQ(json["status"], item.Status) << item.Name;
        EXPECT_EQ(json["accounts"][1]["failed"], item.Enabled && !item.LastOk) << item.Name;
        // down holds only when a feed is wanted and the run ended in trouble.
        EXPECT_EQ(json["feed"]["down"], item.FeedWanted && item.Status == 1) << item.Name;
    }
}

// A state that cannot be parsed gives status 1, and the parser's reason goes to standard error.
TEST_F(StatusCommandTest, AStateThatCannotBeReadIsTroubleWithTheReason) {
    Hold();
    WriteFileAtomically(FFolder.File(RunningStateName), "{\"version\":1,\"pid\":\"x\"}");
    const TStatusRun run = Run();
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("pid is not a count"), std::string::npos) << run.Err;
}

} // namespace
} // namespace tobrel
