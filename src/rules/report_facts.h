#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bulletin/record.h"
#include "rules/post_kinds.h"

namespace tobrel {

// An area a report touches by its 3-digit code, and the intensity observed
// there when the report says (earthquake information; "震度５弱以上未入電"
// counts as 5弱).
// An early warning's area is forecast at Rank; OrMore when JMA's range is
// open upwards ("5弱程度以上"), which reaches every class from Rank up.
struct TAreaReach {
    int Code = 0;
    std::optional<int> Rank;
    bool OrMore = false;
    bool operator==(const TAreaReach&) const = default;
};

// What the rules of an account look at in a record.
struct TReportFacts {
    TPostKind Kind = TPostKind::pkForecast;
    bool Cancellation = false; // an early warning's or information's cancellation
    bool Correction = false;   // information: 訂正
    // The highest intensity: the early warning's forecast maximum (its lower
    // bound for "5弱程度以上"), the information's observed maximum, the class
    // strong motion's estimate falls in. Nothing when the report has none.
    std::optional<int> MaxIntensity;
    std::optional<int> MagnitudeTenths;
    bool MagnitudeAbove8 = false; // "8+": Ｍ８を超える巨大地震
    // The areas it touches: the early warning's areas forecast at 1 or more
    // (JMA's or the feed's) and those under warning, the information's areas
    // with an intensity.
    std::vector<TAreaReach> Areas;
    // An early warning whose line names the areas' forecasts (field 23):
    // its intensity counts in the chosen areas, as information's does.
    bool AreaForecasts = false;
    // The prefectures it touches: strong motion's detections, the tsunami
    // forecast areas' prefectures.
    std::vector<std::string> Prefectures;

    bool CarriesAreas() const { return !Areas.empty() || !Prefectures.empty(); }
};

// The facts of an early-warning (types 0 to 4), strong-motion (5),
// earthquake-information (6), tsunami-information (7), tsunami-observation
// (71), long-period (61) or Nankai Trough (8) record. Never throws.
std::optional<TReportFacts> ReadReportFacts(const TRecord& record);

// The class rank an instrumental intensity falls in (2.5 to 3.4 is 3; 4.5
// to 4.9 is 5弱); nothing below 0.5.
std::optional<int> IntensityRankOf(double instrumental);

} // namespace tobrel
