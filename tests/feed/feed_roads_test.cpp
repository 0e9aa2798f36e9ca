#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/feed_settings.h"
#include "feed/feed_setup.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

constexpr auto Dmdata = TFeedSettings::fsDmdata;
constexpr auto Wolfx = TFeedSettings::fsWolfx;
constexpr auto P2pquake = TFeedSettings::fsP2pquake;

TFeedSettings ReadIni(const std::string& text, std::vector<std::string>& problems) {
    TTempFolder folder;
    const std::string path = folder.File("Feed.ini");
    WriteWholeFile(path, text);
    return ReadFeedSettings(TIniFile(path), problems);
}

} // namespace

TEST(FeedRoads, SourcesNameTheRoadsAndSourceAloneStillWorks) {
    const struct {
        const char* Ini;
        std::vector<TFeedSettings::TSource> Sources;
        std::vector<std::string> Problems;
    } cases[] = {
        {"", {}, {}},
        {"[Feed]\r\nSource=wolfx\r\n", {Wolfx}, {}},
        {"[Feed]\r\nSource=p2pquake\r\n", {P2pquake}, {}},
        {"[Feed]\r\nSources=dmdata, wolfx\r\nSource=wolfx\r\n", {Dmdata, Wolfx}, {}},
        {"[Feed]\r\nSources= wolfx ,p2pquake,wolfx,\r\n", {Wolfx, P2pquake}, {}},
        {"[Feed]\r\nSources=nhk,p2pquake\r\n",
         {P2pquake},
         {"[Feed] Sources: nhk is none of dmdata, wolfx and p2pquake"}},
        {"[Feed]\r\nSources=nhk\r\nSource=wolfx\r\n",
         {Wolfx},
         {"[Feed] Sources: nhk is none of dmdata, wolfx and p2pquake",
          "[Feed] Sources=nhk names no road: [Feed] Source is used"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        const TFeedSettings settings = ReadIni(c.Ini, problems);
        EXPECT_EQ(settings.Sources, c.Sources) << c.Ini;
        EXPECT_EQ(settings.Source, c.Sources.empty() ? TFeedSettings::fsNone : c.Sources.front())
            << c.Ini;
        EXPECT_EQ(problems, c.Problems) << c.Ini;
    }
}

TEST(FeedRoads, EndpointsAndP2pquakeUrls) {
    std::vector<std::string> problems;
    const TFeedSettings defaults = ReadIni("[Feed]\r\nSources=dmdata\r\n", problems);
    EXPECT_EQ(defaults.Endpoints,
              (std::vector<std::string>{"ws-tokyo.api.dmdata.jp", "ws-osaka.api.dmdata.jp"}));
    EXPECT_EQ(defaults.P2pquakeUrl, "wss://api.p2pquake.net/v2/ws");
    EXPECT_EQ(defaults.P2pquakeHistoryUrl, "https://api.p2pquake.net/v2/history");

    const TFeedSettings mine =
        ReadIni("[DMData]\r\nEndpoints=ws-osaka.api.dmdata.jp, 127.0.0.1:9001,[::1]:9002,"
                "ws-osaka.api.dmdata.jp\r\n[P2PQuake]\r\nUrl=ws://127.0.0.1:9003/v2/ws\r\n"
                "HistoryUrl=http://localhost:9003/v2/history\r\n",
                problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(mine.Endpoints,
              (std::vector<std::string>{"ws-osaka.api.dmdata.jp", "127.0.0.1:9001", "[::1]:9002"}));
    EXPECT_EQ(mine.P2pquakeUrl, "ws://127.0.0.1:9003/v2/ws");
    EXPECT_EQ(mine.P2pquakeHistoryUrl, "http://localhost:9003/v2/history");

    // Each one that is no host is a line without what stood before "@";
    // with none left the service's own are used.
    const TFeedSettings bad = ReadIni(
        "[DMData]\r\nEndpoints=user:secret@h.example.jp, wss://h.example.jp, h.example.jp:0, "
        "h.example.jp:65536, -h.example.jp, h.example.jp/v2\r\n",
        problems);
    ASSERT_EQ(problems.size(), 7u);
    EXPECT_EQ(problems[0], "[DMData] Endpoints: …@h.example.jp is not a host or host:port");
    EXPECT_EQ(problems[6], "[DMData] Endpoints names no host: the service's own are used");
    for (const std::string& line : problems)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(bad.Endpoints, defaults.Endpoints);
}

TEST(FeedRoads, EveryRoadNamedMustBeAbleToStart) {
    TFeedSettings freePair;
    freePair.Sources = {Wolfx, P2pquake};
    TFeedSettings keyless = freePair;
    keyless.Sources = {Wolfx, Dmdata};
    TFeedSettings plainHistory = freePair;
    plainHistory.P2pquakeHistoryUrl = "http://api.example.jp/v2/history";
    TFeedSettings olderCaller; // sets Source alone, as callers did before Sources
    olderCaller.Source = Wolfx;
    const struct {
        const TFeedSettings& Settings;
        const char* Reason;
    } cases[] = {
        {freePair, ""},
        {keyless, "no API key: store one with --store-api-key"},
        {plainHistory, "[P2PQuake] HistoryUrl refused: http without TLS is taken only for this "
                       "machine: http://api.example.jp"},
        {olderCaller, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedSettingsBlocker(c.Settings).Reason, c.Reason);
}

// The page writes Sources, and Source for an older feed: the first road it can run.
TEST(FeedRoads, TheSetUpWritesSourcesAndSourceForAnOlderFeed) {
    const struct {
        std::vector<TFeedSettings::TSource> Sources;
        const char* Written;
        const char* Older;
    } cases[] = {
        {{Wolfx}, "wolfx", "wolfx"},
        {{P2pquake, Dmdata}, "p2pquake,dmdata", "dmdata"},
        {{P2pquake}, "p2pquake", "(none)"},
        {{}, "", "(none)"},
    };
    for (const auto& c : cases) {
        TTempFolder folder;
        const std::string path = folder.File("Feed.ini");
        WriteWholeFile(path, "[Feed]\r\nSource=wolfx\r\n");
        TIniFile ini(path);
        TFeedSetup setup;
        setup.Sources = c.Sources;
        setup.NewApiKey = "key";
        StoreFeedSetup(ini, setup);
        const TIniFile written(path);
        EXPECT_EQ(written.ReadString("Feed", "Sources", "(none)"), c.Written);
        EXPECT_EQ(written.ReadString("Feed", "Source", "(none)"), c.Older);
        EXPECT_EQ(ReadFeedSetup(written).Sources, c.Sources);
    }
}
