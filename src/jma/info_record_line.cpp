#include "jma/info_record_line.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "jma/record_line.h"
#include "jma/server_text.h"
#include "jma/site_estimate.h"

namespace tobrel {

namespace {

constexpr std::size_t MaxNameBytes = 120;
// JMA's comments run to a few sentences; the cap only keeps a hostile text
// from filling the block.
constexpr std::size_t MaxCommentBytes = 1200;

// A source's text as a field: a comma becomes "、", control characters go,
// and so does every character of dropped; cut at maxBytes on a character.
std::string FieldText(std::string_view text, std::size_t maxBytes, std::string_view dropped = {}) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ',')
            out += "、";
        else if (dropped.find(c) == std::string_view::npos)
            out += c;
    }
    return CleanServerText(out, {maxBytes, false, false});
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string Digits(std::string_view text, std::size_t size) {
    return text.size() == size && AllDigits(text) ? std::string(text) : std::string();
}

std::string Time14(const std::string& time) {
    return Digits(time, 14);
}

std::string Picture(const std::string& number) {
    return AllDigits(number) && number.size() <= 8 ? number : std::string();
}

std::string Join(const std::vector<std::string>& fields) {
    std::string line = fields.front();
    for (std::size_t i = 1; i < fields.size(); ++i)
        line += "," + fields[i];
    return line;
}

void PutMarks(const TInfoMarks& marks, std::vector<std::string>& fields) {
    fields[2] = std::to_string(static_cast<int>(marks.Status));
    fields[3] = std::to_string(static_cast<int>(marks.InfoType));
    fields[4] = Digits(marks.EventId, 14);
}

} // namespace

// The classes from "!5-" (rank 0) to "7" (rank 9).
constexpr const char* IntensityClasses[] = {"!5-", "1", "2", "3", "4", "5-", "5+", "6-", "6+", "7"};

int IntensityRank(std::string_view intensityClass) {
    for (std::size_t i = 0; i < std::size(IntensityClasses); ++i)
        if (IntensityClasses[i] == intensityClass)
            return static_cast<int>(i);
    return -1;
}

std::string IntensityGroupsField(const std::vector<TAreaIntensity>& areas) {
    std::string field;
    std::vector<std::string> taken; // each area once, in its first group
    // Strongest first; "!5-" (rank 0) last.
    for (int rank = 9; rank >= 0; --rank) {
        std::string codes;
        for (const TAreaIntensity& area : areas) {
            if (IntensityRank(area.Class) != rank || area.Code.size() != 3 || !AllDigits(area.Code) ||
                std::find(taken.begin(), taken.end(), area.Code) != taken.end())
                continue;
            taken.push_back(area.Code);
            codes += area.Code;
        }
        if (codes.empty())
            continue;
        field += (field.empty() ? "" : "/") + std::string(IntensityClasses[rank]) + ":" + codes;
    }
    return field;
}

std::string TsunamiAreasField(const std::vector<TTsunamiArea>& areas) {
    std::string field;
    for (const TTsunamiArea& area : areas) {
        const std::string name = FieldText(area.Name, MaxNameBytes, "/;");
        if (name.empty())
            continue;
        if (!field.empty())
            field += "/";
        field += name + ";" + FieldText(area.Arrival, 40, "/;") + ";" +
                 FieldText(area.Height, 40, "/;");
    }
    return field;
}

std::vector<std::string> HypocentreFields(const TInfoHypocentre& h) {
    std::vector<std::string> fields(6);
    fields[0] = Time14(h.OriginTime);
    fields[1] = FieldText(h.Name, MaxNameBytes);
    fields[2] = AllDigits(h.Code) && h.Code.size() <= 6 ? h.Code : "";
    if (h.Latitude && h.Longitude && std::fabs(*h.Latitude) <= 90 && std::fabs(*h.Longitude) <= 180)
        fields[3] = FormatLatLon(*h.Latitude, *h.Longitude);
    if (h.DepthKm && *h.DepthKm >= 0 && *h.DepthKm <= 1000)
        fields[4] = std::to_string(static_cast<long>(std::lround(*h.DepthKm)));
    fields[5] = MagnitudeField(h);
    return fields;
}

std::string InfoFieldText(std::string_view text, std::size_t maxBytes, std::string_view dropped) {
    return FieldText(text, maxBytes, dropped);
}

std::string InfoTimeField(const std::string& time) {
    return Time14(time);
}

std::string InfoPictureField(const std::string& number) {
    return Picture(number);
}

void PutInfoMarks(const TInfoMarks& marks, std::vector<std::string>& fields) {
    PutMarks(marks, fields);
}

std::string JoinInfoFields(const std::vector<std::string>& fields) {
    return Join(fields);
}

std::string MagnitudeField(const TInfoHypocentre& hypocentre) {
    if (hypocentre.MagnitudeOver8)
        return "8+";
    return hypocentre.Magnitude ? OneDecimal(*hypocentre.Magnitude) : std::string();
}

std::string MakeQuakeInfoLine(const TQuakeInfo& info, const std::string& pictureNumber) {
    std::vector<std::string> fields(19);
    fields[0] = "6";
    fields[1] = std::to_string(static_cast<int>(info.Kind));
    PutMarks(info.Marks, fields);
    const bool serial =
        info.Kind == TQuakeInfo::qkHypocentreAndIntensity || info.Kind == TQuakeInfo::qkDistant;
    fields[5] = serial && AllDigits(info.Serial) && info.Serial.size() <= 6
                    ? info.Serial
                    : "";
    fields[6] = Time14(info.Marks.ReportTime);
    if (info.Marks.InfoType != TInfoMarks::itCancelled) {
        const std::vector<std::string> hypocentre = HypocentreFields(info.Hypocentre);
        std::copy(hypocentre.begin(), hypocentre.end(), fields.begin() + 7);
        fields[13] = IntensityRank(info.MaxIntensity) > 0 ? info.MaxIntensity : "";
        fields[14] = IntensityGroupsField(info.Areas);
        fields[15] = FieldText(info.TsunamiComment, MaxCommentBytes);
        fields[16] = Picture(pictureNumber);
        fields[17] = FieldText(info.Hypocentre.DetailedName, MaxNameBytes);
        fields[18] = FieldText(info.OtherComments, MaxCommentBytes);
    }
    return Join(fields);
}

std::string MakeTsunamiInfoLine(const TTsunamiInfo& info, const std::string& pictureNumber,
                                bool cancelledKindKnown) {
    std::vector<std::string> fields(16);
    fields[0] = "7";
    const bool cancelled = info.Marks.InfoType == TInfoMarks::itCancelled;
    if (!cancelled || cancelledKindKnown)
        fields[1] = std::to_string(static_cast<int>(info.Kind));
    PutMarks(info.Marks, fields);
    fields[5] = Time14(info.Marks.ReportTime);
    if (!cancelled) {
        fields[6] = TsunamiAreasField(info.MajorWarning);
        fields[7] = TsunamiAreasField(info.Warning);
        fields[8] = TsunamiAreasField(info.Advisory);
        fields[9] = TsunamiAreasField(info.Forecast);
        std::vector<TTsunamiArea> lifted = info.Lifted;
        for (TTsunamiArea& area : lifted)
            area.Arrival.clear(), area.Height.clear();
        fields[10] = TsunamiAreasField(lifted);
        fields[11] = FieldText(info.Comment, MaxCommentBytes);
        fields[12] = Time14(info.Hypocentre.OriginTime);
        fields[13] = FieldText(info.Hypocentre.Name, MaxNameBytes);
        fields[14] = MagnitudeField(info.Hypocentre);
        fields[15] = Picture(pictureNumber);
    }
    return Join(fields);
}

} // namespace tobrel
