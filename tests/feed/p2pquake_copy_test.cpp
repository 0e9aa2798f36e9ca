// A P2P地震情報 copy among the roads: the merger knows it as the report a
// source with event ids gives, and which of the two goes out.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feed/road_merger.h"
#include "feed_samples.h"
#include "jma/info_record_line.h"
#include "jma/p2pquake_message.h"
#include "recorded_messages.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

std::string Fixture(const std::string& name) {
    return FixtureText("p2pquake/" + name);
}

} // namespace

// The merger of roads knows a P2P地震情報 copy as the same report that a
// source with event ids gives: same kind, report time and origin minute.
TEST(P2PQuake, ACopyIsTheSameReportAsTheOneWithAnEventId) {
    using S = TFeedSettings;
    TP2PQuakeReader reader;
    const TFeedEvent copy = reader.Read(Fixture("551-destination.json")).Event;
    const TReportMarks marks = ReportMarksOf(copy, S::fsP2pquake);
    EXPECT_EQ(marks.ReportTime, "20240101161400");
    EXPECT_EQ(marks.OriginMinute, "202401011610");
    EXPECT_EQ(marks.EventId, "");

    TFeedEvent original;
    original.Kind = TFeedEvent::feQuakeInfo;
    original.QuakeInfo.Kind = TQuakeInfo::qkHypocentre;
    original.QuakeInfo.Marks.EventId = "20240101161010";
    original.QuakeInfo.Marks.ReportTime = "20240101161400";
    original.QuakeInfo.Hypocentre.OriginTime = "20240101161000";
    auto same = [&](const TFeedEvent& other) {
        return SameReport(marks, ReportMarksOf(other, S::fsDmdata), false);
    };
    EXPECT_TRUE(same(original));
    TFeedEvent other = original;
    other.QuakeInfo.Hypocentre.OriginTime = "20240101161100";
    EXPECT_FALSE(same(other));
    other = original;
    other.QuakeInfo.Kind = TQuakeInfo::qkHypocentreAndIntensity;
    EXPECT_FALSE(same(other));

    // The tsunami copy: its report time decides.
    const TFeedEvent tsunami = reader.Read(Fixture("552-warning.json")).Event;
    TFeedEvent jma;
    jma.Kind = TFeedEvent::feTsunamiInfo;
    jma.TsunamiInfo.Marks.EventId = "20240101161010";
    jma.TsunamiInfo.Marks.ReportTime = "20240101162200";
    jma.TsunamiInfo.Hypocentre.OriginTime = "20240101161000";
    EXPECT_TRUE(
        SameReport(ReportMarksOf(tsunami, S::fsP2pquake), ReportMarksOf(jma, S::fsDmdata), false));
    EXPECT_FALSE(same(jma));

    // Through the merger: the copy waits for DM-D.S.S, which is up, and
    // gives way to its report; the other way round the copy goes at once
    // and DM-D.S.S's report is dropped.
    TRoadMerger merger([](const std::string&, const std::string&) {});
    static_cast<void>(merger.SetConnected(S::fsDmdata, true, 0));
    EXPECT_TRUE(merger.Take(copy, S::fsP2pquake, 0).empty());
    const auto out = merger.Take(original, S::fsDmdata, 1000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Road, S::fsDmdata);
    EXPECT_TRUE(merger.Poll(60000).empty());

    TRoadMerger alone([](const std::string&, const std::string&) {});
    const auto first = alone.Take(tsunami, S::fsP2pquake, 0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_THAT(InformationLineOf(first[0].Event), ::testing::StartsWith("7,"));
    EXPECT_TRUE(alone.Take(jma, S::fsDmdata, 1000).empty());
}
