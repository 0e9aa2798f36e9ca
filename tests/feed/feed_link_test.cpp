#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "feed/feed_link.h"
#include "link/link_protocol.h"
#include "link/mmf_layout.h"
#include "temp_folder.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

// A runtime folder of its own with a block, a link and, when bound, the
// receiving socket that stands in for Tobrel.
class FeedLinkTest : public ::testing::Test {
  protected:
    FeedLinkTest()
        : FList(true, false, FFolder.File("block")),
          FSocketPath(FFolder.File("TobrelForSenvik.sock")),
          FLink(FList, FSocketPath, 351, [this](const std::string& label, const std::string& text) {
              FLog.push_back(label + ":" + text);
          }) {}

    std::vector<TLinkMessage> Received() {
        std::vector<TLinkMessage> messages;
        while (FSocket.HandlePendingDatagrams(
                   [&](const TLinkMessage& message) { messages.push_back(message); }) > 0) {
        }
        return messages;
    }

    TProgramFolder FFolder;
    TMMFileStringList FList;
    std::string FSocketPath;
    TFeedLink FLink;
    TLinkSocket FSocket;
    std::vector<std::string> FLog;
};

const TLinkMessage Init{WM_LINK_INIT, 0, 0};
const TLinkMessage AreaCode{WM_LINK_AREACODE, 351, 0};
const TLinkMessage Data{WM_LINK_DATA, 0, 0};

} // namespace

TEST_F(FeedLinkTest, BeginsAgainWheneverTobrelBindsItsSocketAnew) {
    ASSERT_TRUE(FList.HasBlock());
    FList.Add("0,old");
    FLink.Begin(); // no Tobrel yet: the block is cleared all the same
    EXPECT_EQ(FList.Count(), 0);
    EXPECT_FALSE(FLink.WatchSocket());
    // A report before Tobrel is there: dropped when it comes, and said so.
    ASSERT_TRUE(FLink.Deliver("0,early"));

    ASSERT_TRUE(FSocket.Open(FSocketPath));
    EXPECT_TRUE(FLink.WatchSocket());
    EXPECT_EQ(Received(), (std::vector<TLinkMessage>{Init, AreaCode}));
    EXPECT_EQ(FList.Count(), 0);
    EXPECT_EQ(FLog.back(), "Link:1 report line that came while Tobrel was not running: not "
                           "posted (a Tobrel started late posts no old reports)");
    EXPECT_FALSE(FLink.WatchSocket()); // the same socket

    ASSERT_TRUE(FLink.Deliver("0,a"));
    EXPECT_EQ(Received(), (std::vector<TLinkMessage>{Data}));
    EXPECT_EQ(FList.GetString(0), "0,a");

    // Tobrel starts again: its new socket takes the path over.
    TLinkSocket restarted;
    ASSERT_TRUE(restarted.Open(FSocketPath));
    EXPECT_TRUE(FLink.WatchSocket());
    EXPECT_EQ(FList.Count(), 0);
    std::vector<TLinkMessage> messages;
    restarted.HandlePendingDatagrams([&](const TLinkMessage& m) { messages.push_back(m); });
    EXPECT_EQ(messages, (std::vector<TLinkMessage>{Init, AreaCode}));

    // A report right after another restart, before the next look: the
    // restarted Tobrel gets INIT and its area code first, and only the new line.
    TLinkSocket third;
    ASSERT_TRUE(third.Open(FSocketPath));
    FList.Add("0,stale");
    ASSERT_TRUE(FLink.Deliver("0,b"));
    messages.clear();
    third.HandlePendingDatagrams([&](const TLinkMessage& m) { messages.push_back(m); });
    EXPECT_EQ(messages, (std::vector<TLinkMessage>{Init, AreaCode, Data}));
    EXPECT_EQ(FList.Count(), 1);
    EXPECT_EQ(FList.GetString(0), "0,b");
}

TEST_F(FeedLinkTest, AFullBlockIsClearedWithInitBeforeTheNextLine) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(FSocket.Open(FSocketPath));
    FLink.SetWrapGrace(300ms);
    FLink.Begin();
    Received();
    for (int i = 0; i < MMFMaxStrings; ++i) {
        ASSERT_TRUE(FLink.Deliver("0,line" + std::to_string(i)));
        EXPECT_EQ(Received(), (std::vector<TLinkMessage>{Data}));
    }
    // Right after the last DATA, the clear waits so that Tobrel reads first.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(FLink.Deliver("0,next"));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 250ms);
    EXPECT_EQ(Received(), (std::vector<TLinkMessage>{Init, Data}));
    EXPECT_EQ(FList.Count(), 1);
    EXPECT_EQ(FList.GetString(0), "0,next");

    // A line too long for an empty block is refused with a log line.
    FLog.clear();
    EXPECT_FALSE(FLink.Deliver(std::string(MMFBlockSize, 'x')));
    ASSERT_FALSE(FLog.empty());
    EXPECT_EQ(FLog.back().substr(0, 38), "Link:the line does not fit into the bl");
}
