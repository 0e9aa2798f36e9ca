#pragma once

// How the end-to-end tests of the feed's roads start the feed by hand and
// Tobrel, and what they read of the feed as it runs: its log, its status
// file and the posts that reached the stand-ins.

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "e2e_harness.h"
#include "feed/feed_status.h"
#include "feed_stand_in.h"
#include "temp_folder.h"

namespace tobrel::test {

class TFeedRoadsTest : public ::testing::Test {
  protected:
    // The runtime folder the feed and Tobrel share.
    std::string Runtime() const {
        return std::filesystem::path(FE2e.SocketPath()).parent_path().string();
    }
    // The settings of a feed started by hand (not by Tobrel).
    std::string FeedConfig() const { return FE2e.File("feed-by-hand.ini"); }
    std::string FeedLog() const { return ReadWholeFile(FE2e.File("TobrelFeed.log")); }
    bool FeedLogHas(const std::string& text) const {
        return FeedLog().find(text) != std::string::npos;
    }
    std::size_t FeedLogCount(const std::string& text) const {
        const std::string log = FeedLog();
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    std::optional<TFeedStatus> Status() const {
        std::string error;
        return ParseFeedStatus(ReadWholeFile(Runtime() + "/" + FeedStatusName), error);
    }
    bool WaitForPosts(std::size_t count) {
        return PumpUntil([&] { return FE2e.Posts().size() >= count; }, std::chrono::seconds(60));
    }

    // The feed on the settings in FeedConfig(), in the runtime folder it
    // shares with Tobrel.
    void StartFeed() {
        FFeed = std::make_unique<TChildProcess>(
            std::vector<std::string>{TOBREL_FEED, "--config", FeedConfig(), "--log",
                                     FE2e.File("TobrelFeed.log")},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + Runtime()});
    }
    // Tobrel, once it is ready and the feed has sent it INIT and the area code.
    void StartProgram(const std::string& areaCode) {
        FProgram = FE2e.StartProgram();
        ASSERT_TRUE(FE2e.WaitReady(std::chrono::seconds(30)));
        ASSERT_TRUE(PumpUntil([&] { return FeedLogHas("INIT and AREACODE " + areaCode + " sent"); },
                              std::chrono::seconds(30)))
            << FeedLog();
    }
    // The feed and Tobrel (when started) ended by SIGTERM, each exiting cleanly.
    void Stop() {
        FFeed->Signal(SIGTERM);
        EXPECT_EQ(FFeed->WaitExit(std::chrono::seconds(30)).value_or(-1), 0);
        if (FProgram) {
            FProgram->Signal(SIGTERM);
            EXPECT_EQ(FProgram->WaitExit(std::chrono::seconds(30)).value_or(-1), 0);
        }
    }

    TEndToEnd FE2e;
    std::unique_ptr<TChildProcess> FFeed;
    std::unique_ptr<TChildProcess> FProgram;
};

} // namespace tobrel::test
