#pragma once

// What the end-to-end tests of the feed's roads read of the feed as it runs:
// its log, its status file and the posts that reached the stand-ins.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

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

    TEndToEnd FE2e;
};

} // namespace tobrel::test
