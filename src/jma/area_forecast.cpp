/*
 * Builds the per-area intensity forecasts of an early warning. JMA's classes come first, for the
 * areas the report names. Then, for every other area in the points table, a class is computed from
 * the hypocentre and magnitude through the site estimate. Finally the forecasts are packed into
 * the slash-separated field. Classes and LeastTenths share their indices, so rank i+1 is
 * Classes[i] in every function here.
 */
#include "jma/area_forecast.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "common/comma_fields.h"
#include "jma/plausible_values.h"
#include "jma/site_estimate.h"

namespace tobrel {

namespace {

// The classes from weakest to strongest, and the least rounded intensity
// of each (in tenths).
constexpr const char* Classes[] = {"1", "2", "3", "4", "5-", "5+", "6-", "6+", "7"};
// Each entry is the lower bound, in tenths, of the class at the same index in Classes. The two
// arrays must stay the same length and in ascending order, because ForecastClassOf keeps the last
// bound it reaches.
constexpr int LeastTenths[] = {5, 15, 25, 35, 45, 50, 55, 60, 65};

// Returns rank 1 for "1" up to rank 9 for "7", and 0 for any other text. Callers treat 0 as "not a
// class".
int ClassRank(std::string_view klass) {
    for (std::size_t i = 0; i < std::size(Classes); ++i)
        if (Classes[i] == klass)
            return static_cast<int>(i) + 1;
    return 0;
}

bool IsCode(std::string_view text) {
    return text.size() == 3 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Accepts only a number that fills the whole text, is finite and lies within least..most. value
// may already have been written when false is returned.
bool ReadDegrees(const std::string& text, double least, double most, double& value) {
    // from_chars: a full stop whatever the locale says.
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value) && value >= least &&
           value <= most;
}

} // namespace

std::vector<TForecastPoint> ParseForecastPoints(std::string_view csv,
                                                std::vector<std::string>& problems) {
    std::vector<TForecastPoint> points;
    int number = 0;
    for (const std::string_view line : SplitTextLines(csv)) {
        ++number;
        // The first line is the heading and is not read. number counts every line, empty ones
        // included, so a problem names the line's own position.
        if (number == 1 || line.empty())
            continue;
        const std::vector<std::string> fields = SplitCommaFields(line);
        TForecastPoint point;
        // The name field has to be present but is neither checked nor kept.
        if (fields.size() != 4 || !IsCode(fields[0]) ||
            !ReadDegrees(fields[2], -90, 90, point.Latitude) ||
            !ReadDegrees(fields[3], -180, 180, point.Longitude)) {
            problems.push_back("area points line " + std::to_string(number) +
                               ": not a 3-digit code with a point: skipped");
            continue;
        }
        point.Code = fields[0];
        points.push_back(std::move(point));
    }
    return points;
}

std::string ForecastClassOf(double intensity) {
    if (!std::isfinite(intensity))
        return {};
    // JMA's classes take the intensity to its first decimal, cut, not rounded.
    const long tenths = std::lround(std::floor(intensity * 10 + 1e-9));
    std::string klass;
    for (std::size_t i = 0; i < std::size(Classes); ++i)
        if (tenths >= LeastTenths[i])
            klass = Classes[i];
    return klass;
}

std::vector<TAreaForecast> AreaForecasts(const TFeedReport& report,
                                         const std::vector<TForecastPoint>& points) {
    std::vector<TAreaForecast> forecasts;
    if (report.Cancelled)
        return forecasts;
    // named holds the codes of JMA's areas. A code that is repeated, is not 3 digits, or has no
    // known class is skipped. The codes that are taken are left out of the computed estimates.
    std::set<std::string> named;
    for (const TAreaIntensity& area : report.AreaEstimates) {
        if (!IsCode(area.Code) || ClassRank(area.Class) == 0 || !named.insert(area.Code).second)
            continue;
        // An area in OpenEstimateCodes becomes an OrMore forecast, which is written with "~" in
        // the field.
        const bool open =
            std::find(report.OpenEstimateCodes.begin(), report.OpenEstimateCodes.end(),
                      area.Code) != report.OpenEstimateCodes.end();
        forecasts.push_back({area.Code, area.Class, open, false});
    }
    // No estimate of the feed's own without a hypocentre to measure from: an
    // assumed one (PLUM) is the first station, and it has no magnitude.
    if (report.AssumedHypocentre)
        return forecasts;
    // All four values must come back from CheckQuakeValues. If any of them is missing, only JMA's
    // areas are returned.
    const TQuakeValues values = CheckQuakeValues(QuakeValuesOf(report));
    if (!values.Latitude || !values.Longitude || !values.DepthKm || !values.Magnitude)
        return forecasts;
    // The strongest estimate of each area's points, areas in table order.
    std::vector<std::pair<std::string, double>> strongest;
    for (const TForecastPoint& point : points) {
        if (named.contains(point.Code))
            continue;
        const double distance = HypocentralDistanceKm(
            *values.Latitude, *values.Longitude, *values.DepthKm, point.Latitude, point.Longitude);
        const double intensity =
            EstimateIntensity(*values.Magnitude, *values.DepthKm, distance, AreaArv);
        if (!std::isfinite(intensity))
            continue;
        // A new entry starts whenever the code differs from the previous point's code. An area's
        // points must therefore be adjacent in the table, or the area gets a separate entry for
        // each run of its points.
        if (strongest.empty() || strongest.back().first != point.Code)
            strongest.emplace_back(point.Code, intensity);
        else
            strongest.back().second = std::max(strongest.back().second, intensity);
    }
    for (const auto& [code, intensity] : strongest)
        if (std::string klass = ForecastClassOf(intensity); !klass.empty())
            forecasts.push_back({code, std::move(klass), false, true});
    return forecasts;
}

std::string AreaForecastField(const std::vector<TAreaForecast>& forecasts) {
    std::string field;
    std::set<std::string> written; // each area once
    for (int rank = static_cast<int>(std::size(Classes)); rank >= 1; --rank) {
        // JMA's open range, JMA's class, the computed class.
        for (int kind = 0; kind < 3; ++kind) {
            std::string codes;
            for (const TAreaForecast& forecast : forecasts) {
                // Computed outranks OrMore, so a computed forecast marked OrMore still goes into
                // the "*" group.
                const int forecastKind = forecast.Computed ? 2 : forecast.OrMore ? 0 : 1;
                if (ClassRank(forecast.Class) != rank || forecastKind != kind ||
                    !IsCode(forecast.Code) || written.contains(forecast.Code))
                    continue;
                written.insert(forecast.Code);
                codes += forecast.Code;
            }
            if (codes.empty())
                continue;
            const std::string klass = Classes[rank - 1];
            field += (field.empty() ? "" : "/") +
                     (kind == 0   ? klass + "~"
                      : kind == 1 ? klass
                                  : "*" + klass) +
                     ":" + codes;
        }
    }
    return field;
}

} // namespace tobrel
