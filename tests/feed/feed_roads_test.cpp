/*
 * Tests how the feed reads, checks and writes its roads, and how the road merger passes on each
 * report only once when several roads bring it. Settings tests write ini text into a temporary
 * folder and read it back, comparing the settings and the problem lines they produce. Merger tests
 * build small events whose Text is only a tag, feed them through TMergerProbe and compare the
 * "road:tag" strings that come out. Time is never read from a clock: every Take, Poll and
 * SetConnected is given a millisecond stamp, so waits and releases happen at exact, known moments.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feed/feed_settings.h"
#include "feed/feed_setup.h"
#include "feed/road_merger.h"
#include "feed_samples.h"
#include "jma/dmdata_message.h"
#include "jma/wolfx_message.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

// Short names for the three roads, used in the case tables below.
constexpr auto Dmdata = TFeedSettings::fsDmdata;
constexpr auto Wolfx = TFeedSettings::fsWolfx;
constexpr auto P2pquake = TFeedSettings::fsP2pquake;

// Each call gets its own folder and Feed.ini. The TIniFile is built and read inside the return
// expression, while the folder still exists. Problem lines are appended to the caller's vector.
TFeedSettings ReadIni(const std::string& text, std::vector<std::string>& problems) {
    TTempFolder folder;
    const std::string path = folder.File("Feed.ini");
    WriteWholeFile(path, text);
    return ReadFeedSettings(TIniFile(path), problems);
}

} // namespace

// Sources wins over Source. Spaces around names are trimmed, and repeated or empty entries are
// dropped. An unknown name is reported but does not cancel the known ones. When Sources has no
// usable name, Source is used and a second line says so.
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
        // Source must always equal the first entry of Sources, or fsNone when there is none, so a
        // reader that only knows Source still gets the first road.
        EXPECT_EQ(settings.Source, c.Sources.empty() ? TFeedSettings::fsNone : c.Sources.front())
            << c.Ini;
        EXPECT_EQ(problems, c.Problems) << c.Ini;
    }
}

TEST(FeedRoads, EndpointsAndP2pquakeUrls) {
    std::vector<std::string> problems;
    // These reads add no problem lines. That keeps the emptiness check at 292 and the count at 304
    // valid, even though the same vector is reused.
    const TFeedSettings defaults = ReadIni("[Feed]\r\nSources=dmdata\r\n", problems);
    EXPECT_EQ(defaults.Endpoints,
              (std::vector<std::string>{"ws-tokyo.api.dmdata.jp", "ws-osaka.api.dmdata.jp"}));
    EXPECT_EQ(defaults.P2pquakeUrl, "wss://api.p2pquake.net/v2/ws");
    EXPECT_EQ(defaults.P2pquakeHistoryUrl, "https://api.p2pquake.net/v2/history");

    // Order is kept and the second ws-osaka entry is dropped as a repeat. A bare host, IPv4
    // host:port and a bracketed IPv6 host:port are all accepted.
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
    // Six rejected entries (userinfo, scheme, port 0, port 65536, leading dash, path) give one
    // line each, plus one line for the fallback: seven in all.
    ASSERT_EQ(problems.size(), 7u);
    EXPECT_EQ(problems[0], "[DMData] Endpoints: …@h.example.jp is not a host or host:port");
    EXPECT_EQ(problems[6], "[DMData] Endpoints names no host: the service's own are used");
    // No problem line may repeat the password part of the userinfo entry.
    for (const std::string& line : problems)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    // When every entry is rejected, the endpoints equal the defaults read at 281.
    EXPECT_EQ(bad.Endpoints, defaults.Endpoints);
}

// FeedSettingsBlocker returns an empty Reason when every named road can start, and otherwise the
// first reason it finds.
TEST(FeedRoads, EveryRoadNamedMustBeAbleToStart) {
    TFeedSettings freePair;
    freePair.Sources = {Wolfx, P2pquake};
    TFeedSettings keyless = freePair;
    // dmdata needs an API key, and none is set on these default-built settings.
    keyless.Sources = {Wolfx, Dmdata};
    TFeedSettings plainHistory = freePair;
    // Plain http to a host other than this machine is refused, even though wolfx in the same
    // settings could run.
    plainHistory.P2pquakeHistoryUrl = "http://api.example.jp/v2/history";
    TFeedSettings olderCaller; // sets Source alone, as callers did before Sources
    olderCaller.Source = Wolfx;
    // The cases hold references to the locals above, which outlive the loop.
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
    // Older is what ends up in Source, with "(none)" meaning the key is missing. Because
    // Source=wolfx is written first in each case, "(none)" also shows that the old value was
    // removed. p2pquake is never written to Source: in the third case it is the only road and the
    // key disappears.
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
        // A key is stored in every case, so dmdata is a road the feed can run whenever it is
        // named.
        setup.NewApiKey = "key";
        StoreFeedSetup(ini, setup);
        const TIniFile written(path);
        EXPECT_EQ(written.ReadString("Feed", "Sources", "(none)"), c.Written);
        EXPECT_EQ(written.ReadString("Feed", "Source", "(none)"), c.Older);
        // Reading the setup back must give exactly the roads stored, in their order.
        EXPECT_EQ(ReadFeedSetup(written).Sources, c.Sources);
    }
}

namespace {

// Builds an early warning with only the marks the merger compares. Text carries the tag the tests
// look for.
TFeedEvent Eew(const std::string& tag, const std::string& eventId, int serial,
               bool cancelled = false) {
    TFeedEvent event;
    event.Kind = TFeedEvent::feReport;
    event.Text = tag;
    event.Report.EventId = eventId;
    event.Report.Serial = serial;
    event.Report.Cancelled = cancelled;
    return event;
}

// Builds earthquake information. An empty string stands for a mark the road did not give, and the
// merger then has nothing of that kind to match on.
TFeedEvent Quake(const std::string& tag, const std::string& eventId, const std::string& reportTime,
                 const std::string& originTime, TQuakeInfo::TKind kind = TQuakeInfo::qkIntensity) {
    TFeedEvent event;
    event.Kind = TFeedEvent::feQuakeInfo;
    event.Text = tag;
    event.QuakeInfo.Kind = kind;
    event.QuakeInfo.Marks.EventId = eventId;
    event.QuakeInfo.Marks.ReportTime = reportTime;
    event.QuakeInfo.Hypocentre.OriginTime = originTime;
    return event;
}

// A merger whose log lines and deliveries the test reads.
struct TMergerProbe {
    // Declared before Merger so that it exists before the merger's log callback can push into it,
    // and is destroyed after the merger.
    std::vector<std::string> Log;
    TRoadMerger Merger;

    explicit TMergerProbe(std::vector<TFeedSettings::TSource> connected,
                          TRoadMerger::TLimits limits = {})
        : Merger([this](const std::string&, const std::string& text) { Log.push_back(text); },
                 limits) {
        // Each road is marked up at time 0. Nothing is held yet, so the deliveries SetConnected
        // returns can be ignored.
        for (const auto road : connected)
            Merger.SetConnected(road, true, 0);
    }
    // The tags of what goes out, each with its road's key.
    static std::vector<std::string> Tags(const std::vector<TRoadMerger::TDelivery>& out) {
        // For example, a Wolfx delivery tagged w1 becomes "wolfx:w1".
        std::vector<std::string> tags;
        for (const auto& delivery : out)
            tags.push_back(FeedSourceKey(delivery.Road) + ":" + delivery.Event.Text);
        return tags;
    }
    std::vector<std::string> Take(TFeedEvent event, TFeedSettings::TSource road, TUnixMs at) {
        return Tags(Merger.Take(std::move(event), road, at));
    }
};

using TTags = std::vector<std::string>;

} // namespace

TEST(RoadMerger, WhatIsTheSameReport) {
    auto eew = [](const char* id, const char* serial) {
        TReportMarks marks;
        // Kind is the event kind times 16 plus a number. The number is the same for every mark
        // built by one helper, so kinds only differ between helpers or when set by hand.
        marks.Kind = TFeedEvent::feReport * 16;
        marks.Status = 0;
        marks.InfoType = 0;
        marks.EventId = id;
        marks.Serial = serial;
        return marks;
    };
    auto info = [](const char* id, const char* serial, const char* time, const char* minute) {
        TReportMarks marks;
        marks.Kind = TFeedEvent::feQuakeInfo * 16 + 3;
        marks.EventId = id;
        marks.Serial = serial;
        marks.ReportTime = time;
        marks.OriginMinute = minute;
        return marks;
    };
    TReportMarks cancelled = eew("A", "2");
    cancelled.InfoType = TInfoMarks::itCancelled;
    TReportMarks drill = eew("A", "2");
    drill.Status = TFeedReport::rsDrill;
    TReportMarks withId = eew("A", "2");
    withId.DataId = "d1";
    // Shares only DataId with withId; every other mark is empty.
    TReportMarks otherWithId = info("", "", "", "");
    otherWithId.DataId = "d1";
    TReportMarks corrected = info("A", "1", "20240101161500", "202401011610");
    corrected.InfoType = TInfoMarks::itCorrected;
    TReportMarks issued = corrected;
    issued.InfoType = TInfoMarks::itIssued;
    // Tsunami information with a report time but no origin minute.
    TReportMarks tsunami = info("A", "", "20240101161200", "");
    tsunami.Kind = TFeedEvent::feTsunamiInfo * 16;

    const struct {
        const char* Name;
        TReportMarks A, B;
        bool SameRoad;
        bool Same;
    } cases[] = {
        {"an early warning of two roads", eew("A", "2"), eew("A", "2"), false, true},
        {"another serial", eew("A", "2"), eew("A", "3"), false, false},
        {"another event", eew("A", "2"), eew("B", "2"), false, false},
        {"its cancellation", eew("A", "2"), cancelled, false, false},
        {"a drill", eew("A", "2"), drill, false, false},
        {"the same DM-D.S.S id", withId, otherWithId, true, true},
        {"DM-D.S.S against P2P地震情報", info("A", "1", "20240101161500", "202401011610"),
         info("", "", "20240101161500", "202401011610"), false, true},
        {"Wolfx against P2P地震情報", info("A", "", "", "202401011610"),
         info("", "", "20240101161500", "202401011610"), false, true},
        {"Wolfx against DM-D.S.S", info("A", "", "", "202401011610"),
         info("A", "2", "20240101161800", "202401011610"), false, true},
        {"another serial of the information", info("A", "1", "", ""), info("A", "2", "", ""), false,
         false},
        {"issued at another time", info("", "", "20240101161500", "202401011610"),
         info("", "", "20240101161800", "202401011610"), false, false},
        {"another origin minute", info("", "", "20240101161500", "202401011610"),
         info("", "", "20240101161500", "202401011611"), false, false},
        {"nothing to tell them apart by", info("", "", "", ""), info("", "", "", ""), false, false},
        {"Wolfx's next entry for the quake", info("A", "", "", "202401011610"),
         info("A", "", "", "202401011610"), true, false},
        {"a repeat of one road", info("", "", "20240101161500", "202401011610"),
         info("", "", "20240101161500", "202401011610"), true, true},
        {"a correction", issued, corrected, false, false},
        {"tsunami information at the same time", tsunami,
         [&] {
             // The P2P copy keeps the report time but has no event id, and must still count as the
             // same report.
             TReportMarks p2p = tsunami;
             p2p.EventId.clear();
             return p2p;
         }(),
         false, true},
    };
    // Each pair is checked both ways round, so SameReport must not depend on argument order.
    // SameRoad matters: the same event id and origin minute are one report across two roads, but
    // Wolfx's successive entries on one road are not.
    for (const auto& c : cases) {
        EXPECT_EQ(SameReport(c.A, c.B, c.SameRoad), c.Same) << c.Name;
        EXPECT_EQ(SameReport(c.B, c.A, c.SameRoad), c.Same) << c.Name << " (turned round)";
    }
}

TEST(RoadMerger, TheFirstEarlyWarningWinsAndACopyIsOneLogLine) {
    TMergerProbe probe({Dmdata, Wolfx});
    const struct {
        TFeedSettings::TSource Road;
        TFeedEvent Event;
        TTags Out;
    } steps[] = {
        {Wolfx, Eew("w1", "A", 1), {"wolfx:w1"}}, // no wait for the richer road
        {Dmdata, Eew("d1", "A", 1), {}},
        {Dmdata, Eew("d2", "A", 2), {"dmdata:d2"}},
        {Wolfx, Eew("w2", "A", 2), {}},
        // Roads that disagree: the serials are left to the receiver's order.
        {Wolfx, Eew("w4", "A", 4), {"wolfx:w4"}},
        {Dmdata, Eew("d3", "A", 3), {"dmdata:d3"}},
        {Dmdata, Eew("d4x", "A", 4, true), {"dmdata:d4x"}},
        {Wolfx, Eew("w4x", "A", 4, true), {}},
    };
    // Steps are 100 ms apart. No early warning is ever held, so each step's output comes straight
    // from Take.
    TUnixMs now = 0;
    for (const auto& step : steps)
        EXPECT_EQ(probe.Take(step.Event, step.Road, now += 100), step.Out) << step.Event.Text;
    EXPECT_EQ(probe.Merger.NextDue(), std::nullopt);
    // LastRoad follows the last delivery, not the last event taken: the final step, w4x from
    // Wolfx, was dropped, so the answer is Dmdata from d4x.
    EXPECT_EQ(probe.Merger.LastRoad(), Dmdata);
    EXPECT_EQ(probe.Log, (std::vector<std::string>{
                             "early warning of event A serial 1 from DM-D.S.S dropped: a copy of "
                             "what Wolfx brought",
                             "early warning of event A serial 2 from Wolfx dropped: a copy of what "
                             "DM-D.S.S brought",
                             "early warning of event A serial 4 from Wolfx dropped: a copy of what "
                             "DM-D.S.S brought"}));
}

TEST(RoadMerger, PoorerInformationWaitsForARicherRoadThatIsUp) {
    const std::string origin = "20240101161000";
    {
        // Wolfx's copy waits; P2P地震情報's takes its place and its event id,
        // and waits on for DM-D.S.S, whose copy goes at once.
        TMergerProbe probe({Dmdata, Wolfx, P2pquake});
        // Held until 1000 + 10000 = 11000, because DM-D.S.S, a richer road, is up.
        EXPECT_EQ(probe.Take(Quake("w", "A", "", origin), Wolfx, 1000), TTags{});
        EXPECT_EQ(probe.Merger.NextDue(), 11000);
        EXPECT_EQ(probe.Take(Quake("p", "", "20240101161200", origin), P2pquake, 3000), TTags{});
        // P2P's copy replaces Wolfx's in the hold but keeps its due time.
        EXPECT_EQ(probe.Merger.NextDue(), 11000); // the wait does not start again
        EXPECT_EQ(probe.Take(Quake("d", "A", "20240101161200", origin), Dmdata, 5000),
                  TTags{"dmdata:d"});
        EXPECT_EQ(probe.Merger.NextDue(), std::nullopt);
        // Both held copies go without a delivery. Log[1] is the line for P2P's copy.
        EXPECT_EQ(probe.Log.size(), 2u);
        EXPECT_EQ(probe.Log[1], "震度速報 of event A issued 20240101161200 from P2P地震情報 "
                                "dropped: DM-D.S.S brought it with more");
        // Nothing is left to release once DM-D.S.S has delivered.
        EXPECT_EQ(TMergerProbe::Tags(probe.Merger.Poll(20000)), TTags{});
    }
    {
        // Without a richer road up, P2P地震情報's goes at once, with the
        // event id of Wolfx's copy that waited for it.
        TMergerProbe probe({Wolfx, P2pquake});
        probe.Take(Quake("w", "A", "", origin), Wolfx, 1000);
        const auto out =
            probe.Merger.Take(Quake("p", "", "20240101161200", origin), P2pquake, 2000);
        ASSERT_EQ(TMergerProbe::Tags(out), TTags{"p2pquake:p"});
        EXPECT_EQ(out[0].Event.QuakeInfo.Marks.EventId, "A");
        // Issued later for the same origin minute: another report.
        EXPECT_EQ(probe.Take(Quake("p2", "", "20240101161500", origin), P2pquake, 3000),
                  TTags{"p2pquake:p2"});
        EXPECT_EQ(probe.Take(Quake("p3", "", "20240101161500", "20240101161100"), P2pquake, 4000),
                  TTags{"p2pquake:p3"});
        // Same event id and origin minute as p2, which took id A at 548, so it is dropped as a
        // copy.
        EXPECT_EQ(probe.Take(Quake("w2", "A", "", origin), Wolfx, 5000), TTags{}); // p2's copy
    }
    {
        // The wait ends after 10 s, or as soon as the richer road goes down.
        TMergerProbe probe({Dmdata, Wolfx});
        probe.Take(Quake("w", "A", "", origin), Wolfx, 1000);
        // The due time is inclusive: 10999 releases nothing and 11000 releases the held copy.
        EXPECT_EQ(TMergerProbe::Tags(probe.Merger.Poll(10999)), TTags{});
        EXPECT_EQ(TMergerProbe::Tags(probe.Merger.Poll(11000)), TTags{"wolfx:w"});
        EXPECT_EQ(probe.Take(Quake("d", "A", "20240101161200", origin), Dmdata, 12000), TTags{});
        EXPECT_EQ(probe.Log.back(), "震度速報 of event A issued 20240101161200 from DM-D.S.S "
                                    "dropped: a copy of what Wolfx brought");

        // Held until 30000.
        probe.Take(Quake("w2", "B", "", "20240101170000"), Wolfx, 20000);
        // A report that does not wait goes after the one whose wait ended.
        EXPECT_EQ(probe.Take(Eew("e", "C", 1), Wolfx, 31000), (TTags{"wolfx:w2", "wolfx:e"}));
        probe.Take(Quake("w3", "D", "", "20240101180000"), Wolfx, 40000);
        // The richer road going down at 41000 releases w3 early, before its due time of 50000.
        EXPECT_EQ(TMergerProbe::Tags(probe.Merger.SetConnected(Dmdata, false, 41000)),
                  TTags{"wolfx:w3"});
        // With DM-D.S.S down, nothing waits any more.
        EXPECT_EQ(probe.Take(Quake("w4", "E", "", "20240101190000"), Wolfx, 42000),
                  TTags{"wolfx:w4"});
    }
}

TEST(RoadMerger, InformationWithoutAnEventIdJoinsTheQuakeItsTimeNames) {
    TMergerProbe probe({Wolfx, P2pquake});
    // The warning's event id is itself a time string. Its origin, 161009, is what the
    // information's times are matched against.
    TFeedEvent warning = Eew("e", "20240101161010", 1);
    warning.Report.OriginTime = "20240101161009";
    probe.Take(warning, Wolfx, 1000);
    struct TCase {
        const char* Origin;
        const char* EventId;
    } cases[] = {
        {"20240101161000", "20240101161010"}, // 震度速報: JMA gives the minute
        {"20240101160959", "20240101161010"}, // another minute, 10 s apart
        {"20240101161100", ""},               // a minute later: another quake
        {"", ""},                             // no time: nothing to join
    };
    // n counts up from 20, so the issue times are 162000, 162100 and so on. Because each is
    // different, no case is a copy of the one before.
    TUnixMs at = 2000;
    int n = 20;
    for (const TCase& c : cases) {
        // Each issued at another time: another report, not a copy.
        const std::string issued = "2024010116" + std::to_string(n++) + "00";
        const auto out =
            probe.Merger.Take(Quake("p", "", issued, c.Origin), P2pquake, at += 1000);
        ASSERT_EQ(out.size(), 1u) << c.Origin;
        EXPECT_EQ(out[0].Event.QuakeInfo.Marks.EventId, c.EventId) << c.Origin;
    }
    // A copy from a road with event ids is still matched by what P2P地震情報 gave.
    EXPECT_EQ(probe.Take(Quake("w", "20240101161010", "", "20240101161000"), Wolfx, 9000),
              TTags{});
}

TEST(RoadMerger, MemoryStaysBoundedUnderAFlood) {
    TRoadMerger::TLimits limits;
    limits.RememberedReports = 100;
    limits.HeldReports = 8;
    TMergerProbe probe({Dmdata, Wolfx}, limits);
    std::size_t delivered = 0;
    for (int i = 0; i < 5000; ++i)
        delivered += probe.Merger.Take(Eew("", std::to_string(i), 1), Wolfx, i).size();
    EXPECT_EQ(delivered, 5000u);
    EXPECT_EQ(probe.Merger.RememberedCount(), 100u);

    // Held information beyond the bound goes out early, none is lost.
    delivered = 0;
    for (int i = 0; i < 1000; ++i)
        delivered +=
            probe.Merger.Take(Quake("", std::to_string(i), "", "20240101161000"), Wolfx, 10000)
                .size();
    EXPECT_EQ(probe.Merger.HeldCount(), 8u);
    // Poll at 10000 + 10000 releases the last eight. Every report is delivered exactly once, and
    // early releases add no log lines.
    EXPECT_EQ(delivered + probe.Merger.Poll(20000).size(), 1000u);
    EXPECT_TRUE(probe.Log.empty());
}

// The shipped recordings of one night by both roads, Wolfx's first: each
// report goes once, DM-D.S.S's information in place of Wolfx's list.
TEST(RoadMerger, TwoRecordingsOfOneNight) {
    TMergerProbe probe({Dmdata, Wolfx});
    TTags out;
    TUnixMs now = 0;
    auto take = [&](TFeedEvent event, TFeedSettings::TSource road) {
        // Keep-alives and replies are not reports and are kept out of the merger.
        if (event.Kind == TFeedEvent::feKeepAlive || event.Kind == TFeedEvent::feReply)
            return;
        // The tag is the road key, the numeric event kind and, for early warnings, "/" and the
        // serial, so the out list shows which road won each report.
        event.Text =
            FeedSourceKey(road) + std::to_string(event.Kind) +
            (event.Kind == TFeedEvent::feReport ? "/" + std::to_string(event.Report.Serial) : "");
        for (auto& delivery : probe.Merger.Take(std::move(event), road, now += 500))
            out.push_back(delivery.Event.Text);
    };
    for (const std::string& line : SampleLines("wolfx-fukushima-2022.jsonl"))
        take(ReadWolfxMessage(line), Wolfx);
    std::vector<std::string> dmdata = SampleLines("dmdata-fukushima-2022.jsonl");
    for (const std::string& line : dmdata)
        take(ReadDmdataMessage(line), Dmdata);
    // The second socket brings the same message again, with the same id.
    const TFeedEvent again = ReadDmdataMessage(dmdata[1]);
    // Reading the DM-D.S.S message again gives the same 96-character DataId each time, so the
    // repeats are matched by id.
    EXPECT_EQ(again.DataId.size(), 96u);
    take(again, Dmdata);
    take(again, Dmdata);
    // One whose id is not its body's hash never reaches the merger.
    nlohmann::json forged = nlohmann::json::parse(dmdata[1]);
    forged["id"] = std::string(96, 'a');
    EXPECT_EQ(ReadDmdataMessage(forged.dump()).Kind, TFeedEvent::feFailure);

    // The two repeats of dmdata[1] add nothing to out. Wolfx's early warning went first, before
    // DM-D.S.S's serial 1 arrived.
    EXPECT_EQ(out, (TTags{"wolfx0/4", "dmdata0/1", "dmdata1", "dmdata2", "dmdata1", "dmdata2"}));
    EXPECT_EQ(probe.Merger.NextDue(), std::nullopt);
    EXPECT_EQ(probe.Log.size(), 5u); // DM-D.S.S's serial 4, Wolfx's list twice, the copies
}
