/*
 * Builds one comma-separated line of 21 fields from an early-warning report. Texts from the source
 * pass through FieldText, numbers are range-checked so bad values leave their field empty, and
 * when a position, a depth and the user's site are all known, EstimateAtSite adds an intensity and
 * P and S seconds. Fields that are not filled stay empty, so a cancellation still gives 21 fields.
 */
#include "feed/record_line.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace tobrel {

namespace {

// The cap is checked only before a new character starts, so a text can end up a few bytes longer
// while its last character is finished.
constexpr std::size_t MaxTextBytes = 120;

// Drops commas and control characters and caps the length at a character
// boundary, so that a server's text cannot break the line apart.
std::string FieldText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == ',')
            continue;
        // Once 120 bytes are in, the next ASCII or lead byte stops the copy, but continuation
        // bytes still go in: after 119 bytes, a three-byte character is copied whole, giving 122.
        if (out.size() >= MaxTextBytes && (c & 0xC0) != 0x80)
            break;
        out += static_cast<char>(c);
    }
    // A cut inside a character: drop its leading bytes.
    std::size_t end = out.size();
    // Steps back over trailing continuation bytes to the last lead byte, such as when the source
    // text itself ends inside a character.
    std::size_t lead = end;
    while (lead > 0 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const auto c = static_cast<unsigned char>(out[lead - 1]);
        // The lead byte tells the character's length: below 0xC0 one byte, 0xC0 two, 0xE0 three,
        // 0xF0 four. A lead of 0xE3 followed by only one byte has 2 of 3, so both are dropped.
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (end - (lead - 1) < need)
            out.resize(lead - 1);
    }
    return out;
}

std::string Kind(const TFeedReport& report) {
    // A drill or test report keeps its own kind even when it is a cancellation.
    if (report.Status == TFeedReport::rsDrill)
        return "1";
    if (report.Status == TFeedReport::rsTest)
        return "2";
    return report.Cancelled ? "3" : "0";
}

bool InRange(const std::optional<double>& value, double limit) {
    // An absent value, and NaN, for which the comparison is false, both count as out of range.
    return value && std::fabs(*value) <= limit;
}

} // namespace

std::string FormatLatLon(double latitude, double longitude) {
    char text[64];
    // Zero counts as north or east; -0.001 prints as "0.00S", because the sign is tested before
    // rounding.
    std::snprintf(text, sizeof text, "%.2f%c %.2f%c", std::fabs(latitude), latitude < 0 ? 'S' : 'N',
                  std::fabs(longitude), longitude < 0 ? 'W' : 'E');
    return text;
}

std::string MakeRecordLine(const TFeedReport& report, const std::string& receivedTime,
                           const std::optional<TSite>& site) {
    std::vector<std::string> fields(21);
    fields[0] = Kind(report);
    fields[1] = FieldText(report.EventId);
    fields[2] = std::to_string(report.Serial);
    fields[3] = report.Last ? "1" : "0";
    fields[4] = FieldText(report.ReportTime);
    fields[5] = FieldText(receivedTime);
    fields[6] = FieldText(report.OriginTime);
    // A cancellation fills only fields 0 to 6.
    if (!report.Cancelled) {
        fields[7] = FieldText(report.EpicentreName);
        fields[8] = FieldText(report.EpicentreCode);
        const bool placed = InRange(report.Latitude, 90) && InRange(report.Longitude, 180);
        if (placed)
            fields[9] = FormatLatLon(*report.Latitude, *report.Longitude);
        if (InRange(report.Magnitude, 20))
            fields[10] = OneDecimal(*report.Magnitude);
        // Depth is accepted from 0 to 1000 km inclusive and rounded half away from zero: 10.5
        // gives 11.
        const bool deep = report.DepthKm && *report.DepthKm >= 0 && *report.DepthKm <= 1000;
        if (deep)
            fields[11] = std::to_string(static_cast<long>(std::lround(*report.DepthKm)));
        if (placed && deep && site) {
            // The estimate is made without a magnitude when it is outside ±20; field 12 stays
            // empty when the estimate gives no intensity, while fields 14 and 15 are always filled
            // here.
            const std::optional<double> magnitude =
                InRange(report.Magnitude, 20) ? report.Magnitude : std::nullopt;
            const TSiteEstimate estimate = EstimateAtSite(
                *site, *report.Latitude, *report.Longitude, *report.DepthKm, magnitude);
            if (estimate.Intensity)
                fields[12] = OneDecimal(*estimate.Intensity);
            fields[14] = OneDecimal(estimate.PSeconds);
            fields[15] = OneDecimal(estimate.SSeconds);
        }
        fields[13] = report.MaxIntensity.empty() ? "不明" : FieldText(report.MaxIntensity);
        const std::string& accuracy = report.AccuracyCode;
        // Anything other than a single digit 0 to 4 leaves the accuracy field empty.
        if (accuracy.size() == 1 && accuracy[0] >= '0' && accuracy[0] <= '4')
            fields[16] = accuracy;
        fields[17] = FieldText(report.WarnedAreas);
        fields[18] = report.AssumedHypocentre ? "仮定震源" : "正常";
    }
    // Empty fields leave adjacent commas, so every field keeps its position.
    std::string line = fields[0];
    for (std::size_t i = 1; i < fields.size(); ++i)
        line += "," + fields[i];
    return line;
}

} // namespace tobrel
