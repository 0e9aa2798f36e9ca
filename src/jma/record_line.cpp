#include "jma/record_line.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "jma/area_forecast.h"
#include "jma/plausible_values.h"
#include "jma/server_text.h"

namespace tobrel {

namespace {

constexpr std::size_t MaxTextBytes = 120;

// Drops commas and control characters and caps the length at a character
// boundary, so that a server's text cannot break the line apart.
std::string FieldText(const std::string& text) {
    return CleanServerText(text, {MaxTextBytes, false, true});
}

std::string Kind(const TFeedReport& report) {
    if (report.Status == TFeedReport::rsDrill)
        return "1";
    if (report.Status == TFeedReport::rsTest)
        return "2";
    return report.Cancelled ? "3" : "0";
}

} // namespace

std::string AccuracyMethodCode(std::string_view jmaDigit) {
    if (jmaDigit.size() != 1)
        return {};
    switch (jmaDigit[0]) {
    case '1':
        return "4";
    case '2':
    case '5':
        return "1";
    case '3':
    case '4':
    case '6':
    case '7':
    case '8':
        return "0";
    default:
        return {};
    }
}

std::string WarnedAreaField(const std::string& codes) {
    if (codes.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return codes;
}

std::string FormatLatLon(double latitude, double longitude) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%c %.2f%c", std::fabs(latitude), latitude < 0 ? 'S' : 'N',
                  std::fabs(longitude), longitude < 0 ? 'W' : 'E');
    return text;
}

std::string MakeRecordLine(const TFeedReport& report, const std::string& receivedTime,
                           const std::optional<TSite>& site, const std::string& pictureNumber) {
    std::vector<std::string> fields(23);
    fields[0] = Kind(report);
    fields[1] = FieldText(report.EventId);
    fields[2] = std::to_string(report.Serial);
    fields[3] = report.Last ? "1" : "0";
    fields[4] = FieldText(report.ReportTime);
    fields[5] = FieldText(receivedTime);
    fields[6] = FieldText(report.OriginTime);
    if (!report.Cancelled) {
        fields[7] = FieldText(report.EpicentreName);
        fields[8] = FieldText(report.EpicentreCode);
        const TQuakeValues values = CheckQuakeValues(QuakeValuesOf(report));
        const bool placed = values.Latitude && values.Longitude;
        if (placed)
            fields[9] = FormatLatLon(*values.Latitude, *values.Longitude);
        // An assumed hypocentre's magnitude and depth are placeholders.
        const bool assumed = report.AssumedHypocentre;
        const std::optional<double> magnitude = assumed ? std::nullopt : values.Magnitude;
        if (magnitude)
            fields[10] = OneDecimal(*magnitude);
        const std::optional<double> depth = assumed ? std::nullopt : values.DepthKm;
        if (depth)
            fields[11] = std::to_string(static_cast<long>(std::lround(*depth)));
        if (placed && depth && site) {
            const TSiteEstimate estimate =
                EstimateAtSite(*site, *values.Latitude, *values.Longitude, *depth, magnitude);
            if (estimate.Intensity)
                fields[12] = OneDecimal(*estimate.Intensity);
            fields[14] = OneDecimal(estimate.PSeconds);
            fields[15] = OneDecimal(estimate.SSeconds);
        }
        fields[13] = report.MaxIntensity.empty() ? "不明" : FieldText(report.MaxIntensity);
        fields[16] = AccuracyMethodCode(report.AccuracyCode);
        // Every warned area, however many: no cap on this field.
        fields[17] = WarnedAreaField(report.WarnedAreas);
        fields[18] = report.AssumedHypocentre ? "仮定震源" : "正常";
        if (!pictureNumber.empty() &&
            pictureNumber.find_first_not_of("0123456789") == std::string::npos)
            fields[19] = pictureNumber;
        fields[21] = FieldText(report.MaxLongPeriodClass);
        fields[22] = AreaForecastField(AreaForecasts(report, ForecastPoints()));
    }
    std::string line = fields[0];
    for (std::size_t i = 1; i < fields.size(); ++i)
        line += "," + fields[i];
    return line;
}

} // namespace tobrel
