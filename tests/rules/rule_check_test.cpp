// The rules of an account against real record lines: each kind, thresholds
// at and around the limit, areas by prefecture and by code, tsunami areas,
// and cancellations of quakes the account took and did not take.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "record_reading.h"
#include "rules/report_facts.h"
#include "rules/rule_check.h"
#include "rules/rule_keys.h"
#include "rules/rule_summary.h"

namespace tobrel {
namespace {

// Records of the Noto Peninsula and Fukushima earthquakes, shaped after what
// was published.
constexpr const char* Forecast = // 予報: M5.9, 最大震度4, no area under warning
    "0,20240101161010,1,0,20240101161012,20240101161013,20240101161010,石川県能登地方,390,"
    "37.50N 137.30E,5.9,10,,4,,,0,,正常,,";
constexpr const char* Warning = // 警報: 石川県能登, 石川県加賀, 富山県東部; 6強程度以上
    "0,20240101161010,4,0,20240101161040,20240101161041,20240101161010,石川県能登地方,390,"
    "37.50N 137.30E,7.4,10,,6強程度以上,,,0,390391380,正常,,";
// Early warnings whose lines name the areas' forecasts (field 23): JMA's,
// and the feed's own ("*").
constexpr const char* SagamiForecast = // 予報: 4 in 神奈川県東部; 3 computed in 西部 and 23区
    "0,20240301120000,1,0,20240301120010,20240301120011,20240301120000,相模湾,330,"
    "35.20N 139.30E,5.8,20,,4,,,0,,正常,,,,4:360/*3:361350/*2:340";
constexpr const char* ChibaWarning = // 警報: 5弱 in 千葉県北東部; 神奈川県 2 at most
    "0,20240301130000,3,0,20240301130020,20240301130021,20240301130000,千葉県東方沖,341,"
    "35.70N 140.90E,6.5,30,,5弱,,,0,340,正常,,,,5-:340/4:341/*3:342350/*2:360361";
constexpr const char* OpenForecast = // 予報: 神奈川県西部 5弱程度以上
    "0,20240301140000,2,0,20240301140010,20240301140011,20240301140000,神奈川県西部,360,"
    "35.40N 139.10E,5.5,10,,5弱程度以上,,,0,,正常,,,,5-~:361";
constexpr const char* NoAreaForecast = // 予報 of a sibling that names the forecasts: none
    "0,20240301150000,1,0,20240301150010,20240301150011,20240301150000,相模湾,330,"
    ",,,,3,,,4,,仮定震源,,,,";
constexpr const char* EewCancel =
    "3,20240101161010,5,0,20240101161100,20240101161101,20240101161010,,,,,,,,,,,,,,";
constexpr const char* StrongMotion = // 推定震度 2.5 (3); 宮城, 岩手, 福島, 茨城
    "5,20140417210548,1,2.5,7,220325210154250083300003220325,0001";
constexpr const char* Flash = // 震度速報: 6+ 宮城県南部・福島県浜通り, 5+ 宮城県北部, 4 神奈川県東部
    "6,1,0,0,20220316233634,,20220316233900,20220316233600,,,,,,6+,6+:221251/5+:220/4:360,,";
constexpr const char* Hypocentre = // 震源に関する情報: M7.4, no intensity, no areas
    "6,2,0,0,20220316233634,,20220316234000,20220316233600,福島県沖,289,37.70N 141.60E,60,7.4,,,"
    "この地震により、日本の沿岸では若干の海面変動があるかもしれません。,";
constexpr const char* Distant = // 遠地地震: M7.0, no intensity in Japan
    "6,3,0,0,20210722063834,1,20210722070000,20210722063800,中米,950,12.80N 87.70W,30,7.0,,,,";
constexpr const char* QuakeCancel = "6,3,0,2,20220316233634,2,20220316235000";
constexpr const char* QuakeCorrection = // 訂正: 4 at 神奈川県東部 becomes 3
    "6,3,0,1,20220316233634,2,20220316235500,20220316233600,福島県沖,289,37.70N 141.60E,60,7.4,"
    "6+,6+:221251/5+:220/3:360,,";
constexpr const char* TsunamiNorth = // 津波注意報: 宮城県, 福島県
    "7,3,0,0,20220316233634,20220316234000,,,宮城県;20220317000000;1m/福島県;到達;1m,,,,"
    "20220316233600,福島県沖,7.4,";
constexpr const char* TsunamiBay = // 津波注意報: 東京湾内湾 (千葉県, 東京都, 神奈川県)
    "7,3,0,0,20220316233634,20220316234000,,,東京湾内湾;20220317003000;1m,,,,"
    "20220316233600,福島県沖,7.4,";
constexpr const char* TsunamiLifted = // 解除 of 宮城県 and 福島県
    "7,5,0,0,20220316233634,20220317050000,,,,,宮城県;;/福島県;;,,20220316233600,福島県沖,7.4,";
constexpr const char* TsunamiCancel = "7,3,0,2,20220316233634,20220317000000";
constexpr const char* Observed = // 津波観測に関する情報: 相馬 (福島県) 0.3m
    "71,2,0,0,20220316233634,1,20220317000000,3,相馬;福島県;20220317002000;;20220317002800;0.3m;;"
    ",,,20220316233600,福島県沖,7.4,";
constexpr const char* LongPeriod = // 長周期地震動階級4 in 宮城県北部, 2 in 神奈川県東部; 6強
    "61,4,0,0,20220316233634,1,20220316235000,20220316233600,福島県沖,289,37.70N 141.60E,60,7.4,"
    "6+,4,4:220/2:360,";
constexpr const char* Nankai = // 南海トラフ地震臨時情報: no quake of its own, no areas
    "8,1,0,0,20240808191500,,20240808191500,巨大地震注意,南海トラフ地震臨時情報（巨大地震注意）,"
    "本日、日向灘で地震が発生しました。,";

// Sets one rule from "Key=text"; false, with problem, as SetRule.
bool SetPair(TAccountRules& rules, const std::string& pair, std::string& problem) {
    const std::size_t equals = pair.find('=');
    return SetRule(rules, pair.substr(0, equals), pair.substr(equals + 1), problem);
}

// Rules from "Key=text|Key=text", as an account's section holds them.
TAccountRules Rules(const std::string& text) {
    TAccountRules rules;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        std::string problem;
        EXPECT_TRUE(SetPair(rules, pair, problem)) << pair << ": " << problem;
        start = end + 1;
    }
    return rules;
}

struct TCase {
    const char* Name;
    const char* Rules;
    const char* Record;
    TRuleContext Context;
    const char* Refusal; // "" passes
};

void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name << ": rules \"" << c.Rules << "\", "
         << (*c.Refusal ? std::string("refused for ") + c.Refusal : std::string("passes"));
}

constexpr TRuleContext Fresh{};
constexpr TRuleContext Taken{true, true};
constexpr TRuleContext OtherSource{true, false}; // the quake's warnings only

class RuleCheck : public ::testing::TestWithParam<TCase> {};

TEST_P(RuleCheck, DecidesAsTheAccountAsked) {
    const TCase& c = GetParam();
    const std::optional<TReportFacts> facts = test::FactsOf(c.Record);
    ASSERT_TRUE(facts) << c.Record;
    EXPECT_EQ(RuleRefusal(Rules(c.Rules), *facts, c.Context), c.Refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleCheck,
    ::testing::Values(
        // No rule: everything, as before.
        TCase{"NoRuleWarning", "", Warning, Fresh, ""},
        TCase{"NoRuleDistant", "", Distant, Fresh, ""},
        TCase{"NoRuleCancel", "", EewCancel, Fresh, ""},
        // Kinds.
        TCase{"KindForecast", "Kinds=forecast", Forecast, Fresh, ""},
        TCase{"KindWarningNotForecast", "Kinds=warning", Forecast, Fresh,
              "対象外の種類（緊急地震速報（予報））"},
        TCase{"KindWarning", "Kinds=warning", Warning, Fresh, ""},
        TCase{"KindStrongMotion", "Kinds=quake,tsunami", StrongMotion, Fresh,
              "対象外の種類（強震モニタ）"},
        TCase{"KindQuake", "Kinds=quake,tsunami", Flash, Fresh, ""},
        TCase{"KindTsunami", "Kinds=quake,tsunami", TsunamiNorth, Fresh, ""},
        TCase{"KindQuakeOnlyTsunami", "Kinds=quake", TsunamiNorth, Fresh,
              "対象外の種類（津波情報）"},
        TCase{"KindsOfWhatFollows", "Kinds=tsunamiobs,longperiod,nankai", Observed, Fresh, ""},
        TCase{"KindTsunamiOnly", "Kinds=tsunami", Observed, Fresh, "対象外の種類（津波の観測）"},
        TCase{"KindQuakeNotLongPeriod", "Kinds=quake", LongPeriod, Fresh,
              "対象外の種類（長周期地震動）"},
        TCase{"KindNankaiOnly", "Kinds=nankai", Nankai, Fresh, ""},
        TCase{"KindNotNankai", "Kinds=quake,tsunami", Nankai, Fresh,
              "対象外の種類（南海トラフ地震に関連する情報）"},
        // The Nankai Trough information has no values and no areas: it passes.
        TCase{"NankaiPassesEveryThreshold",
              "Areas=北海道|MinIntensity=7|MinMagnitude=8.0", Nankai, Fresh, ""},
        // A tsunami observed goes by where, not by the quake.
        TCase{"ObservedNotByIntensityOrMagnitude", "MinIntensity=7|MinMagnitude=8.0", Observed,
              Fresh, ""},
        TCase{"ObservedPrefecture", "Areas=福島県", Observed, Fresh, ""},
        TCase{"ObservedElsewhere", "Areas=神奈川県", Observed, Fresh, "対象地域外"},
        // Long-period ground motion: its quake's intensity and magnitude, its
        // areas by class.
        TCase{"LongPeriodIntensity", "MinIntensity=7", LongPeriod, Fresh, "震度7未満"},
        TCase{"LongPeriodArea", "Areas=神奈川県", LongPeriod, Fresh, ""},
        TCase{"LongPeriodOtherArea", "Areas=361", LongPeriod, Fresh, "対象地域外"},
        // MinIntensity at and around the limit.
        TCase{"ForecastAt4", "MinIntensity=4", Forecast, Fresh, ""},
        TCase{"ForecastBelow5", "MinIntensity=5-", Forecast, Fresh, "震度5弱未満"},
        TCase{"WarningLowerBound", "MinIntensity=6+", Warning, Fresh, ""},
        TCase{"WarningBelow7", "MinIntensity=7", Warning, Fresh, "震度7未満"},
        TCase{"StrongMotionAt3", "MinIntensity=3", StrongMotion, Fresh, ""},
        TCase{"StrongMotionBelow4", "MinIntensity=4", StrongMotion, Fresh, "震度4未満"},
        TCase{"FlashAt6Plus", "MinIntensity=6+", Flash, Fresh, ""},
        TCase{"FlashBelow7", "MinIntensity=7", Flash, Fresh, "震度7未満"},
        TCase{"HypocentreNoIntensityFresh", "MinIntensity=4", Hypocentre, Fresh, "震度不明"},
        TCase{"HypocentreNoIntensityTaken", "MinIntensity=4", Hypocentre, Taken, ""},
        TCase{"TsunamiHasNoIntensity", "MinIntensity=7", TsunamiNorth, Fresh, ""},
        // MinMagnitude at and around the limit.
        TCase{"MagnitudeAt", "MinMagnitude=5.9", Forecast, Fresh, ""},
        TCase{"MagnitudeBelow", "MinMagnitude=6", Forecast, Fresh, "M6.0未満"},
        TCase{"MagnitudeInfo", "MinMagnitude=7.4", Hypocentre, Fresh, ""},
        TCase{"MagnitudeInfoBelow", "MinMagnitude=7.5", Hypocentre, Fresh, "M7.5未満"},
        TCase{"FlashWithoutMagnitudeFresh", "MinMagnitude=6.0", Flash, Fresh,
              "マグニチュード不明"},
        TCase{"FlashWithoutMagnitudeTaken", "MinMagnitude=6.0", Flash, Taken, ""},
        TCase{"TsunamiNotByMagnitude", "MinMagnitude=8.0", TsunamiNorth, Fresh, ""},
        // Areas by prefecture and by code.
        TCase{"WarnedPrefecture", "Areas=富山県", Warning, Fresh, ""},
        TCase{"WarnedCode", "Areas=391", Warning, Fresh, ""},
        TCase{"WarnedElsewhere", "Areas=神奈川県,381", Warning, Fresh, "対象地域外"},
        TCase{"ForecastHasNoAreasFresh", "Areas=石川県", Forecast, Fresh, "対象地域の情報なし"},
        TCase{"ForecastHasNoAreasTaken", "Areas=石川県", Forecast, Taken, ""},
        TCase{"FlashPrefecture", "Areas=神奈川県", Flash, Fresh, ""},
        TCase{"FlashCode", "Areas=360", Flash, Fresh, ""},
        TCase{"FlashOtherCode", "Areas=361", Flash, Fresh, "対象地域外"},
        TCase{"EpicentreAloneDoesNotCount", "Areas=福島県", Hypocentre, Fresh,
              "対象地域の情報なし"},
        TCase{"HypocentreOfATakenQuake", "Areas=福島県", Hypocentre, Taken, ""},
        TCase{"DistantQuake", "Areas=東京都", Distant, Fresh, "対象地域の情報なし"},
        TCase{"StrongMotionPrefecture", "Areas=茨城県", StrongMotion, Fresh, ""},
        TCase{"StrongMotionByAreaCode", "Areas=300", StrongMotion, Fresh, ""},
        TCase{"StrongMotionElsewhere", "Areas=神奈川県", StrongMotion, Fresh, "対象地域外"},
        // Intensity in the chosen areas.
        TCase{"AreaIntensityAt", "Areas=神奈川県|MinIntensity=4", Flash, Fresh, ""},
        TCase{"AreaIntensityBelow", "Areas=神奈川県|MinIntensity=5-", Flash, Fresh,
              "対象地域で震度5弱未満"},
        TCase{"AreaIntensityHighest", "Areas=宮城県|MinIntensity=6+", Flash, Fresh, ""},
        TCase{"AreaIntensityPerArea", "Areas=220|MinIntensity=6+", Flash, Fresh,
              "対象地域で震度6強未満"},
        // Early warnings by the forecasts for the chosen areas.
        TCase{"RegionalForecastAt", "Areas=神奈川県|MinIntensity=4", SagamiForecast, Fresh, ""},
        TCase{"RegionalForecastBelowThoughMaxAbove", "Areas=神奈川県|MinIntensity=4",
              ChibaWarning, Fresh, "対象地域で震度4未満"},
        TCase{"RegionalComputedForecast", "Areas=神奈川県", ChibaWarning, Fresh, ""},
        TCase{"ComputedForecastAtThreshold", "Areas=350|MinIntensity=3", SagamiForecast, Fresh,
              ""},
        TCase{"ForecastNowhereNear", "Areas=北海道", ChibaWarning, Fresh, "対象地域外"},
        TCase{"ForecastMaximumWithoutAreas", "MinIntensity=5-", ChibaWarning, Fresh, ""},
        TCase{"ForecastMaximumWithoutAreasBelow", "MinIntensity=5+", ChibaWarning, Fresh,
              "震度5強未満"},
        TCase{"OpenRangeReachesEveryClass", "Areas=361|MinIntensity=7", OpenForecast, Fresh, ""},
        TCase{"OpenRangeElsewhere", "Areas=360|MinIntensity=1", OpenForecast, Fresh,
              "対象地域外"},
        TCase{"EmptyForecastsAreNoArea", "Areas=神奈川県", NoAreaForecast, Fresh,
              "対象地域の情報なし"},
        TCase{"EmptyForecastsOfATakenQuake", "Areas=神奈川県", NoAreaForecast, Taken, ""},
        TCase{"LaterReportBelowFollowsATakenQuake", "Areas=神奈川県|MinIntensity=4",
              ChibaWarning, Taken, ""},
        TCase{"LaterReportElsewhereFollowsATakenQuake", "Areas=北海道|MinIntensity=4",
              ChibaWarning, OtherSource, ""},
        TCase{"KindsStillCountForATakenQuake", "Areas=神奈川県|Kinds=forecast", ChibaWarning,
              Taken, "対象外の種類（緊急地震速報（警報））"},
        // Tsunami forecast areas through their prefectures.
        TCase{"TsunamiPrefecture", "Areas=福島県", TsunamiNorth, Fresh, ""},
        TCase{"TsunamiElsewhere", "Areas=神奈川県", TsunamiNorth, Fresh, "対象地域外"},
        TCase{"TsunamiSharedBay", "Areas=神奈川県", TsunamiBay, Fresh, ""},
        TCase{"TsunamiBayByAreaCode", "Areas=350", TsunamiBay, Fresh, ""},
        TCase{"TsunamiLiftedAreas", "Areas=宮城県", TsunamiLifted, Fresh, ""},
        // Cancellations and corrections of quakes taken and not taken.
        TCase{"CancelOfTakenWarning", "Areas=神奈川県|MinIntensity=7", EewCancel, Taken, ""},
        TCase{"CancelOfUntakenWarning", "Areas=神奈川県", EewCancel, Fresh,
              "取り消す報を投稿していません"},
        TCase{"CancelOfAWarningOfAnotherKind", "Kinds=quake", EewCancel, Fresh,
              "取り消す報を投稿していません"},
        TCase{"CancelOfTakenInformation", "Kinds=quake|Areas=神奈川県", QuakeCancel, Taken, ""},
        TCase{"CancelOfInformationNotTaken", "Kinds=quake|Areas=神奈川県", QuakeCancel,
              OtherSource, "取り消す報を投稿していません"},
        TCase{"CorrectionOfTakenInformation", "Areas=神奈川県|MinIntensity=4", QuakeCorrection,
              Taken, ""},
        TCase{"CorrectionOfUntakenInformation", "Areas=神奈川県|MinIntensity=4",
              QuakeCorrection, Fresh, "対象地域で震度4未満"},
        TCase{"CancelOfTakenTsunami", "Areas=福島県", TsunamiCancel, Taken, ""},
        TCase{"CancelOfUntakenTsunami", "Areas=福島県", TsunamiCancel, Fresh,
              "取り消す報を投稿していません"}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

// A regional account whose areas were mistyped (神奈川 for 神奈川県) never
// widens to the whole country: rules with a key that could not be read pass
// no report at all, not even one of a quake taken or a cancellation.
TEST(RuleCheck, RulesNotReadPassNothing) {
    for (const char* key : {"Areas=神奈川", "Kinds=quake,volcano", "MinIntensity=8",
                            "MinMagnitude=M6", "DailyLimit=-1", "ReplyChain=yes"}) {
        SCOPED_TRACE(key);
        TAccountRules rules;
        const std::string pair = key;
        const std::size_t equals = pair.find('=');
        std::string problem;
        ASSERT_FALSE(SetPair(rules, pair, problem));
        EXPECT_TRUE(rules.Narrows());
        for (const char* record : {Forecast, Warning, EewCancel, StrongMotion, Flash, Hypocentre,
                                   Distant, QuakeCancel, QuakeCorrection, TsunamiNorth, TsunamiBay,
                                   TsunamiLifted, TsunamiCancel, Observed, LongPeriod, Nankai}) {
            const std::optional<TReportFacts> facts = test::FactsOf(record);
            ASSERT_TRUE(facts) << record;
            for (const TRuleContext context : {TRuleContext{}, TRuleContext{true, true}})
                EXPECT_EQ(RuleRefusal(rules, *facts, context),
                          "読めない条件があります（" + pair.substr(0, equals) + "）")
                    << record;
        }
        EXPECT_EQ(RulesSummary(rules), "読めない条件（" + pair + "）のため投稿しません");
        EXPECT_NE(UnreadRulesReason(rules).find(pair + " を読めません"), std::string::npos)
            << UnreadRulesReason(rules);
    }
}

TEST(RuleSummary, ReadsLikeTheAccountsRules) {
    EXPECT_EQ(RulesSummary(Rules("")), "すべて");
    EXPECT_EQ(RulesSummary(Rules("Areas=神奈川県|MinIntensity=4|Kinds=quake,tsunami")),
              "神奈川県・震度4以上・地震情報と津波");
    EXPECT_EQ(RulesSummary(Rules("Kinds=forecast,warning,quake|MinMagnitude=6")),
              "M6.0以上・緊急地震速報と地震情報");
    EXPECT_EQ(RulesSummary(Rules("Kinds=warning,kmm,quake")), "警報、強震モニタと地震情報");
    EXPECT_EQ(RulesSummary(Rules("Kinds=tsunami,quake,kmm,warning,forecast")),
              "緊急地震速報、強震モニタ、地震情報と津波");
    EXPECT_EQ(RulesSummary(Rules("Kinds=nankai,tsunami,quake,kmm,warning,forecast,longperiod,"
                                 "tsunamiobs")),
              "すべて");
    EXPECT_EQ(RulesSummary(Rules("Kinds=tsunami,tsunamiobs,nankai")),
              "津波、津波観測と南海トラフ");
    EXPECT_EQ(RulesSummary(Rules("Areas=360,東京都,千葉県,391|MinIntensity=5-")),
              "千葉県、東京都、神奈川県東部ほか1・震度5弱以上・緊急地震速報は対象地域で震度5弱以上の予想");
    // An account with Areas takes early warnings by the forecast for them.
    EXPECT_EQ(RulesSummary(Rules("Areas=神奈川県|MinIntensity=4")),
              "神奈川県・震度4以上・緊急地震速報は神奈川県で震度4以上の予想");
    EXPECT_EQ(RulesSummary(Rules("Areas=361|Kinds=warning,quake")),
              "神奈川県西部・警報は神奈川県西部で震度1以上の予想・警報と地震情報");
    EXPECT_EQ(RulesSummary(Rules("DailyLimit=20")), "1日20件まで");
}

} // namespace
} // namespace tobrel
