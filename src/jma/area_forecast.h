#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jma/feed_report.h"

namespace tobrel {

// The areas' intensity forecasts of an early warning, as field 23 of its
// record line carries them: JMA's own, and for every other area the feed's
// estimate from the hypocentre, the depth and the magnitude.

// A point of an area that the feed's estimate is made for. An area has up
// to nine, its centre first, then points of its outline, from JMA's area
// shapes (resources/eew_area_centres.csv, made by
// scripts/make_area_centres.py and built into the program); its forecast is
// the strongest of its points'.
struct TForecastPoint {
    std::string Code; // 3 digits
    double Latitude = 0;
    double Longitude = 0;
};

// The site amplification the estimates take for every point: a typical
// soil site, where JMA's own forecast counts each area's stations.
inline constexpr double AreaArv = 2.0;

// Reads the points table: a "code,name,latitude,longitude" heading, then a
// point per line, an area's points one after another. A line that is not a
// 3-digit code, a name and a point on the Earth is skipped and adds one line
// to problems.
std::vector<TForecastPoint> ParseForecastPoints(std::string_view csv,
                                                std::vector<std::string>& problems);
// The built-in table, read once.
const std::vector<TForecastPoint>& ForecastPoints();

// One area's forecast: its class ("1" .. "4", "5-", "5+", "6-", "6+", "7"),
// open upwards (JMA's "5弱程度以上", the class its lower bound), and whether
// the feed computed it.
struct TAreaForecast {
    std::string Code;
    std::string Class;
    bool OrMore = false;
    bool Computed = false;
};

// The class an estimated instrumental intensity falls in, taken to its first
// decimal as JMA does ("3" for 2.5 to 3.49.., "5-" for 4.5 to 4.99..); empty
// below 0.5.
std::string ForecastClassOf(double intensity);

// The forecasts of a report: JMA's for the areas it names (the upper bound
// of a range); for every other area of points the estimate, when the report
// gives a hypocentre, its depth and a magnitude and is not of an assumed
// hypocentre (the strongest estimate among the area's points, by the
// method of the user's own place, site_estimate.h); areas below 1 are left out. JMA's areas first,
// in its order, then the computed ones in the table's order. A cancellation has none.
std::vector<TAreaForecast> AreaForecasts(const TFeedReport& report,
                                         const std::vector<TForecastPoint>& points);

// Field 23: groups separated by "/", strongest first; a group is the class,
// ":", then the 3-digit codes of its areas one after another. JMA's open
// range is its lower class followed by "~" ("5-~"), a computed forecast
// has "*" before its class ("*3"); of one class, JMA's open range comes
// first, then JMA's, then the computed. Empty for no area.
std::string AreaForecastField(const std::vector<TAreaForecast>& forecasts);

} // namespace tobrel
