// The areas' forecasts of an early warning (field 23 of its record line):
// JMA's own, the feed's estimate for the areas JMA does not name, and how
// near that estimate comes to JMA's forecast in published telegrams.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/eew_area_table.h"
#include "feed_samples.h"
#include "jma/area_forecast.h"
#include "jma/dmdata_message.h"
#include "jma/jma_telegram.h"
#include "jma/record_line.h"
#include "jma/wolfx_message.h"
#include "record_reading.h"
#include "rules/report_facts.h"
#include "rules/rule_check.h"
#include "rules/rule_keys.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

// A quake in 相模湾 as a report gives it: JMA names 神奈川県東部 at 4 and
// 神奈川県西部 at 5弱程度以上.
TFeedReport SagamiBay() {
    TFeedReport report;
    report.EventId = "20240301120000";
    report.Serial = 1;
    report.Latitude = 35.2;
    report.Longitude = 139.3;
    report.DepthKm = 20;
    report.Magnitude = 6.0;
    report.AreaEstimates = {{"360", "神奈川県東部", "4"}, {"361", "神奈川県西部", "5-"}};
    report.OpenEstimateCodes = {"361"};
    return report;
}

std::string ClassOf(const std::vector<TAreaForecast>& forecasts, const std::string& code) {
    for (const TAreaForecast& forecast : forecasts)
        if (forecast.Code == code)
            return (forecast.Computed ? "*" : "") + forecast.Class + (forecast.OrMore ? "~" : "");
    return {};
}

int Rank(const std::string& klass) {
    static const std::vector<std::string> classes = {"1",  "2",  "3",  "4", "5-",
                                                     "5+", "6-", "6+", "7"};
    for (std::size_t i = 0; i < classes.size(); ++i)
        if (classes[i] == klass)
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace

TEST(AreaForecast, JmasClassWinsAndTheFeedEstimatesTheRest) {
    const std::vector<TAreaForecast> forecasts = AreaForecasts(SagamiBay(), ForecastPoints());
    ASSERT_GE(forecasts.size(), 3u);
    EXPECT_EQ(ClassOf(forecasts, "360"), "4");
    EXPECT_EQ(ClassOf(forecasts, "361"), "5-~");
    // 東京都２３区, 50 km away, by the estimate; 北海道 feels nothing.
    EXPECT_EQ(ClassOf(forecasts, "350").substr(0, 1), "*");
    EXPECT_EQ(ClassOf(forecasts, "100"), "");
    const std::string field = AreaForecastField(forecasts);
    // Strongest first: 伊豆 by the estimate between JMA's two.
    EXPECT_TRUE(field.starts_with("5-~:361/*5-:440/4:360/*4:")) << field;

    struct TCase {
        const char* Description;
        void (*Change)(TFeedReport&);
        const char* Field;
    };
    const TCase cases[] = {
        {"an assumed hypocentre (PLUM): JMA's areas alone",
         [](TFeedReport& r) { r.AssumedHypocentre = true; }, "5-~:361/4:360"},
        {"no magnitude: JMA's areas alone", [](TFeedReport& r) { r.Magnitude.reset(); },
         "5-~:361/4:360"},
        {"no depth: JMA's areas alone", [](TFeedReport& r) { r.DepthKm.reset(); }, "5-~:361/4:360"},
        {"an impossible magnitude is none", [](TFeedReport& r) { r.Magnitude = 1e300; },
         "5-~:361/4:360"},
        {"a cancellation has none", [](TFeedReport& r) { r.Cancelled = true; }, ""},
        {"JMA's range open upwards and plain, one class: the open one first",
         [](TFeedReport& r) {
             r.Magnitude.reset();
             r.AreaEstimates = {{"360", "", "5-"},
                                {"361", "", "5-"},
                                {"350", "", "x"},
                                {"36", "", "4"},
                                {"360", "", "7"}};
         },
         "5-~:361/5-:360"},
        {"nothing known: empty",
         [](TFeedReport& r) {
             r.Magnitude.reset();
             r.AreaEstimates.clear();
         },
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Description);
        TFeedReport report = SagamiBay();
        c.Change(report);
        EXPECT_EQ(AreaForecastField(AreaForecasts(report, ForecastPoints())), c.Field);
    }

    // A report that names no area gets the estimate everywhere it reaches 1.
    TFeedReport unnamed = SagamiBay();
    unnamed.AreaEstimates.clear();
    unnamed.OpenEstimateCodes.clear();
    const std::vector<TAreaForecast> computed = AreaForecasts(unnamed, ForecastPoints());
    EXPECT_EQ(ClassOf(computed, "361").substr(0, 1), "*");
    for (const TAreaForecast& forecast : computed)
        EXPECT_TRUE(forecast.Computed && !forecast.OrMore && Rank(forecast.Class) >= 1);
}

TEST(AreaForecast, ClassOfAnEstimate) {
    const struct {
        double Intensity;
        const char* Class;
    } cases[] = {{0.49, ""},  {0.5, "1"},  {1.49, "1"},  {2.5, "3"},  {3.49, "3"},
                 {3.5, "4"},  {4.5, "5-"}, {4.99, "5-"}, {5.0, "5+"}, {5.5, "6-"},
                 {6.0, "6+"}, {6.5, "7"},  {9.0, "7"},   {-1.0, ""},  {NAN, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ForecastClassOf(c.Intensity), c.Class) << c.Intensity;
}

TEST(AreaForecast, PointsTable) {
    // Every area of the area table has its point, and only those.
    std::set<std::string> codes;
    for (const TForecastPoint& point : ForecastPoints()) {
        EXPECT_FALSE(EewAreaName(std::stoi(point.Code)).empty()) << point.Code;
        codes.insert(point.Code);
    }
    EXPECT_EQ(codes.size(), 188u);
    EXPECT_LE(ForecastPoints().size(), 188u * 9);

    std::vector<std::string> problems;
    const std::vector<TForecastPoint> points = ParseForecastPoints(
        "code,name,latitude,longitude\n360,神奈川県東部,35.42,139.54\r\n36,短い,35,139\n"
        "361,神奈川県西部,north,139\n362,x,95,139\n360,神奈川県東部,35.49,139.73\n"
        "361,神奈川県西部,35.42,139.17,1\n361,神奈川県西部,35.42,139.17",
        problems);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].Code, "361");
    EXPECT_DOUBLE_EQ(points[1].Longitude, 139.73);
    EXPECT_EQ(problems.size(), 4u);
}

// Wolfx's road: the EBI groups of JMA's code telegram, "//" for an upper
// bound that is open.
TEST(AreaForecast, CodeTelegramsOpenRange) {
    const TJmaTelegram telegram = ReadJmaTelegram(
        "37 03 00 240101161022 C11 240101161009 ND20240101161010 NCN003 JD////////////// JN/// "
        "390 N375 E1372 010 74 6+ RK44204 RT10/// RC0//// "
        "EBI 390 S//6+ ////// 11 391 S//5+ ////// 11 380 S5-04 161030 11 9999=");
    ASSERT_EQ(telegram.AreaEstimates.size(), 3u);
    EXPECT_EQ(telegram.OpenEstimateCodes, (std::vector<std::string>{"390", "391"}));
    TFeedReport report;
    report.AreaEstimates = telegram.AreaEstimates;
    report.OpenEstimateCodes = telegram.OpenEstimateCodes;
    EXPECT_EQ(AreaForecastField(AreaForecasts(report, {})), "6+~:390/5+~:391/5-:380");
}

// The feed's estimate beside JMA's own forecast for the areas a telegram
// names: printed as a table (the README keeps it), and within one class of
// JMA's in most of them.
TEST(AreaForecast, EstimateAgainstJmasForecast) {
    struct TTelegram {
        const char* Name;
        TFeedReport Report;
    };
    std::vector<TTelegram> telegrams;
    telegrams.push_back({"VXSE44 2018-09-06 胆振地方中東部 (JMA)",
                         ReadDmdataMessage(DmdataData(FixtureText("vxse44-2018-iburi.json"), "gzip",
                                                      "base64", "VXSE44"))
                             .Report});
    for (const char* sample : {"dmdata-fukushima-2022.jsonl", "dmdata-noto-2024.jsonl"})
        for (const std::string& line : SampleLines(sample)) {
            TFeedEvent event = ReadDmdataMessage(line);
            if (event.Kind == TFeedEvent::feReport && !event.Report.AreaEstimates.empty())
                telegrams.push_back({sample, event.Report});
        }
    int areas = 0, same = 0, withinOne = 0;
    for (const TTelegram& telegram : telegrams) {
        TFeedReport alone = telegram.Report;
        alone.AreaEstimates.clear();
        alone.OpenEstimateCodes.clear();
        const std::vector<TAreaForecast> computed = AreaForecasts(alone, ForecastPoints());
        for (const TAreaIntensity& area : telegram.Report.AreaEstimates) {
            const std::string estimate = ClassOf(computed, area.Code);
            const bool open =
                std::find(telegram.Report.OpenEstimateCodes.begin(),
                          telegram.Report.OpenEstimateCodes.end(),
                          area.Code) != telegram.Report.OpenEstimateCodes.end();
            int difference = Rank(estimate.empty() ? "" : estimate.substr(1)) - Rank(area.Class);
            if (open && difference > 0) // "5強程度以上" holds anything from 5強 up
                difference = 0;
            ++areas;
            same += difference == 0;
            withinOne += std::abs(difference) <= 1;
            std::printf("| %s 第%d報 | %s %s | %s%s | %s | %+d |\n", telegram.Name,
                        telegram.Report.Serial, area.Code.c_str(), area.Name.c_str(),
                        area.Class.c_str(), open ? "~" : "",
                        estimate.empty() ? "-" : estimate.c_str() + 1, difference);
        }
    }
    std::printf("%d areas: %d the same class, %d within one class\n", areas, same, withinOne);
    EXPECT_GE(areas, 20);
    EXPECT_GT(withinOne * 2, areas);
}

// JMA's early warnings in DM-D.S.S's form, through the feed's record line, to
// the rules of accounts in three prefectures: each posts exactly the reports
// whose forecast for its areas reaches its threshold, and the cancellation of
// a quake it took. The warning of 2018 is JMA's own telegram; the others are
// shaped after it (tests/jma/fixtures, valid against the published schema).
TEST(AreaForecast, RegionalAccountsTakeTheReportsThatReachTheirAreas) {
    struct TAccount {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Keys;
    };
    const TAccount accounts[] = {
        {"神奈川", {{"Areas", "神奈川県"}, {"MinIntensity", "4"}}},
        {"千葉", {{"Areas", "千葉県"}, {"MinIntensity", "3"}}},
        {"北海道", {{"Areas", "北海道"}, {"MinIntensity", "5-"}}},
    };
    const struct {
        const char* Fixture;
        const char* Type;
        std::vector<std::string> Refusals; // by account; "" posts
    } reports[] = {
        // 相模湾: JMA forecasts 4 in 神奈川県東部; 千葉 by the estimate.
        {"vxse44-sagami-forecast.json", "VXSE45", {"", "", "対象地域外"}},
        // 千葉県東方沖: 5弱 in 千葉, the estimate 3 in 神奈川.
        {"vxse44-chiba-warning.json", "VXSE43", {"対象地域で震度4未満", "", "対象地域外"}},
        // 胆振地方中東部: 7; the estimate reaches 千葉 at 1, 神奈川 not at all.
        {"vxse44-2018-iburi.json", "VXSE44", {"対象地域外", "対象地域で震度3未満", ""}},
        // The 相模湾 quake is cancelled: where it went, and only there.
        {"vxse44-sagami-cancel.json", "VXSE45", {"", "", "取り消す報を投稿していません"}},
        // An assumed hypocentre names JMA's areas alone.
        {"vxse45-assumed-hypocentre.json", "VXSE45", {"対象地域外", "対象地域外", ""}},
    };
    std::vector<std::set<std::string>> taken(std::size(accounts));
    for (const auto& report : reports) {
        SCOPED_TRACE(report.Fixture);
        const TFeedEvent event = ReadDmdataMessage(
            DmdataData(FixtureText(report.Fixture), "gzip", "base64", report.Type));
        ASSERT_EQ(event.Kind, TFeedEvent::feReport) << event.Text;
        const std::string line = MakeRecordLine(event.Report, "20240301120016", std::nullopt);
        const std::optional<TReportFacts> facts = test::FactsOf(line);
        ASSERT_TRUE(facts) << line;
        for (std::size_t a = 0; a < std::size(accounts); ++a) {
            TAccountRules rules;
            for (const auto& [key, text] : accounts[a].Keys) {
                std::string problem;
                ASSERT_TRUE(SetRule(rules, key, text, problem)) << problem;
            }
            const bool quakeTaken = taken[a].contains(event.Report.EventId);
            const std::string refusal = RuleRefusal(rules, *facts, {quakeTaken, quakeTaken});
            EXPECT_EQ(refusal, report.Refusals[a]) << accounts[a].Name << ": " << line;
            if (refusal.empty())
                taken[a].insert(event.Report.EventId);
        }
    }
}
