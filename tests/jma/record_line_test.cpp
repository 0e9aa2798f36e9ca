#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jma/record_line.h"

using namespace tobrel;

namespace {

TFeedReport Warning() {
    TFeedReport report;
    report.EventId = "20110311144640";
    report.Serial = 4;
    report.ReportTime = "20110311144648";
    report.OriginTime = "20110311144618";
    report.EpicentreName = "三陸沖";
    report.EpicentreCode = "288";
    report.Latitude = 38.1;
    report.Longitude = 142.9;
    report.Magnitude = 7.2;
    report.DepthKm = 10;
    report.MaxIntensity = "5強";
    report.AccuracyCode = "4";
    report.WarnedAreas = "220221";
    return report;
}

const TSite Tokyo{35.69, 139.69, 1.0};

// The line without its last field, the areas' forecasts (area_forecast_test.cpp).
std::string WithoutAreaForecasts(const std::string& line) {
    return line.substr(0, line.rfind(','));
}

} // namespace

TEST(RecordLine, WarningFieldByField) {
    // Intensity, P and S for Tokyo as worked out for the estimate table
    // (R = 391.2 km, here with M7.2).
    TFeedReport report = Warning();
    report.MaxLongPeriodClass = "3程度以上";
    EXPECT_EQ(WithoutAreaForecasts(MakeRecordLine(report, "20110311144649", Tokyo)),
              "0,20110311144640,4,0,20110311144648,20110311144649,20110311144618,三陸沖,288,"
              "38.10N 142.90E,7.2,10,2.0,5強,65.2,111.8,0,220221,正常,,,3程度以上");
}

TEST(RecordLine, VariantsOfTheFields) {
    struct TCase {
        const char* Description;
        void (*Change)(TFeedReport&);
        std::optional<TSite> Site;
        const char* Expected;
    };
    const TCase cases[] = {
        {"without a place: no estimates", [](TFeedReport&) {}, std::nullopt,
         "0,20110311144640,4,0,20110311144648,20110311144649,20110311144618,三陸沖,288,"
         "38.10N 142.90E,7.2,10,,5強,,,0,220221,正常,,,"},
        {"drill, last report, accuracy 9, unknown magnitude",
         [](TFeedReport& r) {
             r.Status = TFeedReport::rsDrill;
             r.Last = true;
             r.AccuracyCode = "9";
             r.Magnitude.reset();
         },
         Tokyo,
         "1,20110311144640,4,1,20110311144648,20110311144649,20110311144618,三陸沖,288,"
         "38.10N 142.90E,,10,,5強,65.2,111.8,,220221,正常,,,"},
        {"test report with an assumed hypocentre south and west",
         [](TFeedReport& r) {
             r.Status = TFeedReport::rsTest;
             r.AssumedHypocentre = true;
             r.Latitude = -33.456;
             r.Longitude = -70.004;
             r.MaxIntensity = "";
             r.WarnedAreas = "";
         },
         std::nullopt,
         "2,20110311144640,4,0,20110311144648,20110311144649,20110311144618,三陸沖,288,"
         "33.46S 70.00W,,,,不明,,,0,,仮定震源,,,"},
        {"a PLUM report: its placeholder M1.0 and 10 km go nowhere, nor do estimates from them",
         [](TFeedReport& r) {
             r.AssumedHypocentre = true;
             r.Magnitude = 1.0;
             r.DepthKm = 10;
             r.AccuracyCode = "1";
         },
         Tokyo,
         "0,20110311144640,4,0,20110311144648,20110311144649,20110311144618,三陸沖,288,"
         "38.10N 142.90E,,,,5強,,,4,220221,仮定震源,,,"},
        {"a warning over 60 areas keeps every one of them",
         [](TFeedReport& r) {
             r.WarnedAreas.clear();
             for (int code = 100; code < 164; ++code)
                 r.WarnedAreas += std::to_string(code);
         },
         std::nullopt, nullptr},
        {"warned areas that are not all digits are left out",
         [](TFeedReport& r) { r.WarnedAreas = "220,221"; }, std::nullopt,
         "0,20110311144640,4,0,20110311144648,20110311144649,20110311144618,三陸沖,288,"
         "38.10N 142.90E,7.2,10,,5強,,,0,,正常,,,"},
        {"cancellation: kind, id, serial and times only",
         [](TFeedReport& r) {
             r.Cancelled = true;
             r.Last = true;
         },
         Tokyo, "3,20110311144640,4,1,20110311144648,20110311144649,20110311144618,,,,,,,,,,,,,,,"},
        {"a drill that is cancelled stays a drill",
         [](TFeedReport& r) {
             r.Cancelled = true;
             r.Status = TFeedReport::rsDrill;
         },
         Tokyo, "1,20110311144640,4,0,20110311144648,20110311144649,20110311144618,,,,,,,,,,,,,,,"},
        {"commas and line breaks from the server are dropped",
         [](TFeedReport& r) {
             r.EpicentreName = "三陸,沖\r\n";
             r.EventId = "2011,0311";
             r.DepthKm.reset();
         },
         std::nullopt,
         "0,20110311,4,0,20110311144648,20110311144649,20110311144618,三陸沖,288,"
         "38.10N 142.90E,7.2,,,5強,,,0,220221,正常,,,"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Description);
        TFeedReport report = Warning();
        c.Change(report);
        const std::string expected =
            c.Expected ? c.Expected
                       : "0,20110311144640,4,0,20110311144648,20110311144649,20110311144618,"
                         "三陸沖,288,38.10N 142.90E,7.2,10,,5強,,,0," +
                             report.WarnedAreas + ",正常,,,";
        const std::string line = MakeRecordLine(report, "20110311144649", c.Site);
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 22);
        EXPECT_EQ(WithoutAreaForecasts(line), expected);
    }
}

// JMA's epicentre-accuracy digit in the record's own method codes.
TEST(RecordLine, AccuracyDigitBecomesTheRecordsMethodCode) {
    const struct {
        const char* Jma;
        const char* Field17;
    } cases[] = {{"1", "4"}, {"2", "1"}, {"3", "0"}, {"4", "0"}, {"5", "1"}, {"6", "0"},
                 {"7", "0"}, {"8", "0"}, {"0", ""},  {"9", ""},  {"/", ""},  {"", ""},
                 {"44", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(AccuracyMethodCode(c.Jma), c.Field17) << "JMA digit \"" << c.Jma << '"';
}

TEST(RecordLine, LongTextsAreCutAtACharacterBoundary) {
    TFeedReport report = Warning();
    report.EpicentreName.clear();
    for (int i = 0; i < 100; ++i)
        report.EpicentreName += "沖";
    const std::string line = MakeRecordLine(report, "20110311144649", std::nullopt);
    std::vector<std::string> fields;
    std::string::size_type start = 0, comma;
    while ((comma = line.find(',', start)) != std::string::npos) {
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(line.substr(start));
    ASSERT_EQ(fields.size(), 23u);
    EXPECT_EQ(fields[7].size(), 120u); // 40 whole characters of 3 bytes
    EXPECT_EQ(fields[8], "288");
}
